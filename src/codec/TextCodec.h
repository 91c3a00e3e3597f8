// Text to the UTF-8 bytes that packets carry. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// The bytes a packet carries for a text. The host code page is UTF-8, so every character is kept; a byte
// that starts no valid UTF-8 character (or a lone surrogate in UTF-16) becomes "?". Never fails.
std::string ToUTF8Text(std::string_view utf8);
std::string ToUTF8Text(std::u16string_view utf16);

// text = ToUTF8Text(text), without a copy when text is well-formed UTF-8 already (one pass over its bytes).
void MakeUTF8Text(std::string& text);

}  // namespace qel
