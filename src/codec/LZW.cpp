#include "codec/LZW.h"

#include <algorithm>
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
// loop keeps its bit accumulator and write position in locals and comes here when a word does not fit.
class TCodeOutput {
 public:
  TCodeOutput(std::string& out, std::size_t limit, std::size_t sizeHint)
      : FOut(out), FStart(out.size()), FLimitEnd(LimitEnd(out.size(), limit)) {
    FOut.resize(std::min(FOut.size() + sizeHint, FLimitEnd));
  }

  std::size_t Start() const { return FStart; }
  char* Data() { return FOut.data(); }
  // Last position at which a whole 4-byte word still fits without checks.
  std::size_t FastEnd() const { return FOut.size() >= 4 ? FOut.size() - 4 : 0; }
  bool Refused() const { return FRefused; }

  // Writes the low count bytes of v, lowest first, at pos; returns the position after what was written.
  [[gnu::noinline]] std::size_t PutSlow(std::size_t pos, uint64_t v, int count) {
    for (int i = 0; i < count && !FRefused; ++i) {
      if (pos == FOut.size()) {
        if (pos >= FLimitEnd) {
          FRefused = true;
          break;
        }
        FOut.resize(std::min(std::max(FOut.size() * 2, pos + 4096), FLimitEnd));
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
// code, never where an entry sits, so a power-of-two table at under half load replaces the historical
// 5021-slot layout. A slot holds code << 20 | prefix << 8 | byte; 0 is empty since codes start at 259.
// Home slot: a multiplicative hash of the pair, which on text needs fewer probes than the cheaper
// shift-and-XOR forms.
constexpr int kDictBits = 14;
constexpr uint32_t kDictSlots = uint32_t{1} << kDictBits;

// Longest string a dictionary code can stand for: one byte per entry of a full dictionary, plus one.
constexpr std::size_t kMaxString = kLastCode - kFirstCode + 2;

// The decoder's output. Decoded output doubles as the decoder's string store: every dictionary string is
// a stretch of bytes already written, so a code is an (offset, length) pair and decoding it is one copy.
// The hot loop writes through a raw pointer while at least one longest string plus copy slack fits; this
// class grows the string and, near the caller's limit, writes byte by byte and refuses the rest.
class TDecodedOutput {
 public:
  static constexpr std::size_t kSlack = 16;

  TDecodedOutput(std::string& out, std::size_t limit, std::size_t sizeHint)
      : FOut(out), FStart(out.size()), FLimitEnd(LimitEnd(out.size(), limit)) {
    Grow(FStart, sizeHint);
  }

  std::size_t Start() const { return FStart; }
  char* Data() { return FOut.data(); }
  // Writes at or below this position need no checks: a longest string and the slack fit, within limit.
  std::size_t SafeEnd() const { return FSafeEnd; }

  // Makes room at pos for the fast path if the limit allows; false when only the careful path may write.
  [[gnu::noinline]] bool Grow(std::size_t pos, std::size_t hint = 0) {
    const std::size_t want = std::max({hint, FOut.size() / 2, kMaxString + kSlack});
    const std::size_t cap = FLimitEnd > SIZE_MAX - kSlack ? SIZE_MAX : FLimitEnd + kSlack;
    if (pos + kMaxString + kSlack > FOut.size()) FOut.resize(std::min(FOut.size() + want, cap));
    FSafeEnd = 0;
    const std::size_t room = std::min(FOut.size() - kSlack, FLimitEnd);
    if (room >= kMaxString) FSafeEnd = room - kMaxString;
    return pos <= FSafeEnd && FSafeEnd != 0;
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
  std::string& FOut;
  std::size_t FStart;
  std::size_t FLimitEnd;
  std::size_t FSafeEnd = 0;
};

}  // namespace

TLZWStatus LZWCompress(std::string_view input, std::string& output, std::size_t outputLimit) {
  if (input.empty()) return lzwOK;
  TCodeOutput sink(output, outputLimit, input.size() / 2 + 64);
  const auto dict = std::make_unique<uint32_t[]>(kDictSlots);
  uint32_t* const slots = dict.get();

  char* base = sink.Data();
  std::size_t pos = sink.Start();
  std::size_t fastEnd = sink.FastEnd();
  uint64_t acc = 0;
  int bits = 0;
  // Codes go in least significant bit first; whole 32-bit words leave at once, which gives the same byte
  // sequence as writing every completed byte immediately.
  const auto put = [&](uint32_t code, int width) {
    acc |= uint64_t{code} << bits;
    bits += width;
    if (bits >= 32) {
      if (pos <= fastEnd) {
        char* o = base + pos;
        o[0] = static_cast<char>(acc);
        o[1] = static_cast<char>(acc >> 8);
        o[2] = static_cast<char>(acc >> 16);
        o[3] = static_cast<char>(acc >> 24);
        pos += 4;
      } else {
        pos = sink.PutSlow(pos, acc, 4);
        base = sink.Data();
        fastEnd = sink.FastEnd();
      }
      acc >>= 32;
      bits -= 32;
    }
  };

  int width = kStartWidth;
  uint32_t nextCode = kFirstCode;
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const auto* const end = p + input.size();
  uint32_t prefix = *p++;
  while (p < end) {
    const uint32_t c = *p++;
    const uint32_t key = prefix << 8 | c;
    uint32_t slot = (key * 2654435761u) >> (32 - kDictBits);
    uint32_t e = slots[slot];
    while (e != 0 && ((e ^ key) & 0xFFFFF) != 0) {
      slot = (slot + 1) & (kDictSlots - 1);
      e = slots[slot];
    }
    if (e != 0) {
      prefix = e >> 20;
      continue;
    }
    // A miss: the prefix is the longest known string here.
    const bool full = nextCode > kLastCode;
    if (!full) slots[slot] = nextCode++ << 20 | key;
    // The width grows only when a code that large goes out, and already at 2^width - 1.
    while (prefix >= (1u << width) - 1 && width < kMaxWidth) put(kWidenCode, width++);
    put(prefix, width);
    prefix = c;
    if (full) {
      put(kClearCode, width);
      width = kStartWidth;
      nextCode = kFirstCode;
      std::memset(slots, 0, kDictSlots * sizeof(uint32_t));
    }
    if (sink.Refused()) break;
  }
  if (!sink.Refused()) {
    while (prefix >= (1u << width) - 1 && width < kMaxWidth) put(kWidenCode, width++);
    put(prefix, width);
    put(kEndCode, width);
    // The pending whole bytes, then the last partial byte with zeros above its bits.
    pos = sink.PutSlow(pos, acc, (bits + 7) / 8);
  }
  sink.Close(pos);
  return sink.Refused() ? lzwOutputRefused : lzwOK;
}

TLZWStatus LZWDecompress(std::string_view input, std::string& output, std::size_t outputLimit) {
  if (input.empty()) return lzwOK;
  TDecodedOutput sink(output, outputLimit, std::min<std::size_t>(input.size() * 4, std::size_t{1} << 26));
  // Per dictionary code: offset << 12 | length of its string in the output. Only codes below nextCode are
  // ever read, and those are always defined.
  const auto entries = std::make_unique<uint64_t[]>(kLastCode + 1);

  const auto* ip = reinterpret_cast<const unsigned char*>(input.data());
  const auto* const iend = ip + input.size();
  uint64_t acc = 0;
  int bits = 0;
  // Eight bytes at a time while they last; bits above the count are the next input bytes already, and
  // loading them again puts the same values in the same places. Near the end single bytes, so a code is
  // complete exactly when a byte-wise reader would have it.
  const auto read = [&](int width, uint32_t& code) {
    if (bits < width) {
      if (iend - ip >= 8) {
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
    }
    code = static_cast<uint32_t>(acc) & ((1u << width) - 1);
    acc >>= width;
    bits -= width;
    return true;
  };

  char* base = sink.Data();
  std::size_t pos = sink.Start();
  std::size_t safeEnd = sink.SafeEnd();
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
    if (pos > safeEnd && !sink.Grow(pos)) {
      if (!sink.PutCareful(pos, std::string::npos, 1, static_cast<char>(code))) status = lzwOutputRefused;
      if (status != lzwOK) break;
      base = sink.Data();
      safeEnd = sink.SafeEnd();
      prevPos = pos - 1;
    } else {
      base = sink.Data();
      safeEnd = sink.SafeEnd();
      prevPos = pos;
      base[pos++] = static_cast<char>(code);
    }
    prevLen = 1;

    for (;;) {
      if (!read(width, code)) {
        status = lzwCorrupt;
        break;
      }
      // Where this code's string comes from: a defined code (the common case, tested first), a literal,
      // or the code being defined now, which is the previous string followed by its own first byte.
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
      if (pos <= safeEnd || sink.Grow(pos)) {
        base = sink.Data();
        safeEnd = sink.SafeEnd();
        if (from == std::string::npos) {
          base[pos] = static_cast<char>(code);
        } else {
          // Sixteen bytes per step may run past len into the slack; those bytes are overwritten later.
          // The source ends at or before pos, except for the last byte of the code being defined, which
          // is its first byte and is set after the copy.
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
        safeEnd = sink.SafeEnd();
        if (!ok) {
          status = lzwOutputRefused;
          break;
        }
      }
      // The new entry is the previous string plus the first byte of this one: exactly the bytes written
      // from prevPos on, as this string directly follows the previous one.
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
