/*
 * Tests the LZW coder against fixed vectors, against a table-driven reference encoder, and against
 * damaged or cut streams. Codes are packed least significant bit first. They start 9 bits wide and
 * grow to at most 12. Code 256 ends the stream, 257 widens every following code by one bit, and
 * 258 clears the dictionary back to 9 bits. ParseCodes and Codes read and write that layout code
 * by code, so tests can check or forge exact sequences. ReferenceCompress is a second encoder
 * whose bytes the library must match.
 */
#include "codec/LZW.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CodecTestUtil.h"

namespace qel {
namespace {

using test::FromHex;
using test::ToHex;

// One code as it sits in the stream: its value and the bit width it was written at.
struct TCode {
  uint32_t code;
  int width;
};

// Reads a code stream the way the format defines widths, so tests can see which code went out with which
// width. Stops at the end code or when the bits run out.
std::vector<TCode> ParseCodes(std::string_view bytes) {
  std::vector<TCode> codes;
  uint64_t acc = 0;
  int bits = 0;
  std::size_t pos = 0;
  int width = 9;
  for (;;) {
    while (bits < width && pos < bytes.size()) {
      // Each new byte lands above the bits already held, so the first code comes from the low bits
      // of the first byte.
      acc |= uint64_t{static_cast<unsigned char>(bytes[pos++])} << bits;
      bits += 8;
    }
    // Leftover bits shorter than a code are padding from the last byte and are dropped. A stream
    // without an end code also ends here.
    if (bits < width) return codes;
    const auto code = static_cast<uint32_t>(acc & ((1u << width) - 1));
    acc >>= width;
    bits -= width;
    codes.push_back({code, width});
    if (code == 256) return codes;
    // The widen code itself was read at the old width; only the codes after it use the new one.
    if (code == 257) ++width;
    if (code == 258) width = 9;
  }
}

// The encoder written the long way, with the historical 5021-slot table and its probe sequence and one
// byte written at a time. The fast encoder must produce the same bytes for any input.
std::string ReferenceCompress(std::string_view in) {
  std::string out;
  if (in.empty()) return out;
  constexpr int kSlots = 5021;
  std::vector<int> slotCode(kSlots);
  std::vector<int> slotPrefix(kSlots);
  std::vector<int> slotByte(kSlots);
  int width = 9;
  // Codes 256 to 258 are reserved, so dictionary entries start at 259.
  int next = 259;
  uint32_t pending = 0;
  int pendingBits = 0;
  // Appends a code of w bits above the pending bits and flushes whole bytes. At most 7 bits stay
  // pending between calls, so 7 + 12 bits always fit the 32-bit buffer.
  const auto put = [&](int code, int w) {
    pending |= static_cast<uint32_t>(code) << pendingBits;
    pendingBits += w;
    while (pendingBits >= 8) {
      out.push_back(static_cast<char>(pending & 0xFF));
      pending >>= 8;
      pendingBits -= 8;
    }
  };
  // Before a code that does not fit, one widen code is written per step at the current width. For
  // 511 at width 9: 511 >= 511, so 257 goes out at 9 bits and width becomes 10; 511 < 1023, so 511
  // goes out at 10 bits. The all-ones value of a width therefore forces widening too.
  const auto emit = [&](int code) {
    while (code >= (1 << width) - 1 && width < 12) put(257, width++);
    put(code, width);
  };
  // Marks every slot empty. slotPrefix and slotByte keep old values, but they are read only where
  // slotCode is set.
  const auto reset = [&] {
    std::fill(slotCode.begin(), slotCode.end(), -1);
    width = 9;
    next = 259;
  };
  reset();
  // The first byte starts the current string. An empty input has already returned with no end code
  // at all.
  int prefix = static_cast<unsigned char>(in[0]);
  for (std::size_t i = 1; i < in.size(); ++i) {
    const int c = static_cast<unsigned char>(in[i]);
    // The hash is at most 4080 xor 4095 = 4095, below 5021. Probes step 2048 around the table
    // until they find the string prefix plus c or an empty slot.
    int slot = (c * 16) ^ prefix;
    while (slotCode[slot] != -1 && (slotPrefix[slot] != prefix || slotByte[slot] != c)) {
      slot += 2048;
      if (slot >= kSlots) slot -= kSlots;
    }
    // The string extended by c is already known, so keep extending without writing anything.
    if (slotCode[slot] != -1) {
      prefix = slotCode[slot];
      continue;
    }
    // Once next passes 4095 the table is full. Nothing is added, the current string is still
    // written, and only then does the clear code follow at the same width. The code that found the
    // table full is thus the last of its generation.
    bool full = false;
    if (next <= 4095) {
      slotCode[slot] = next++;
      slotPrefix[slot] = prefix;
      slotByte[slot] = c;
    } else {
      full = true;
    }
    emit(prefix);
    // The unmatched byte starts the next string.
    prefix = c;
    if (full) {
      put(258, width);
      reset();
    }
  }
  // Finishes with the last string, the end code at the current width, and any partial byte padded
  // with zero bits.
  emit(prefix);
  put(256, width);
  if (pendingBits > 0) out.push_back(static_cast<char>(pending));
  return out;
}

// These wrappers record a status mismatch as a test failure but still return whatever output was
// produced.
std::string Compress(std::string_view in) {
  std::string out;
  EXPECT_EQ(LZWCompress(in, out), lzwOK);
  return out;
}

std::string Decompress(std::string_view in, TLZWStatus expected = lzwOK) {
  std::string out;
  EXPECT_EQ(LZWDecompress(in, out), expected);
  return out;
}

const std::string kToBeOrNot = "TOBEORNOTTOBEORTOBEORNOT";
const std::string kToBeOrNotCode = FromHex("54 9E 08 29 F2 44 8A 93 27 54 06 16 3C C8 D0 20 42 85 00 01");

TEST(LZW, KnownVectorsBothWays) {
  const struct {
    std::string plain;
    std::string code;
  } cases[] = {
      {"", ""},
      {"A", FromHex("41 00 02")},
      {"abc", FromHex("61 C4 8C 01 08")},
      {kToBeOrNot, kToBeOrNotCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    // Comparing hex text makes a mismatch readable byte by byte.
    EXPECT_EQ(ToHex(Compress(c.plain)), ToHex(c.code));
    EXPECT_EQ(Decompress(c.code), c.plain);
  }
}

TEST(LZW, RampWidensBeforeCode511) {
  std::string ramp;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) ramp.push_back(static_cast<char>(b));
  }
  const std::string code = Compress(ramp);
  EXPECT_EQ(code.size(), 595u);
  EXPECT_EQ(Decompress(code), ramp);

