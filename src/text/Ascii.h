// Letter case of ASCII names and keywords (INI keys, column names, GUIDs, protocol words). Only a to z and
// A to Z are folded, never by the C locale, which the desktop program sets from the user's environment.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// c with a to z made upper case; every other byte kept.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// c with A to Z made lower case; every other byte kept.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with a to z made upper case and every other byte kept: for names and keywords, never for user
// text in other scripts.
std::string AsciiUpper(std::string_view text);

// The text with A to Z made lower case and every other byte kept.
std::string AsciiLower(std::string_view text);

// Whether a and b are equal once ASCII letters are folded; other bytes must match exactly.
bool AsciiEqualNoCase(std::string_view a, std::string_view b);

// Whether part occurs in text once ASCII letters are folded; the empty part occurs everywhere.
bool AsciiContainsNoCase(std::string_view text, std::string_view part);

}  // namespace qel
