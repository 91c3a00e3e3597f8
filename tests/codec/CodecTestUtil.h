// Helpers shared by the codec tests: hex notation and reproducible inputs.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace qel::test {

// "41 00 02" -> bytes; blanks between pairs are optional.
inline std::string FromHex(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (const char c : hex) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

inline std::string RandomBytes(std::size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// Rows of a settings table as a data packet carries them: repetitive, but not trivially so.
inline std::string PacketLikeText(std::size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  static constexpr const char* kNames[] = {"ORDERS", "CLIENTS", "ГРУППЫ", "LIST_MAPPING", "SRV_EXCHANGE"};
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET version=\"2.0\">";
  while (out.size() < n) {
    out += "\r\n\t\t<ROW ID=\"" + std::to_string(rng() % 100000) + "\" NAME=\"" + kNames[rng() % 5] +
           "\" GUID=\"{" + std::to_string(rng()) + "-4A1B-9C2D}\" ACTIVE=\"" + std::to_string(rng() % 2) +
           "\"/>";
  }
  out.resize(n);
  return out;
}

// Bytes each round of LZWBomb decodes to: the strings of one byte, two, ... up to 3838 zero bytes.
inline constexpr std::size_t kLZWBombRound = std::size_t{3838} * 3839 / 2;

// A valid LZW stream of rounds full dictionaries, each code naming the string being defined (the previous
// one plus a byte): about 5.4 KB per round decode to kLZWBombRound zero bytes.
inline std::string LZWBomb(std::size_t rounds) {
  std::string out;
  uint64_t acc = 0;
  int bits = 0;
  const auto put = [&](uint32_t code, int width) {
    acc |= uint64_t{code} << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8) out.push_back(static_cast<char>(acc & 0xFF));
  };
  int width = 9;
  for (std::size_t r = 0; r < rounds; ++r) {
    width = 9;
    put(0, width);
    for (uint32_t code = 259; code <= 4095; ++code) {
      while (code >= (1u << width) - 1 && width < 12) put(257, width++);
      put(code, width);
    }
    put(258, width);
  }
  put(256, 9);
  if (bits > 0) out.push_back(static_cast<char>(acc));
  return out;
}

}  // namespace qel::test