  const auto codes = ParseCodes(code);
  bool found511 = false;
  // Starts at 1 so that codes[i - 1] exists. Every 511 must directly follow a widen code written
  // at 9 bits.
  for (std::size_t i = 1; i < codes.size(); ++i) {
    if (codes[i].code == 511) {
      found511 = true;
      EXPECT_EQ(codes[i].width, 10);
      EXPECT_EQ(codes[i - 1].code, 257u);
      EXPECT_EQ(codes[i - 1].width, 9);
    }
  }
  EXPECT_TRUE(found511);
  // Widening follows the emitted code, not the dictionary's growth: 511 is the first code needing it.
  for (std::size_t i = 0; i < codes.size() && codes[i].code != 511; ++i) EXPECT_EQ(codes[i].width, 9);
}

TEST(LZW, RandomInputClearsAfterEveryFullDictionary) {
  const std::string input = test::RandomBytes(100000, 7);
  const std::string code = Compress(input);
  EXPECT_EQ(Decompress(code), input);

  // Each dictionary generation enters 3837 codes; the data code that finds it full is the 3838th and is
  // followed at once by the clear code.
  const auto codes = ParseCodes(code);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back().code, 256u);
  // The 3838 below is 4095 - 259 + 1 = 3837 entries plus one data code. Widen and end codes are
  // not counted.
  int clears = 0;
  int dataCodes = 0;
  for (const auto& c : codes) {
    if (c.code == 258) {
      ++clears;
      EXPECT_EQ(dataCodes, 3838);
      dataCodes = 0;
    } else if (c.code != 257 && c.code != 256) {
      ++dataCodes;
    }
  }
  // At least three clears show the reset path ran repeatedly, not just once.
  EXPECT_GE(clears, 3);
}

TEST(LZW, MatchesTheHistoricalTableEncoder) {
  std::string ramp;
  // Stepping by 7, which is odd, visits all 256 byte values in each run of 256 before repeating.
  for (int i = 0; i < 5000; ++i) ramp.push_back(static_cast<char>(i * 7 % 256));
  std::string fourSymbols = test::RandomBytes(300000, 11);
  // Masks random bytes down to the letters a to d, so matches grow longer than with random data.
  for (auto& c : fourSymbols) c = static_cast<char>('a' + (c & 3));
  const std::string inputs[] = {
      test::RandomBytes(200000, 3),
      test::PacketLikeText(300000, 5),
      fourSymbols,
      std::string(200000, 'a'),  // strings grow to the longest the dictionary can hold
      ramp,
  };
  for (const auto& in : inputs) {
    const std::string code = Compress(in);
    // EXPECT_TRUE on a comparison keeps a mismatch from printing whole inputs; the message gives
    // only the size.
    EXPECT_TRUE(code == ReferenceCompress(in)) << "input size " << in.size();
    EXPECT_TRUE(Decompress(code) == in) << "input size " << in.size();
  }
}

// Builds damaged code streams code by code.
std::string Codes(std::initializer_list<TCode> codes) {
  std::string out;
  uint64_t acc = 0;
  int bits = 0;
  for (const auto& c : codes) {
    acc |= uint64_t{c.code} << bits;
    bits += c.width;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<char>(acc));
  return out;
}

