#include "codec/LZW.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qel {
namespace {

constexpr uint32_t kEndCode = 256;
constexpr uint32_t kWidenCode = 257;
constexpr uint32_t kClearCode = 258;
constexpr uint32_t kFirstCode = 259;
constexpr uint32_t kLastCode = 4095;
constexpr int kStartWidth = 9;
constexpr int kMaxWidth = 12;

std::size_t LimitEnd(std::size_t start, std::size_t limit) {
  return limit > SIZE_MAX - start ? SIZE_MAX : start + limit;
}

// The encoder's output, slow path only: growing the string and honouring the caller's limit. The hot
// loop keeps its bit accumulator and write position in locals and comes here when eight bytes do not fit.
class TCodeOutput {
 public:
  // The string grows in steps this large: resize() zero-fills, and a step that is overwritten while it is
  // still in cache costs far less than zeroing the whole expected size up front.
  static constexpr std::size_t kStep = std::size_t{1} << 16;

  TCodeOutput(std::string& out, std::size_t limit, std::size_t sizeHint)
      : FOut(out), FStart(out.size()), FLimitEnd(LimitEnd(out.size(), limit)) {
    if (sizeHint > FLimitEnd - FStart) sizeHint = FLimitEnd - FStart;
    FOut.reserve(FStart + sizeHint);
    // A short input (a structure name, a GUID) must not pay for zeroing a whole step.
    FOut.resize(std::min(FStart + std::min(kStep, std::max<std::size_t>(sizeHint, 64)), FLimitEnd));
  }

  std::size_t Start() const { return FStart; }
  char* Data() { return FOut.data(); }
  // Positions below this take a whole 8-byte word without checks; 0 when none does.
  std::size_t FastStop() const { return FOut.size() >= 8 ? FOut.size() - 7 : 0; }
  bool Refused() const { return FRefused; }

  // Writes the low count bytes of v, lowest first, at pos; returns the position after what was written.
  [[gnu::noinline]] std::size_t PutSlow(std::size_t pos, uint64_t v, int count) {
    for (int i = 0; i < count && !FRefused; ++i) {
      if (pos == FOut.size()) {
        if (pos >= FLimitEnd) {
          FRefused = true;
          break;
        }
        FOut.resize(std::min(pos + std::max(kStep, FOut.size() / 8), FLimitEnd));
      }
      FOut[pos++] = static_cast<char>(v >> (8 * i));
    }
    return pos;
  }

  void Close(std::size_t pos) { FOut.resize(pos); }

 private:
  std::string& FOut;
  std::size_t FStart;
  std::size_t FLimitEnd;
  bool FRefused = false;
};

// The encoder's dictionary. The wire format fixes only which (prefix, byte) pairs are entered under which
// code, never where an entry sits, so any table with the same contents writes the same bits. Each input
// byte's lookup waits for the previous one, so the slot is the prefix code XOR a per-byte offset worked out
// off that chain: from one lookup to the next is one load, one mask and one XOR. At a quarter load at most
// second probes, each a mispredicted branch, stay rare; that measured worth more than a table half this
// size that fits the first-level cache. A slot holds (prefix << 8 | byte) << 12 | code; 0 is empty, as
// codes start at 259.
constexpr int kDictBits = 14;
constexpr uint32_t kDictSlots = uint32_t{1} << kDictBits;
constexpr uint32_t kDictMask = kDictSlots - 1;

// Spreads the bytes over the table; odd, so distinct bytes get distinct offsets.
constexpr uint32_t ByteOffset(uint32_t c) {
  return (c * 0x9E5u) & kDictMask;
}

// Longest string a dictionary code can stand for: one byte per entry of a full dictionary, plus one.
constexpr std::size_t kMaxString = kLastCode - kFirstCode + 2;

// The decoder's output. Decoded output doubles as the decoder's string store: every dictionary string is
// a stretch of bytes already written, so a code is an (offset, length) pair and decoding it is one copy.
// The hot loop writes through a raw pointer while at least one longest string plus copy slack fits; this
// class grows the string and, near the caller's limit, writes byte by byte and refuses the rest.
class TDecodedOutput {
 public:
  static constexpr std::size_t kSlack = 16;
  // The string grows in steps this large: resize() zero-fills, and a step that is overwritten while it is
  // still in cache costs far less than zeroing the whole expected size up front.
  static constexpr std::size_t kStep = std::size_t{1} << 18;

