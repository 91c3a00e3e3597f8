// Text to and from the UTF-8 bytes that packets carry, and UTF-8/UTF-16 conversion at the edges that need
// 16-bit code units (passwords, log files). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// The bytes a packet carries for a text. The host code page is UTF-8, so every character is kept; a byte
// that starts no valid UTF-8 character (or a lone surrogate in UTF-16) becomes "?". Never fails.
std::string ToUTF8Text(std::string_view utf8);
std::string ToUTF8Text(std::u16string_view utf16);

// The text with a to z made upper case and every other byte kept: for names and keywords, never for
// user text in other scripts.
std::string AsciiUpper(std::string_view text);

// UTF-8 to UTF-16; each ill-formed byte sequence becomes one U+FFFD. Never fails.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD. Never fails.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace qel
