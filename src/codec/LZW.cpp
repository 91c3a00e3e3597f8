#include "codec/LZW.h"

#include <algorithm>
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

// Collects codes least significant bit first and stores whole 32-bit words at once; the byte sequence is
// the same as writing each completed byte immediately.
class TBitSink {
 public:
  TBitSink(std::string& out, std::size_t limit, std::size_t sizeHint)
      : FOut(out), FPos(out.size()), FLimitEnd(LimitEnd(out.size(), limit)) {
    FOut.resize(std::min(FPos + sizeHint, FLimitEnd));
  }
  TBitSink(const TBitSink&) = delete;
  TBitSink& operator=(const TBitSink&) = delete;
  ~TBitSink() { FOut.resize(FPos); }

  void Put(uint32_t code, int width) {
    FAcc |= uint64_t{code} << FBits;
    FBits += width;
    if (FBits >= 32) {
      if (FPos + 4 <= FOut.size()) {
        char* o = FOut.data() + FPos;
        o[0] = static_cast<char>(FAcc);
        o[1] = static_cast<char>(FAcc >> 8);
        o[2] = static_cast<char>(FAcc >> 16);
        o[3] = static_cast<char>(FAcc >> 24);
        FPos += 4;
      } else {
        for (int i = 0; i < 4; ++i) PutByteSlow(static_cast<char>(FAcc >> (8 * i)));
      }
      FAcc >>= 32;
      FBits -= 32;
    }
  }

  // Writes the pending whole bytes and then the last partial byte, zero-filled above its bits.
  void Finish() {
    while (FBits > 0) {
      PutByteSlow(static_cast<char>(FAcc));
      FAcc >>= 8;
      FBits = FBits > 8 ? FBits - 8 : 0;
    }
  }

  bool Refused() const { return FRefused; }

 private:
  void PutByteSlow(char b) {
    if (FRefused) return;
    if (FPos == FOut.size()) {
      if (FPos >= FLimitEnd) {
        FRefused = true;
        return;
      }
      FOut.resize(std::min(std::max(FOut.size() * 2, FPos + 4096), FLimitEnd));
    }
    FOut[FPos++] = b;
  }

  std::string& FOut;
  std::size_t FPos;
  std::size_t FLimitEnd;
  uint64_t FAcc = 0;
  int FBits = 0;
  bool FRefused = false;
};

// The encoder's dictionary. The wire format fixes only which (prefix, byte) pairs are entered under which
// code, never where an entry sits, so a power-of-two table at under half load replaces the historical
// 5021-slot layout. A slot holds code << 20 | prefix << 8 | byte; 0 is empty since codes start at 259.
class TEncoderDictionary {
 public:
  static constexpr uint32_t kSlots = 8192;

  TEncoderDictionary() : FSlots(std::make_unique<uint32_t[]>(kSlots)) {}
  void Clear() { std::memset(FSlots.get(), 0, kSlots * sizeof(uint32_t)); }

  // Finds the pair's code, or returns 0 and leaves slot at the free slot where the pair belongs.
  uint32_t Find(uint32_t key, uint32_t& slot) const {
    uint32_t h = (key * 2654435761u) >> (32 - 13);
    for (;;) {
      const uint32_t e = FSlots[h];
      if (e == 0) break;
      if ((e & 0xFFFFF) == key) return e >> 20;
      h = (h + 1) & (kSlots - 1);
    }
    slot = h;
    return 0;
  }
  void Enter(uint32_t slot, uint32_t key, uint32_t code) { FSlots[slot] = code << 20 | key; }

 private:
  std::unique_ptr<uint32_t[]> FSlots;
};

// Reads codes least significant bit first. Refills eight bytes at a time while they last; near the end
// it takes single bytes, so a code is complete exactly when the spec's byte-wise reader would have it.
class TBitSource {
 public:
  explicit TBitSource(std::string_view in)
      : FPos(reinterpret_cast<const unsigned char*>(in.data())), FEnd(FPos + in.size()) {}

  bool Read(int width, uint32_t& code) {
    if (FBits < width) {
      if (FEnd - FPos >= 8) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | FPos[i];
        const int take = (63 - FBits) >> 3;
        FAcc |= (v << FBits) & ((uint64_t{1} << (FBits + 8 * take)) - 1);
        FPos += take;
        FBits += 8 * take;
      } else {
        while (FBits < width && FPos < FEnd) {
          FAcc |= uint64_t{*FPos++} << FBits;
          FBits += 8;
        }
        if (FBits < width) return false;
      }
    }
    code = static_cast<uint32_t>(FAcc) & ((1u << width) - 1);
    FAcc >>= width;
    FBits -= width;
    return true;
  }

 private:
  const unsigned char* FPos;
  const unsigned char* FEnd;
  uint64_t FAcc = 0;
  int FBits = 0;
};

// Decoded output doubles as the decoder's string store: every dictionary string is a stretch of bytes
// already written, so a code is an (offset, length) pair and decoding a code is one copy.
class TByteSink {
 public:
  static constexpr std::size_t kSlack = 16;

  TByteSink(std::string& out, std::size_t limit, std::size_t sizeHint)
      : FOut(out), FPos(out.size()), FLimitEnd(LimitEnd(out.size(), limit)) {
    Reserve(std::max<std::size_t>(sizeHint, 4096));
  }
  TByteSink(const TByteSink&) = delete;
  TByteSink& operator=(const TByteSink&) = delete;
  ~TByteSink() { FOut.resize(FPos); }

  std::size_t Pos() const { return FPos; }
  unsigned char At(std::size_t pos) const { return static_cast<unsigned char>(FOut[pos]); }

