// One decode budget per answer or packet: every layer counts against it, and passing it is an error that
// names the limit, never a quiet cut.
#include "codec/DecodeBudget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "CodecTestUtil.h"
#include "codec/Base64.h"
#include "codec/LZW.h"
#include "codec/PacketCodec.h"
#include "codec/Zlib.h"

namespace qel {
namespace {

std::string LZWire(std::size_t rounds) {
  return Base64Encode(test::LZWBomb(rounds));
}

std::string ZlibWire(std::size_t size) {
  return Base64Encode(ZlibCompress(std::string(size, '\0')));
}

// The message of the EDecodeLimitError that decoding raises, or "" when none is raised.
std::string LimitErrorOf(const std::string& text, TCompression mode) {
  try {
    DecodePacket(text, mode);
  } catch (const EDecodeLimitError& e) {
    return e.what();
  }
  return {};
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(LZWBomb, DecodesToTheClaimedZeros) {
  std::string out;
  EXPECT_EQ(LZWDecompress(test::LZWBomb(2), out), lzwOK);
  EXPECT_EQ(out.size(), 2 * test::kLZWBombRound);
  EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);
}

TEST(DecodeBudget, EachModeStopsExactlyAtTheBudget) {
  const std::size_t round = test::kLZWBombRound;
  const struct {
    const char* what;
    std::string text;
    TCompression mode;
    std::size_t decoded;
  } cases[] = {
      {"LZ", LZWire(2), c_Base64_LZ, 2 * round},
      {"zlib", ZlibWire(3 << 20), c_Base64_ZLib, 3 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const TDecodeBudgetScope budget(c.decoded);
      EXPECT_EQ(DecodePacket(c.text, c.mode).size(), c.decoded);
    }
    const TDecodeBudgetScope budget(c.decoded - 1);
    EXPECT_EQ(LimitErrorOf(c.text, c.mode), "Decoded data exceeds the limit of " +
                                                std::to_string(c.decoded - 1) +
                                                " bytes for one answer or packet");
  }
}

TEST(DecodeBudget, LayersShareOneBudgetAndNestedScopesJoinIt) {
  const std::string lz = LZWire(1);  // ~7 MiB
  const std::string zlib = ZlibWire(6 << 20);
  {
    const TDecodeBudgetScope budget(16 << 20);
    EXPECT_EQ(DecodePacket(lz, c_Base64_LZ).size(), test::kLZWBombRound);
    {
      // An inner decoder's own allowance does not start the count again.
      const TDecodeBudgetScope inner(std::size_t{1} << 30);
      EXPECT_EQ(DecodeBudgetLeft(0), (std::size_t{16} << 20) - test::kLZWBombRound);
    }
    EXPECT_EQ(DecodePacket(zlib, c_Base64_ZLib).size(), std::size_t{6} << 20);
    EXPECT_EQ(LimitErrorOf(zlib, c_Base64_ZLib),
              "Decoded data exceeds the limit of 16 MB for one answer or packet");
    // Refused output is not counted: what is left still fits a smaller stream.
    EXPECT_EQ(DecodePacket(ZlibWire(1 << 20), c_Base64_ZLib).size(), std::size_t{1} << 20);
  }
  // Without a scope each call has its own budget again, and the plain codecs their own caps.
  EXPECT_EQ(DecodeBudgetLeft(7), 7u);
  EXPECT_EQ(DecodePacket(zlib, c_Base64_ZLib).size(), std::size_t{6} << 20);
  EXPECT_EQ(DecodePacket(zlib, c_Base64_ZLib).size(), std::size_t{6} << 20);
  EXPECT_THROW(ZlibDecompress(Base64Decode(zlib, TBase64Rule::brPacket), 1 << 20), EZlibError);
}

TEST(DecodeBudget, AnLZBombEndsWithTheLimitErrorAndBoundedMemory) {
  // About 3 MB of code claiming 4.4 GB, read under a caller's budget of 64 MiB (bench_codec runs the same
  // stream against the default budget of an answer).
  const std::string wire = LZWire(600);
  const long before = PeakRssKiB();
  const TDecodeBudgetScope budget(64 << 20);
  EXPECT_EQ(LimitErrorOf(wire, c_Base64_LZ),
            "Decoded data exceeds the limit of 64 MB for one answer or packet");
  // Generous: the 64 MiB buffer with its growth steps, far below what the stream claims.
  EXPECT_LT(PeakRssKiB() - before, 512L << 10) << "KiB";
}

}  // namespace
}  // namespace qel
