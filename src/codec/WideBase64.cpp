/*
 * Encodes UTF-16 code units as big-endian byte pairs in standard Base64. Decoding gathers sextets
 * in an accumulator and emits a code unit each time sixteen bits collect. The UTF-8 variants
 * convert around these two.
 */
#include "codec/WideBase64.h"

#include <cstdint>

#include "codec/Base64.h"
#include "text/Unicode.h"

namespace qel {
namespace {

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string WideBase64Encode(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t u : text) {
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  return Base64Encode(bytes);
}

std::u16string WideBase64Decode(std::string_view text) {
  std::u16string out;
  out.reserve(text.size() * 3 / 8);
  uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      // A single '=' drops 2 bits and '==' drops 4. In "AEE=", 18 bits give one unit at 16, and
      // the pad removes the 2 left over.
      const int padBits = (i + 1 < text.size() && text[i + 1] == '=') ? 4 : 2;
      bits -= padBits;
      break;
    }
    const int v = SextetOf(text[i]);
    if (v < 0) return {};
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 16) {
      bits -= 16;
      out.push_back(static_cast<char16_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Leftover bits mean the text did not end on a code unit boundary.
  if (bits != 0) return {};
  return out;
}

std::string WideBase64EncodeUtf8(std::string_view utf8) {
  return WideBase64Encode(Utf8ToUtf16(utf8));
}

std::string WideBase64DecodeUtf8(std::string_view text) {
  return Utf16ToUtf8(WideBase64Decode(text));
}

}  // namespace qel
