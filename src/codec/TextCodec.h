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

// Whether bytes are well-formed UTF-8 throughout (no surrogates, nothing beyond U+10FFFF, no overlong forms).
bool IsValidUtf8(std::string_view bytes);

// bytes with each ill-formed sequence replaced by one U+FFFD, counted as Utf8ToUtf16 counts them; well-formed
// input comes back unchanged. Never fails.
std::string ToValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of cp, which must be a Unicode scalar value (not a surrogate, at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// UTF-8 to UTF-16; each ill-formed byte sequence becomes one U+FFFD. Never fails.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD. Never fails.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace qel
