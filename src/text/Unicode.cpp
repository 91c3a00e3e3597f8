/*
 * Converts between UTF-8, UTF-16 strings and UTF-16 byte sequences, and checks or repairs UTF-8,
 * all through one UTF-8 decoder and one UTF-16 decoder. NextUtf8 and NextUtf16 move a position
 * forward and return kInvalid for a bad sequence, and each caller maps that to a replacement
 * character. EachUnit splits a code point into UTF-16 units, and AppendUtf8 writes a code point
 * out as UTF-8. SkipAscii lets the checker and the repairer pass over ASCII runs without decoding
 * them one by one.
 */
#include "text/Unicode.h"

#include <cstdint>
#include <cstring>

namespace qel {
namespace {

// This value lies above U+10FFFF, so no real code point can be mistaken for it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one character at pos and moves pos past it. An ill-formed sequence consumes its longest
// well-formed start (at least one byte) and yields kInvalid, so one bad spot gives one replacement and the
// byte that broke it starts afresh.
char32_t NextUtf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos++]);
  if (b0 < 0x80) return b0;
  int more = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // Lead bytes C0, C1 and F5 to FF are never valid and fall to the else branch, as do stray
  // continuation bytes 80 to BF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2;
    cp = b0 & 0x0F;
    // Only the second byte's range is narrowed, and the loop resets lo and hi after it. E0 80 80
    // fails on its second byte, so only E0 is consumed, and each 80 then becomes its own invalid
    // sequence.
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return kInvalid;
  }
  for (int i = 0; i < more; ++i) {
    // A sequence cut short by the end of the input leaves pos after the bytes consumed so far.
    if (pos >= s.size()) return kInvalid;
    const auto b = static_cast<unsigned char>(s[pos]);
    // The offending byte is not consumed, so the next call decodes it as a fresh start.
    if (b < lo || b > hi) return kInvalid;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

// Decodes one code point at pos; an unpaired surrogate yields kInvalid.
template <typename TUnitAt>
char32_t NextUtf16(const TUnitAt& unitAt, std::size_t units, std::size_t& pos) {
  const char32_t u = unitAt(pos++);
  if (u < 0xD800 || u > 0xDFFF) return u;
  // A high surrogate needs a low one right after it. A lone low surrogate, or a high one at the
  // end, gives kInvalid and consumes one unit.
  if (u <= 0xDBFF && pos < units) {
    const char32_t low = unitAt(pos);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++pos;
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return kInvalid;
}

// Calls put with each UTF-16 code unit of cp.
template <typename TPut>
void EachUnit(char32_t cp, const TPut& put) {
  if (cp < 0x10000) {
    put(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    // This is the pair decoding run backwards: 0x1F600 minus 0x10000 is 0xF600, which splits into
    // D83D and DE00.
    put(static_cast<char16_t>(0xD800 + (cp >> 10)));
    put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Position of the first byte at or after pos that is not ASCII, or the size.
std::size_t SkipAscii(std::string_view s, std::size_t pos) {
  // Eight bytes at a time: packets and logs are mostly ASCII.
  for (; pos + 8 <= s.size(); pos += 8) {
    uint64_t word;
    // memcpy reads the eight bytes with no alignment or aliasing limits.
    std::memcpy(&word, s.data() + pos, 8);
    // A top bit set in any of the eight bytes marks a non-ASCII byte, and the byte loop below then
    // finds which one it is.
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
  return pos;
}

// Calls put with each code point of utf8, U+FFFD for each ill-formed sequence.
template <typename TPut>
void EachCodePoint(std::string_view utf8, const TPut& put) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextUtf8(utf8, pos);
    put(cp == kInvalid ? U'\uFFFD' : cp);
  }
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  // Each step skips ASCII and decodes one non-ASCII character, stopping at the first ill-formed
  // one.
  for (std::size_t pos = SkipAscii(bytes, 0); pos < bytes.size(); pos = SkipAscii(bytes, pos)) {
    if (NextUtf8(bytes, pos) == kInvalid) return false;
  }
  return true;
}

std::string ToValidUtf8(std::string_view bytes, char32_t replacement) {
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t run = SkipAscii(bytes, pos);
    out.append(bytes.substr(pos, run - pos));
    pos = run;
    if (pos == bytes.size()) break;
    const std::size_t start = pos;
    if (NextUtf8(bytes, pos) == kInvalid) {
      AppendUtf8(out, replacement);
    } else {
      // Well-formed sequences are copied from the input rather than encoded again, so the output
      // equals the input when nothing is replaced.
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 has bytes, so this reserve is enough.
  out.reserve(utf8.size());
  EachCodePoint(utf8, [&out](char32_t cp) { EachUnit(cp, [&out](char16_t u) { out.push_back(u); }); });
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16, char32_t replacement) {
  std::string out;
  out.reserve(utf16.size());
  const auto unitAt = [utf16](std::size_t k) -> char32_t { return utf16[k]; };
  for (std::size_t pos = 0; pos < utf16.size();) {
    const char32_t cp = NextUtf16(unitAt, utf16.size(), pos);
    AppendUtf8(out, cp == kInvalid ? replacement : cp);
  }
  return out;
}

std::string Utf8ToUtf16Bytes(std::string_view utf8, TByteOrder order) {
  std::string out;
  out.reserve(utf8.size() * 2);
  const bool big = order == TByteOrder::boBigEndian;
  EachCodePoint(utf8, [&out, big](char32_t cp) {
    EachUnit(cp, [&out, big](char16_t u) {
      // Each unit goes out as two bytes, the high byte first for big-endian. U+00E9 gives E9 00 in
      // little-endian order.
      const auto high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
      out.push_back(big ? high : low);
      out.push_back(big ? low : high);
    });
  });
  return out;
}

std::string Utf16BytesToUtf8(std::string_view bytes, TByteOrder order, TOddByte oddByte) {
  std::string out;
  out.reserve(bytes.size());
  // A lone last byte is left out of the units and is handled after the loop.
  const std::size_t units = bytes.size() / 2;
  const bool big = order == TByteOrder::boBigEndian;
  const auto unitAt = [bytes, big](std::size_t k) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[2 * k]);
    const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
    return big ? (char32_t{first} << 8) | second : (char32_t{second} << 8) | first;
  };
  for (std::size_t pos = 0; pos < units;) {
    const char32_t cp = NextUtf16(unitAt, units, pos);
    AppendUtf8(out, cp == kInvalid ? U'\uFFFD' : cp);
  }
  // With obDrop, the lone byte is discarded without a trace.
  if (bytes.size() % 2 != 0 && oddByte == TOddByte::obReplace) AppendUtf8(out, U'\uFFFD');
  return out;
}

}  // namespace qel
