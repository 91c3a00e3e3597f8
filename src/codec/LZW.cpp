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
        // Doubling up to a step, then an eighth: a short input that codes longer than expected does
        // not zero a whole step.
        const std::size_t grow = std::max({std::min(kStep, FOut.size()), FOut.size() / 8, std::size_t{64}});
        FOut.resize(std::min(pos + grow, FLimitEnd));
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
    FOut.reserve(FStart + sizeHint + kMaxString + kSlack);
    // The first step follows the expected size, so a short packet does not zero a whole step.
    FFirstStep = std::min(std::max<std::size_t>(sizeHint, 64), kStep);
    Grow(FStart);
    FFirstStep = 0;
  }

  std::size_t Start() const { return FStart; }
  char* Data() { return FOut.data(); }
  // Writes below this position need no checks: a longest string and the slack fit, within the limit. 0
  // when no position is safe.
  std::size_t SafeStop() const { return FSafeStop; }

  // Makes room at pos for the fast path if the limit allows; false when only the careful path may write.
  // Room means a longest string and the slack beyond at least step more bytes, so every grow buys a run
  // of fast writes. Steps double up to kStep and then take an eighth of the size: a short output never
  // zeroes a whole step.
  [[gnu::noinline]] bool Grow(std::size_t pos) {
    const std::size_t step =
        FFirstStep != 0 ? FFirstStep : std::max(std::min(kStep, FOut.size()), FOut.size() / 8);
    const std::size_t cap = FLimitEnd > SIZE_MAX - kSlack ? SIZE_MAX : FLimitEnd + kSlack;
    if (pos + kMaxString + kSlack > FOut.size()) FOut.resize(std::min(pos + step + kMaxString + kSlack, cap));
    FSafeStop = 0;
    const std::size_t room = std::min(FOut.size() - kSlack, FLimitEnd);
    if (room >= kMaxString) FSafeStop = room - kMaxString + 1;
    return pos < FSafeStop;
  }

  // Careful path: copies len bytes from from (or the byte b when from is npos) to pos one at a time,
  // growing as needed. Returns the position after the last byte written: short of pos + len once the
  // limit refuses a byte. The position goes in and out by value, so the hot loop keeps its own in a register.
  [[gnu::noinline]] std::size_t PutCareful(std::size_t pos, std::size_t from, std::size_t len, char b) {
    for (std::size_t i = 0; i < len; ++i) {
      if (pos >= FLimitEnd) return pos;
      if (pos >= FOut.size()) FOut.resize(std::min(std::max(FOut.size() * 2, pos + 4096), FLimitEnd));
      FOut[pos] = from == std::string::npos ? b : FOut[from + i];
      ++pos;
    }
    return pos;
  }

  void Close(std::size_t pos) { FOut.resize(pos); }

 private:
  std::size_t FFirstStep = 0;
  std::string& FOut;
  std::size_t FStart;
  std::size_t FLimitEnd;
  std::size_t FSafeStop = 0;
};

// The encoder's dictionary and which of its slots are filled. It stays with the thread between calls:
// clearing the whole table on every call cost more than coding a structure name or a short packet, above
// all under sanitizers. A call empties the slots it filled (Used, by code) before it returns, also when it
// leaves by an exception; a full dictionary empties the whole table.
struct TEncoderDict {
  uint32_t Slots[kDictSlots];
  uint16_t Used[kLastCode - kFirstCode + 1];

  // Empties the slots of the codes below nextCode.
  void Clear(uint32_t nextCode) {
    for (uint32_t code = kFirstCode; code < nextCode; ++code) Slots[Used[code - kFirstCode]] = 0;
  }
};

// This thread's dictionary, empty between calls.
TEncoderDict& ThreadEncoderDict() {
  thread_local const std::unique_ptr<TEncoderDict> dict = [] {
    auto d = std::make_unique<TEncoderDict>();
    std::memset(d->Slots, 0, sizeof d->Slots);
    return d;
  }();
  return *dict;
}

// Empties what the call filled however it ends; nextCode is the caller's live counter.
class TDictCleanup {
 public:
  TDictCleanup(TEncoderDict& dict, const uint32_t& nextCode) : FDict(dict), FNextCode(nextCode) {}
  ~TDictCleanup() { FDict.Clear(FNextCode); }
  TDictCleanup(const TDictCleanup&) = delete;
  TDictCleanup& operator=(const TDictCleanup&) = delete;

 private:
  TEncoderDict& FDict;
  const uint32_t& FNextCode;
};