  TDecodedOutput(std::string& out, std::size_t limit, std::size_t sizeHint)
      : FOut(out), FStart(out.size()), FLimitEnd(LimitEnd(out.size(), limit)) {
    if (sizeHint > FLimitEnd - FStart) sizeHint = FLimitEnd - FStart;
    FOut.reserve(FStart + sizeHint + kSlack);
    // The first step follows the expected size, so a short packet does not zero a whole step.
    FFirstStep = std::clamp(sizeHint, kMaxString + kSlack, kStep);
    Grow(FStart);
    FFirstStep = 0;
  }

  std::size_t Start() const { return FStart; }
  char* Data() { return FOut.data(); }
  // Writes below this position need no checks: a longest string and the slack fit, within the limit. 0
  // when no position is safe.
  std::size_t SafeStop() const { return FSafeStop; }

  // Makes room at pos for the fast path if the limit allows; false when only the careful path may write.
  [[gnu::noinline]] bool Grow(std::size_t pos) {
    const std::size_t step = FFirstStep != 0 ? FFirstStep : kStep;
    const std::size_t want = std::max({step, FOut.size() / 8, kMaxString + kSlack});
    const std::size_t cap = FLimitEnd > SIZE_MAX - kSlack ? SIZE_MAX : FLimitEnd + kSlack;
    if (pos + kMaxString + kSlack > FOut.size()) FOut.resize(std::min(pos + want, cap));
    FSafeStop = 0;
    const std::size_t room = std::min(FOut.size() - kSlack, FLimitEnd);
    if (room >= kMaxString) FSafeStop = room - kMaxString + 1;
    return pos < FSafeStop;
  }

  // Careful path: copies len bytes from from (or the byte b when from is npos) one at a time, growing as
  // needed; false once the limit refuses a byte.
  [[gnu::noinline]] bool PutCareful(std::size_t& pos, std::size_t from, std::size_t len, char b) {
    for (std::size_t i = 0; i < len; ++i) {
      if (pos >= FLimitEnd) return false;
      if (pos >= FOut.size()) FOut.resize(std::min(std::max(FOut.size() * 2, pos + 4096), FLimitEnd));
      FOut[pos] = from == std::string::npos ? b : FOut[from + i];
      ++pos;
    }
    return true;
  }

  void Close(std::size_t pos) { FOut.resize(pos); }

 private:
  std::size_t FFirstStep = 0;
  std::string& FOut;
  std::size_t FStart;
  std::size_t FLimitEnd;
  std::size_t FSafeStop = 0;
};

// Source of a literal's byte for the decoder's fast copy, which always moves sixteen bytes.
constexpr auto kLiteralBytes = [] {
  std::array<char, 256 + 16> bytes{};
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return bytes;
}();

}  // namespace