TEST(LZW, DamagedInputStopsAndKeepsWhatWasDecoded) {
  const struct {
    const char* what;
    std::string input;
    TLZWStatus status;
    std::string output;
  } cases[] = {
      {"one byte cannot hold a code", FromHex("41"), lzwCorrupt, ""},
      {"end code first", Codes({{256, 9}}), lzwOK, ""},
      {"widen before any literal", Codes({{257, 9}, {65, 10}, {256, 10}}), lzwCorrupt, ""},
      {"dictionary code first", Codes({{300, 9}, {256, 9}}), lzwCorrupt, ""},
      {"code above the next code", Codes({{65, 9}, {260, 9}, {256, 9}}), lzwCorrupt, "A"},
      {"next code is the previous string plus its first byte", Codes({{65, 9}, {259, 9}, {256, 9}}), lzwOK,
       "AAA"},
      {"widen past 12 bits", Codes({{65, 9}, {257, 9}, {257, 10}, {257, 11}, {257, 12}, {66, 12}}),
       lzwCorrupt, "A"},
      {"widths 10 to 12 are fine", Codes({{65, 9}, {257, 9}, {257, 10}, {257, 11}, {66, 12}, {256, 12}}),
       lzwOK, "AB"},
      {"dictionary code right after a clear", Codes({{65, 9}, {66, 9}, {258, 9}, {259, 9}}), lzwCorrupt,
       "AB"},
      {"clear forgets the dictionary", Codes({{65, 9}, {66, 9}, {258, 9}, {67, 9}, {260, 9}}), lzwCorrupt,
       "ABC"},
      {"no end code", Codes({{65, 9}, {66, 9}}), lzwCorrupt, "AB"},
      {"first ten bytes of a longer code", kToBeOrNotCode.substr(0, 10), lzwCorrupt, "TOBEORNO"},
  };
  // In the 259 case, 259 is the code being defined, so it means the previous string "A" plus its
  // own first byte: "AA", giving "AAA". 260, one past that, is corrupt. Right after a clear, 259
  // is undefined and there is no previous string. After the clear, 67 defines nothing yet, so 260
  // is again beyond the next code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(LZWDecompress(c.input, out), c.status);
    EXPECT_EQ(out, c.output);
  }
}

TEST(LZW, EveryCutOfAValidCodeIsReportedAndKeepsAPrefix) {
  const std::string input = test::PacketLikeText(3000, 9) + std::string(1500, 'x');
  const std::string code = Compress(input);
  // Every strict prefix loses at least part of the last byte, which holds end-code bits, so each
  // cut must be reported corrupt. What was decoded must still be a prefix of the input, and ASSERT
  // stops at the first bad cut.
  for (std::size_t cut = 1; cut < code.size(); ++cut) {
    std::string out;
    ASSERT_EQ(LZWDecompress(std::string_view(code).substr(0, cut), out), lzwCorrupt) << "cut " << cut;
    ASSERT_EQ(out, input.substr(0, out.size())) << "cut " << cut;
  }
}

TEST(LZW, OutputLimitRefusesAndKeepsWhatFitted) {
  std::string out = "xy";
  // The limit counts only bytes appended after what out already held: "xy" stays and exactly five
  // code bytes are added.
  EXPECT_EQ(LZWCompress(kToBeOrNot, out, 5), lzwOutputRefused);
  EXPECT_EQ(out, "xy" + kToBeOrNotCode.substr(0, 5));

  out = "xy";
  // A limit equal to the full code length is enough.
  EXPECT_EQ(LZWCompress(kToBeOrNot, out, kToBeOrNotCode.size()), lzwOK);
  EXPECT_EQ(out, "xy" + kToBeOrNotCode);

  // A limit inside a multi-byte dictionary string and inside the previous-string-plus-first-byte case.
  const std::string longRun = Compress(std::string(5000, 'a'));
  // 5000 'a' need 5000 output bytes, so each smaller limit is refused with exactly that many bytes
  // written, and 5000 succeeds.
  for (const std::size_t limit : {0, 1, 2, 5, 17, 4999}) {
    out = "xy";
    EXPECT_EQ(LZWDecompress(longRun, out, limit), lzwOutputRefused) << limit;
    EXPECT_EQ(out, "xy" + std::string(limit, 'a')) << limit;
  }
  out.clear();
  EXPECT_EQ(LZWDecompress(longRun, out, 5000), lzwOK);
  EXPECT_EQ(out.size(), 5000u);
}

// Limits below one machine word on an empty string: the coders write whole words while they fit, so the
// first bytes are where a word could land past the limit.
TEST(LZW, LimitsOfAFewBytesOnAnEmptyOutput) {
  const std::string longRun = Compress(std::string(5000, 'a'));
  // For every limit below ten, both coders must stop at exactly that many bytes and report
  // refusal.
  for (std::size_t limit = 0; limit < 10; ++limit) {
    std::string out;
    EXPECT_EQ(LZWCompress(kToBeOrNot, out, limit), lzwOutputRefused) << limit;
    EXPECT_EQ(out, kToBeOrNotCode.substr(0, limit)) << limit;
    out.clear();
    EXPECT_EQ(LZWDecompress(longRun, out, limit), lzwOutputRefused) << limit;
    EXPECT_EQ(out, std::string(limit, 'a')) << limit;
  }
}

}  // namespace
}  // namespace qel
