/*
 * Applies the single-character ASCII folds of Ascii.h to whole strings, for case-insensitive
 * equality and substring search.
 */
#include "text/Ascii.h"

#include <algorithm>

namespace qel {

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  // Texts of different length can never match, because folding never changes the number of bytes.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool AsciiContainsNoCase(std::string_view text, std::string_view part) {
  const auto same = [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); };
  // Each pair of bytes is folded before it is compared, so "Net" is found in "TCP-NET".
  return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

}  // namespace qel