TLZWStatus LZWCompress(std::string_view input, std::string& output, std::size_t outputLimit) {
  if (input.empty()) return lzwOK;
  TCodeOutput sink(output, outputLimit, input.size() / 2 + 64);
  const auto dict = std::make_unique<uint32_t[]>(kDictSlots);
  uint32_t* const slots = dict.get();

  char* base = sink.Data();
  std::size_t pos = sink.Start();
  std::size_t fastStop = sink.FastStop();
  uint64_t acc = 0;
  int bits = 0;
  // Codes go in least significant bit first. Every code stores the whole accumulator and moves on by the
  // bytes it completed: no branch on whether a byte is full, and the same bytes as writing each completed
  // byte at once. The bytes stored past the completed ones are rewritten by the next code or cut at the end.
  const auto put = [&](uint32_t code, int width) {
    acc |= uint64_t{code} << bits;
    bits += width;
    if (pos < fastStop) [[likely]] {
      uint64_t v = acc;
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      std::memcpy(base + pos, &v, 8);
      pos += static_cast<std::size_t>(bits >> 3);
    } else {
      pos = sink.PutSlow(pos, acc, bits >> 3);
      base = sink.Data();
      fastStop = sink.FastStop();
    }
    acc >>= bits & ~7;
    bits &= 7;
  };

  int width = kStartWidth;
  // The prefix at which the next widen code is due; never once the width is at its maximum.
  uint32_t widenAt = (1u << width) - 1;
  uint32_t nextCode = kFirstCode;
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const auto* const end = p + input.size();
  uint32_t prefix = *p++;
  while (p < end) {
    const uint32_t c = *p++;
    const uint32_t want = (prefix << 8 | c) << 12;
    uint32_t slot = prefix ^ ByteOffset(c);
    uint32_t e = slots[slot];
    // e ^ want is the code itself on a hit; an empty slot or another pair leaves 0 or a multiple of 4096.
    if ((e ^ want) - 1 < 4095) [[likely]] {
      prefix = e & 0xFFF;
      continue;
    }
    while (e != 0) {
      slot = (slot + 1) & kDictMask;
      e = slots[slot];
      if ((e ^ want) - 1 < 4095) break;
    }
    if (e != 0) {
      prefix = e & 0xFFF;
      continue;
    }
    // A miss: the prefix is the longest known string here.
    const bool full = nextCode > kLastCode;
    if (!full) slots[slot] = want | nextCode++;
    // The width grows only when a code that large goes out, and already at 2^width - 1.
    while (prefix >= widenAt) {
      put(kWidenCode, width++);
      widenAt = width < kMaxWidth ? (1u << width) - 1 : UINT32_MAX;
    }
    put(prefix, width);
    prefix = c;
    if (full) {
      put(kClearCode, width);
      width = kStartWidth;
      widenAt = (1u << width) - 1;
      nextCode = kFirstCode;
      std::memset(slots, 0, kDictSlots * sizeof(uint32_t));
    }
    if (sink.Refused()) break;
  }
  if (!sink.Refused()) {
    while (prefix >= widenAt) {
      put(kWidenCode, width++);
      widenAt = width < kMaxWidth ? (1u << width) - 1 : UINT32_MAX;
    }
    put(prefix, width);
    put(kEndCode, width);
    // The last partial byte, with zeros above its bits.
    if (bits > 0 && !sink.Refused()) pos = sink.PutSlow(pos, acc, 1);
  }
  sink.Close(pos);
  return sink.Refused() ? lzwOutputRefused : lzwOK;
}