// Per decoder code: offset << 12 | length of its string in the output. Literals have length 1 and take their
// byte from kLiteralBytes. Dictionary codes are read only below nextCode, and those are always defined by
// the call reading them, so the table is never cleared; the extra last entry takes the writes made while
// the dictionary is full. Kept per thread for the same reason as the encoder's dictionary.
constexpr std::size_t kDecoderEntries = kLastCode + 2;

uint64_t* ThreadDecoderEntries() {
  thread_local const std::unique_ptr<uint64_t[]> entries = [] {
    auto e = std::make_unique<uint64_t[]>(kDecoderEntries);
    for (uint32_t c = 0; c < 256; ++c) e[c] = 1;
    return e;
  }();
  return entries.get();
}

// Source of a literal's byte for the decoder's fast copy, which always moves sixteen bytes.
constexpr auto kLiteralBytes = [] {
  std::array<char, 256 + 16> bytes{};
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return bytes;
}();

// The decoder's input: codes of the current width, least significant bit first.
class TCodeReader {
 public:
  explicit TCodeReader(std::string_view input)
      : FIp(reinterpret_cast<const unsigned char*>(input.data())), FEnd(FIp + input.size()) {}

  // The next code of width bits; false when the input ends first. Eight bytes at a time while they last,
  // topping the accumulator up before every code without asking whether it needs it; bits above the count
  // are the next input bytes already, and loading them again puts the same values in the same places. Near
  // the end single bytes, so a code is complete exactly when a byte-wise reader would have it.
  [[gnu::always_inline]] bool Read(int width, uint32_t& code) {
    if (FEnd - FIp >= 8) [[likely]] {
      uint64_t v;
      std::memcpy(&v, FIp, 8);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      FAcc |= v << FBits;
      FIp += (63 - FBits) >> 3;
      FBits |= 56;
    } else {
      while (FBits < width && FIp < FEnd) {
        FAcc |= uint64_t{*FIp++} << FBits;
        FBits += 8;
      }
      if (FBits < width) return false;
    }
    code = static_cast<uint32_t>(FAcc) & ((1u << width) - 1);
    FAcc >>= width;
    FBits -= width;
    return true;
  }

 private:
  const unsigned char* FIp;
  const unsigned char* FEnd;
  uint64_t FAcc = 0;
  int FBits = 0;
};

// Copies len bytes from src to d sixteen at a time; the last step may run up to fifteen bytes past len
// into the output's slack, which later writes overwrite. src ends at or before d, so no step reads a byte
// this copy writes.
[[gnu::always_inline]] inline void CopyString(char* d, const char* src, std::size_t len) {
  char chunk[16];
  std::memcpy(chunk, src, 16);
  std::memcpy(d, chunk, 16);
  for (std::size_t i = 16; i < len; i += 16) {
    std::memcpy(chunk, src + i, 16);
    std::memcpy(d + i, chunk, 16);
  }
}

// What a code read in the decoder's slow path stands for.
enum class TCodeKind { ckLiteral, ckDefined, ckPending, ckWiden, ckEnd, ckClear, ckUnknown };

TCodeKind KindOf(uint32_t code, uint32_t nextCode) {
  if (code < 0x100) return TCodeKind::ckLiteral;
  if (code - kFirstCode < nextCode - kFirstCode) return TCodeKind::ckDefined;
  // The code being defined now: the previous string followed by its own first byte.
  if (code == nextCode) return TCodeKind::ckPending;
  if (code == kWidenCode) return TCodeKind::ckWiden;
  if (code == kEndCode) return TCodeKind::ckEnd;
  if (code == kClearCode) return TCodeKind::ckClear;
  return TCodeKind::ckUnknown;
}

}  // namespace

