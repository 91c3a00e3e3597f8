/*
 * Converts between UTF-8 text and UTF-16LE bytes through the codec's char16_t converters, writing
 * and reading each unit low byte first.
 */
#include "packets/Utf16.h"

#include "codec/TextCodec.h"

namespace qel {

std::string Utf8ToUtf16Le(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(units.size() * 2);
  for (const char16_t u : units) {
    // Low byte first: U+00E9 becomes the bytes E9 00.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t k = 0; k < units.size(); ++k) {
    units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  }
  std::string out = Utf16ToUtf8(units);
  // An odd-length input leaves its last byte out of units (5 bytes give 2 units), so that byte
  // shows up as one U+FFFD at the end.
  if (bytes.size() % 2 != 0) out.append("\xEF\xBF\xBD");
  return out;
}

}  // namespace qel
