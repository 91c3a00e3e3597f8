/*
 * Builds a random version-4 GUID from std::random_device bytes and formats it as upper-case
 * hexadecimal in braces.
 */
#include "protocol/Guid.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace qel {

std::string NewGUIDString() {
  std::random_device rd;  // the system's randomness source, not a seeded generator
  std::array<uint8_t, 16> b{};
  // Each 32-bit draw fills four bytes, lowest first, so four draws cover all 16.
  for (size_t i = 0; i < b.size(); i += 4) {
    const uint32_t r = rd();
    for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char out[39];
  std::snprintf(out, sizeof out, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  // The result is 38 characters: 32 hex digits, four hyphens and two braces. The 39th byte of out
  // holds snprintf's terminator.
  return std::string(out, 38);
}

}  // namespace qel