  bool PutByte(unsigned char b) {
    if (FPos >= FFastEnd && !Reserve(1)) return false;
    FOut[FPos++] = static_cast<char>(b);
    return true;
  }

  // Appends the earlier stretch [from, from + len); it always ends at or before the write position.
  bool Copy(std::size_t from, std::size_t len) {
    if (FPos + len > FFastEnd && !Reserve(len)) {
      const std::size_t fit = FLimitEnd - FPos;
      std::memmove(FOut.data() + FPos, FOut.data() + from, fit);
      FPos += fit;
      return false;
    }
    char* d = FOut.data() + FPos;
    const char* s = FOut.data() + from;
    // Sixteen bytes per step may run past len into the slack; those bytes are overwritten later.
    for (std::size_t i = 0; i < len; i += 16) {
      char chunk[16];
      std::memcpy(chunk, s + i, 16);
      std::memcpy(d + i, chunk, 16);
    }
    FPos += len;
    return true;
  }

 private:
  // Makes room for len more bytes plus the copy slack; false when the limit leaves less than len.
  bool Reserve(std::size_t len) {
    const bool fits = len <= FLimitEnd - FPos;
    const std::size_t need = FPos + std::min(len, FLimitEnd - FPos) + kSlack;
    if (need > FOut.size()) FOut.resize(std::max(need, FOut.size() + FOut.size() / 2));
    FFastEnd = std::min(FOut.size() - kSlack, FLimitEnd);
    return fits;
  }

  std::string& FOut;
  std::size_t FPos;
  std::size_t FLimitEnd;
  std::size_t FFastEnd = 0;
};

}  // namespace

TLZWStatus LZWCompress(std::string_view input, std::string& output, std::size_t outputLimit) {
  if (input.empty()) return lzwOK;
  TBitSink sink(output, outputLimit, input.size() / 2 + 64);
  TEncoderDictionary dict;
  dict.Clear();
  int width = kStartWidth;
  uint32_t nextCode = kFirstCode;

  const auto emit = [&](uint32_t code) {
    while (code >= (1u << width) - 1 && width < kMaxWidth) {
      sink.Put(kWidenCode, width);
      ++width;
    }
    sink.Put(code, width);
  };

  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const auto* end = p + input.size();
  uint32_t prefix = *p++;
  for (; p < end; ++p) {
    const uint32_t c = *p;
    const uint32_t key = prefix << 8 | c;
    uint32_t slot = 0;
    if (const uint32_t code = dict.Find(key, slot); code != 0) {
      prefix = code;
      continue;
    }
    const bool full = nextCode > kLastCode;
    if (!full) dict.Enter(slot, key, nextCode++);
    emit(prefix);
    prefix = c;
    if (full) {
      sink.Put(kClearCode, width);
      width = kStartWidth;
      nextCode = kFirstCode;
      dict.Clear();
    }
    if (sink.Refused()) return lzwOutputRefused;
  }
  emit(prefix);
  sink.Put(kEndCode, width);
  sink.Finish();
  return sink.Refused() ? lzwOutputRefused : lzwOK;
}

TLZWStatus LZWDecompress(std::string_view input, std::string& output, std::size_t outputLimit) {
  if (input.empty()) return lzwOK;
  TBitSource src(input);
  TByteSink sink(output, outputLimit, std::min<std::size_t>(input.size() * 4, std::size_t{1} << 26));
  // Per dictionary code: where its string was written and how long it is. Only codes below nextCode are
  // ever read, and those are always defined.
  auto offsets = std::make_unique<std::size_t[]>(kLastCode + 1);
  auto lengths = std::make_unique<uint32_t[]>(kLastCode + 1);

  int width = kStartWidth;
  uint32_t nextCode = kFirstCode;
  uint32_t code = 0;
  std::size_t prevPos = 0;
  uint32_t prevLen = 0;

  for (;;) {
    // Start of data or after a clear: a literal must come, and it defines nothing.
    width = kStartWidth;
    nextCode = kFirstCode;
    if (!src.Read(width, code)) return lzwCorrupt;
    if (code == kEndCode) return lzwOK;
    if (code > 0xFF) return lzwCorrupt;
    prevPos = sink.Pos();
    prevLen = 1;
    if (!sink.PutByte(static_cast<unsigned char>(code))) return lzwOutputRefused;

    for (;;) {
      if (!src.Read(width, code)) return lzwCorrupt;
      if (code == kEndCode) return lzwOK;
      if (code == kWidenCode) {
        if (width == kMaxWidth) return lzwCorrupt;
        ++width;
        continue;
      }
      if (code == kClearCode) break;

      const std::size_t curPos = sink.Pos();
      uint32_t curLen = 1;
      if (code <= 0xFF) {
        if (!sink.PutByte(static_cast<unsigned char>(code))) return lzwOutputRefused;
      } else if (code < nextCode) {
        curLen = lengths[code];
        if (!sink.Copy(offsets[code], curLen)) return lzwOutputRefused;
      } else if (code == nextCode) {
        // Not yet defined: the previous string followed by its own first byte.
        curLen = prevLen + 1;
        if (!sink.Copy(prevPos, prevLen) || !sink.PutByte(sink.At(prevPos))) return lzwOutputRefused;
      } else {
        return lzwCorrupt;
      }
      // The new entry is the previous string plus the first byte of this one: exactly the bytes written
      // from prevPos on, as this string directly follows the previous one.
      if (nextCode <= kLastCode) {
        offsets[nextCode] = prevPos;
        lengths[nextCode] = prevLen + 1;
        ++nextCode;
      }
      prevPos = curPos;
      prevLen = curLen;
    }
  }
}

}  // namespace qel