TLZWStatus LZWDecompress(std::string_view input, std::string& output, std::size_t outputLimit) {
  if (input.empty()) return lzwOK;
  TDecodedOutput sink(output, outputLimit, std::min<std::size_t>(input.size() * 4, std::size_t{1} << 26));
  // Per code: offset << 12 | length of its string in the output. Literals have length 1 and take their
  // byte from kLiteralBytes. Dictionary codes are read only below nextCode, and those are always defined;
  // the extra last entry takes the writes made while the dictionary is full.
  const auto entries = std::make_unique<uint64_t[]>(kLastCode + 2);
  for (uint32_t c = 0; c < 256; ++c) entries[c] = 1;

  const auto* ip = reinterpret_cast<const unsigned char*>(input.data());
  const auto* const iend = ip + input.size();
  uint64_t acc = 0;
  int bits = 0;
  // Eight bytes at a time while they last, topping the accumulator up before every code without asking
  // whether it needs it; bits above the count are the next input bytes already, and loading them again
  // puts the same values in the same places. Near the end single bytes, so a code is complete exactly
  // when a byte-wise reader would have it.
  const auto read = [&](int width, uint32_t& code) {
    if (iend - ip >= 8) [[likely]] {
      uint64_t v;
      std::memcpy(&v, ip, 8);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      acc |= v << bits;
      ip += (63 - bits) >> 3;
      bits |= 56;
    } else {
      while (bits < width && ip < iend) {
        acc |= uint64_t{*ip++} << bits;
        bits += 8;
      }
      if (bits < width) return false;
    }
    code = static_cast<uint32_t>(acc) & ((1u << width) - 1);
    acc >>= width;
    bits -= width;
    return true;
  };

  char* base = sink.Data();
  std::size_t pos = sink.Start();
  std::size_t safeStop = sink.SafeStop();
  TLZWStatus status = lzwOK;
  int width = kStartWidth;
  uint32_t nextCode = kFirstCode;
  uint32_t code = 0;
  std::size_t prevPos = 0;
  std::size_t prevLen = 0;

  for (;;) {
    // Start of data or after a clear: a literal must come, and it defines nothing.
    width = kStartWidth;
    nextCode = kFirstCode;
    if (!read(width, code)) {
      status = lzwCorrupt;
      break;
    }
    if (code == kEndCode) break;
    if (code > 0xFF) {
      status = lzwCorrupt;
      break;
    }
    if (pos >= safeStop && !sink.Grow(pos)) {
      if (!sink.PutCareful(pos, std::string::npos, 1, static_cast<char>(code))) status = lzwOutputRefused;
      if (status != lzwOK) break;
      base = sink.Data();
      safeStop = sink.SafeStop();
      prevPos = pos - 1;
    } else {
      base = sink.Data();
      safeStop = sink.SafeStop();
      prevPos = pos;
      base[pos++] = static_cast<char>(code);
    }
    prevLen = 1;

    for (;;) {
      if (!read(width, code)) {
        status = lzwCorrupt;
        break;
      }
      // The common case: a literal or a defined dictionary code, with room for the longest string.
      if (code < nextCode && code - kEndCode > kClearCode - kEndCode && pos < safeStop) [[likely]] {
        const uint64_t e = entries[code];
        const std::size_t len = e & 0xFFF;
        const char* src = code < 0x100 ? kLiteralBytes.data() + code : base + (e >> 12);
        // Sixteen bytes per step may run past len into the slack; those bytes are overwritten later. The
        // source ends at or before pos, so no step reads a byte this copy writes.
        char* d = base + pos;
        char chunk[16];
        std::memcpy(chunk, src, 16);
        std::memcpy(d, chunk, 16);
        for (std::size_t i = 16; i < len; i += 16) {
          std::memcpy(chunk, src + i, 16);
          std::memcpy(d + i, chunk, 16);
        }
        // The new entry is the previous string plus the first byte of this one: exactly the bytes
        // written from prevPos on, as this string directly follows the previous one. A full dictionary
        // writes it to the spare last entry instead.
        entries[nextCode] = uint64_t{prevPos} << 12 | (prevLen + 1);
        nextCode += nextCode <= kLastCode ? 1 : 0;
        prevPos = pos;
        prevLen = len;
        pos += len;
        continue;
      }
      // Where this code's string comes from: a defined code, a literal, or the code being defined now,
      // which is the previous string followed by its own first byte.
      std::size_t from = std::string::npos;
      std::size_t len = 1;
      if (code - kFirstCode < nextCode - kFirstCode) {
        from = entries[code] >> 12;
        len = entries[code] & 0xFFF;
      } else if (code < 0x100) {
      } else if (code == nextCode) {
        from = prevPos;
        len = prevLen + 1;
      } else if (code == kWidenCode) {
        if (width == kMaxWidth) {
          status = lzwCorrupt;
          break;
        }
        ++width;
        continue;
      } else if (code == kEndCode || code == kClearCode) {
        break;
      } else {
        status = lzwCorrupt;
        break;
      }
      const std::size_t curPos = pos;
      if (pos < safeStop || sink.Grow(pos)) {
        base = sink.Data();
        safeStop = sink.SafeStop();
        if (from == std::string::npos) {
          base[pos] = static_cast<char>(code);
        } else {
          // As above; the code being defined ends with its own first byte, set after the copy.
          char* d = base + pos;
          const char* src = base + from;
          const std::size_t n = code == nextCode ? len - 1 : len;
          for (std::size_t i = 0; i < n; i += 16) {
            char chunk[16];
            std::memcpy(chunk, src + i, 16);
            std::memcpy(d + i, chunk, 16);
          }
          if (code == nextCode) d[len - 1] = base[from];
        }
        pos += len;
      } else {
        const bool ok =
            from == std::string::npos
                ? sink.PutCareful(pos, from, 1, static_cast<char>(code))
                : sink.PutCareful(pos, from, code == nextCode ? len - 1 : len, 0) &&
                      (code != nextCode || sink.PutCareful(pos, std::string::npos, 1, sink.Data()[from]));
        base = sink.Data();
        safeStop = sink.SafeStop();
        if (!ok) {
          status = lzwOutputRefused;
          break;
        }
      }
      if (nextCode <= kLastCode) entries[nextCode++] = uint64_t{prevPos} << 12 | (prevLen + 1);
      prevPos = curPos;
      prevLen = len;
    }
    if (status != lzwOK || code != kClearCode) break;
  }
  sink.Close(pos);
  return status;
}

}  // namespace qel