TLZWStatus LZWCompress(std::string_view input, std::string& output, std::size_t outputLimit) {
  if (input.empty()) return lzwOK;
  TCodeOutput sink(output, outputLimit, input.size() / 2 + 64);
  TEncoderDict& dict = ThreadEncoderDict();
  uint32_t* const slots = dict.Slots;
  uint16_t* const used = dict.Used;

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
  const TDictCleanup cleanup(dict, nextCode);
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
    if (!full) {
      used[nextCode - kFirstCode] = static_cast<uint16_t>(slot);
      slots[slot] = want | nextCode++;
    }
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
      // A full dictionary has filled a quarter of the table: one sweep is cheaper than the scattered
      // stores of clearing slot by slot.
      std::memset(slots, 0, sizeof dict.Slots);
      nextCode = kFirstCode;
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
  uint64_t* const entries = ThreadDecoderEntries();
  TCodeReader reader(input);

  char* base = sink.Data();
  std::size_t pos = sink.Start();
  std::size_t safeStop = sink.SafeStop();
  const auto refresh = [&] {
    base = sink.Data();
    safeStop = sink.SafeStop();
  };
  // Writes n bytes through the careful path; false once the limit refuses one.
  const auto careful = [&](std::size_t from, std::size_t n, char b) {
    const std::size_t next = sink.PutCareful(pos, from, n, b);
    const bool ok = next == pos + n;
    pos = next;
    return ok;
  };
  TLZWStatus status = lzwOK;
  int width = kStartWidth;
  uint32_t nextCode = kFirstCode;
  uint32_t code = 0;
  // The string decoded last: the next definition is it plus the first byte of the string after it.
  std::size_t prevPos = 0;
  std::size_t prevLen = 0;
  // The new entry is the previous string plus the first byte of the one just written: exactly the bytes
  // from prevPos on, as that string directly follows the previous one. A full dictionary writes it to the
  // spare last entry.
  const auto define = [&](std::size_t curPos, std::size_t len) {
    entries[nextCode] = uint64_t{prevPos} << 12 | (prevLen + 1);
    nextCode += nextCode <= kLastCode ? 1 : 0;
    prevPos = curPos;
    prevLen = len;
  };

  for (;;) {
    // Start of data or after a clear: a literal must come, and it defines nothing.
    width = kStartWidth;
    nextCode = kFirstCode;
    if (!reader.Read(width, code)) {
      status = lzwCorrupt;
      break;
    }
    if (code == kEndCode) break;
    if (code > 0xFF) {
      status = lzwCorrupt;
      break;
    }
    prevPos = pos;
    prevLen = 1;
    if (pos < safeStop || sink.Grow(pos)) {
      refresh();
      base[pos++] = static_cast<char>(code);
    } else {
      if (!careful(std::string::npos, 1, static_cast<char>(code))) status = lzwOutputRefused;
      refresh();
      if (status != lzwOK) break;
    }

    for (;;) {
      if (!reader.Read(width, code)) {
        status = lzwCorrupt;
        break;
      }
      // The common case: a literal or a defined dictionary code, with room for the longest string.
      if (code < nextCode && code - kEndCode > kClearCode - kEndCode && pos < safeStop) [[likely]] {
        const uint64_t e = entries[code];
        const std::size_t len = e & 0xFFF;
        CopyString(base + pos, code < 0x100 ? kLiteralBytes.data() + code : base + (e >> 12), len);
        define(pos, len);
        pos += len;
        continue;
      }

      // Everything else: control codes, the code being defined, and output near its end or limit.
      const TCodeKind kind = KindOf(code, nextCode);
      if (kind == TCodeKind::ckWiden) {
        if (width == kMaxWidth) {
          status = lzwCorrupt;
          break;
        }
        ++width;
        continue;
      }
      if (kind == TCodeKind::ckEnd || kind == TCodeKind::ckClear) break;
      if (kind == TCodeKind::ckUnknown) {
        status = lzwCorrupt;
        break;
      }
      const bool pending = kind == TCodeKind::ckPending;
      const bool literal = kind == TCodeKind::ckLiteral;
      const std::size_t from = literal ? std::string::npos : pending ? prevPos : entries[code] >> 12;
      const std::size_t len = literal ? 1 : pending ? prevLen + 1 : entries[code] & 0xFFF;
      // A pending code's string ends with its own first byte, which exists only once the copy is done.
      const std::size_t copied = pending ? len - 1 : len;
      const std::size_t curPos = pos;
      if (pos < safeStop || sink.Grow(pos)) {
        refresh();
        if (literal) {
          base[pos] = static_cast<char>(code);
        } else {
          CopyString(base + pos, base + from, copied);
          if (pending) base[pos + len - 1] = base[from];
        }
        pos += len;
      } else {
        const bool ok = literal ? careful(from, 1, static_cast<char>(code))
                                : careful(from, copied, 0) &&
                                      (!pending || careful(std::string::npos, 1, sink.Data()[from]));
        refresh();
        if (!ok) {
          status = lzwOutputRefused;
          break;
        }
      }
      define(curPos, len);
    }
    if (status != lzwOK || code != kClearCode) break;
  }
  sink.Close(pos);
  return status;
}

}  // namespace qel
