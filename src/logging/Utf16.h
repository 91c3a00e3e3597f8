// UTF-8 <-> UTF-16LE conversion for log files; malformed input becomes U+FFFD instead of failing.
#pragma once

#include <string>
#include <string_view>

namespace qel::logtext {

// UTF-8 text to UTF-16LE bytes (two per code unit).
std::string Utf8ToUtf16Le(std::string_view utf8);
// UTF-16 code units (little- or big-endian bytes) to UTF-8; a trailing odd byte is ignored.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian = false);

}  // namespace qel::logtext
