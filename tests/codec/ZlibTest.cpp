/*
 * Checks the zlib wrapper against zlib itself. ZlibCompress must write the settled two-byte header
 * and round-trip through ZlibDecompress, and ZlibDecompress must read compress2 streams of any
 * level. An output cap turns an oversized inflation into EZlibError, and empty input throws.
 */
#include "codec/Zlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "CodecTestUtil.h"

namespace qel {
namespace {

std::string Compress2(std::string_view in, int level) {
  // compressBound is the worst-case output length, so compress2 cannot run out of room; it then
  // overwrites size with the bytes actually written, which the resize keeps.
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                      static_cast<uLong>(in.size()), level),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(Zlib, WritesTheSettledStreamHeaderAndRoundTrips) {
  const std::string in = test::PacketLikeText(300000, 4);
  const std::string stream = ZlibCompress(in);
  // 78 9C: deflate with a 32 KiB window at the default level.
  EXPECT_EQ(test::ToHex(stream.substr(0, 2)), "78 9C");
  EXPECT_TRUE(ZlibDecompress(stream) == in);
}

TEST(Zlib, InflatesAnyValidStream) {
  const std::string in = test::PacketLikeText(100000, 6) + test::RandomBytes(20000, 6);
  // Levels 0 (stored blocks), 1 and 9 build differently shaped streams, and the random bytes add
  // input that does not compress.
  for (const int level : {0, 1, 9}) EXPECT_TRUE(ZlibDecompress(Compress2(in, level)) == in) << level;
}

TEST(Zlib, OutputCapRefusesBombs) {
  // 1 MiB of zeros shrinks to under 2000 bytes: a small stream that inflates far past its size.
  const std::string stream = ZlibCompress(std::string(1 << 20, '\0'));
  EXPECT_LT(stream.size(), 2000u);
  // A cap equal to the inflated size passes, and one byte less throws, so the cap is inclusive.
  EXPECT_EQ(ZlibDecompress(stream, 1 << 20).size(), std::size_t{1} << 20);
  try {
    ZlibDecompress(stream, (1 << 20) - 1);
    ADD_FAILURE() << "no error raised";
  } catch (const EZlibError& e) {
    EXPECT_STREQ(e.what(), "zlib: stream inflates beyond 1048575 bytes");
  }
}

TEST(Zlib, EmptyInputIsACutShortStream) {
  // An empty input has no header, so it counts as a stream cut short and throws instead of giving
  // an empty result.
  EXPECT_THROW(ZlibDecompress(""), EZlibError);
}

}  // namespace
}  // namespace qel
