#include "codec/Base64.h"

#include <array>
#include <cstdint>

namespace qel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 input bits: halves the table look-ups of the encoder's inner loop.
constexpr std::array<char, 2 * 4096> MakePairTable() {
  std::array<char, 2 * 4096> t{};
  for (int i = 0; i < 4096; ++i) {
    t[2 * i] = kAlphabet[i >> 6];
    t[2 * i + 1] = kAlphabet[i & 63];
  }
  return t;
}
constexpr auto kPairs = MakePairTable();

// Decoding tables with the six bits already moved to their place in the 24-bit group, so a group is four
// look-ups OR-ed together. A character outside the alphabet sets kForeign and contributes zero bits; a
// blank or control character (code up to 32) also sets kBlank.
constexpr uint32_t kForeign = 0x01000000;
constexpr uint32_t kBlank = 0x02000000;

constexpr int SextetOf(unsigned char c) {
  for (int i = 0; i < 64; ++i) {
    if (static_cast<unsigned char>(kAlphabet[i]) == c) return i;
  }
  return -1;
}

constexpr std::array<uint32_t, 256> MakeDecodeTable(int shift) {
  std::array<uint32_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int v = SextetOf(static_cast<unsigned char>(c));
    t[c] = v < 0 ? kForeign | (c <= 32 ? kBlank : 0) : static_cast<uint32_t>(v) << shift;
  }
  return t;
}
constexpr auto kD0 = MakeDecodeTable(18);
constexpr auto kD1 = MakeDecodeTable(12);
constexpr auto kD2 = MakeDecodeTable(6);
constexpr auto kD3 = MakeDecodeTable(0);

inline uint32_t Group(const unsigned char* p) {
  return kD0[p[0]] | kD1[p[1]] | kD2[p[2]] | kD3[p[3]];
}

inline void Put3(char* out, uint32_t v) {
  out[0] = static_cast<char>(v >> 16);
  out[1] = static_cast<char>(v >> 8);
  out[2] = static_cast<char>(v);
}

// Plain packets: foreign characters (padding included) are skipped and the bits flow on across them, so
// the fast four-at-a-time path only runs while the bit stream is aligned to a group boundary.
void DecodeSkippingForeign(std::string_view text, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out.resize(n / 4 * 3 + 3);
  char* o = out.data();
  uint32_t acc = 0;
  int bits = 0;
  std::size_t i = 0;
  while (i < n) {
    if (bits == 0 && i + 4 <= n) {
      const uint32_t g = Group(p + i);
      if ((g & kForeign) == 0) {
        Put3(o, g);
        o += 3;
        i += 4;
        continue;
      }
    }
    const uint32_t v = kD3[p[i++]];
    if (v & kForeign) continue;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *o++ = static_cast<char>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

// Compressed packets and packed values: blanks and control characters are dropped first, then the byte
// count is fixed by the length and the trailing "=" alone; any other foreign character is zero bits
// (Put3 keeps only the low 24 bits, so the flags never reach the output).
void DecodeFixedGroups(std::string_view text, std::string& out) {
  std::string kept;
  for (int pass = 0; pass < 2; ++pass) {
    const std::size_t n = text.size();
    if (n < 4) {
      out.clear();
      return;
    }
    const std::size_t groups = n / 4;
    std::size_t count = groups * 3;
    if (text[n - 2] == '=') {
      count -= 2;
    } else if (text[n - 1] == '=') {
      count -= 1;
    }
    out.resize(groups * 3);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    char* o = out.data();
    uint32_t seen = 0;
    for (std::size_t g = 0; g < groups; ++g, p += 4, o += 3) {
      const uint32_t v = Group(p);
      seen |= v;
      Put3(o, v);
    }
    for (std::size_t i = groups * 4; i < n; ++i) seen |= kD3[static_cast<unsigned char>(text[i])];
    if ((seen & kBlank) == 0) {
      out.resize(count);
      return;
    }
    // Blanks are rare (line-broken captures): decode once more from a copy without them.
    kept.reserve(n);
    for (const char c : text) {
      if (static_cast<unsigned char>(c) > 32) kept.push_back(c);
    }
    text = kept;
  }
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  Base64Encode(bytes, out);
  return out;
}

std::string Base64Decode(std::string_view text, TBase64Rule rule) {
  std::string out;
  Base64Decode(text, rule, out);
  return out;
}

void Base64Encode(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  out.resize((n + 2) / 3 * 4);
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    const char* a = &kPairs[2 * (v >> 12)];
    const char* b = &kPairs[2 * (v & 0xFFF)];
    o[0] = a[0];
    o[1] = a[1];
    o[2] = b[0];
    o[3] = b[1];
  }
  if (const std::size_t rest = n - i; rest > 0) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
}

void Base64Decode(std::string_view text, TBase64Rule rule, std::string& out) {
  switch (rule) {
    case TBase64Rule::brSkipForeign:
      DecodeSkippingForeign(text, out);
      return;
    case TBase64Rule::brPacket:
    case TBase64Rule::brPackedValue:
      DecodeFixedGroups(text, out);
      return;
  }
  out.clear();
}

}  // namespace qel
