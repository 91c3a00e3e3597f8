/*
 * Thin wrappers over the Unicode helpers that turn each invalid sequence into '?'; MakeUTF8Text
 * rewrites only text that is invalid.
 */
#include "codec/TextCodec.h"

#include "text/Unicode.h"

namespace qel {

std::string ToUTF8Text(std::string_view utf8) {
  return ToValidUtf8(utf8, U'?');
}

void MakeUTF8Text(std::string& text) {
  if (!IsValidUtf8(text)) text = ToUTF8Text(text);
}

std::string ToUTF8Text(std::u16string_view utf16) {
  return Utf16ToUtf8(utf16, U'?');
}

}  // namespace qel
