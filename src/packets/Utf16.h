// Wide memo columns hold UTF-16LE bytes and show UTF-8 text: the byte-level edges of the codec's converters.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// UTF-16LE bytes of a UTF-8 text; an ill-formed sequence becomes U+FFFD. Never fails.
std::string Utf8ToUtf16Le(std::string_view utf8);

// UTF-8 text of UTF-16LE bytes; an unpaired surrogate or a lone trailing byte becomes U+FFFD. Never fails.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace qel
