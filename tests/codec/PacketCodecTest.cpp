/*
 * Tests the packet wire text in its three modes: plain base64, LZW then base64, and zlib then
 * base64. Known texts pin the exact output, and round trips check every mode on text and binary
 * data. Further cases cover how each mode tolerates line breaks, stray characters and short text.
 * They also cover how damage surfaces: LZW returns the decoded prefix with a status, while zlib
 * throws EZlibError.
 */
#include "codec/PacketCodec.h"

#include <gtest/gtest.h>

#include <string>

#include "CodecTestUtil.h"
#include "codec/Base64.h"
#include "codec/Zlib.h"

namespace qel {
namespace {

TEST(PacketCodec, KnownWireTexts) {
  EXPECT_EQ(EncodePacket("A", c_Base64_LZ), "QQAC");
  EXPECT_EQ(DecodePacket("QQAC", c_Base64_LZ), "A");
  EXPECT_EQ(EncodePacket("CS_FEATURE_SERVERS_LIST", c_Base64), "Q1NfRkVBVFVSRV9TRVJWRVJTX0xJU1Q=");
  EXPECT_EQ(DecodePacket("Q1NfRkVBVFVSRV9TRVJWRVJTX0xJU1Q=", c_Base64), "CS_FEATURE_SERVERS_LIST");
  EXPECT_EQ(EncodePacket("", c_Base64), "");
  EXPECT_EQ(EncodePacket("", c_Base64_LZ), "");
  // Empty input still gives a zlib stream with its header and checksum, so only this mode yields
  // non-empty text.
  EXPECT_EQ(EncodePacket("", c_Base64_ZLib), "eJwDAAAAAAE=");
  EXPECT_EQ(DecodePacket("eJwDAAAAAAE=", c_Base64_ZLib), "");
}

TEST(PacketCodec, RoundTripsInEveryMode) {
  const std::string inputs[] = {
      "",
      "A",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROW NAME=\"Группа\"/>",
      test::PacketLikeText(200000, 1),
      test::RandomBytes(70000, 2),
  };
  for (const auto mode : {c_Base64, c_Base64_LZ, c_Base64_ZLib}) {
    for (const auto& in : inputs) {
      const std::string wire = EncodePacket(in, mode);
      // The wire text may hold only the base64 alphabet and padding.
      EXPECT_EQ(wire.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                std::string::npos);
      TLZWStatus status = lzwCorrupt;
      // The status form must report lzwOK in every mode, including those that use no LZW.
      EXPECT_TRUE(DecodePacket(wire, mode, status) == in) << "mode " << mode << " size " << in.size();
      EXPECT_EQ(status, lzwOK);
    }
  }
}

TEST(PacketCodec, ModesOutsideTheThreeGiveEmptyResults) {
  // Casting 3 and -1 gives enum values outside the three modes.
  for (const auto mode : {static_cast<TCompression>(3), static_cast<TCompression>(-1)}) {
    EXPECT_EQ(EncodePacket("abc", mode), "");
    EXPECT_EQ(DecodePacket("QQAC", mode), "");
  }
}

TEST(PacketCodec, EachModeReadsWireTextByItsOwnRule) {
  // Line breaks as a server or a capture tool may add them.
  EXPECT_EQ(DecodePacket("QQ\r\nAC\r\n", c_Base64_LZ), "A");
  EXPECT_EQ(DecodePacket("eJwD AAAA\r\nAAE=", c_Base64_ZLib), "");
  // Plain base64 mode skips the '*' and accepts the text without its final padding.
  EXPECT_EQ(DecodePacket("Q1Nf*RkVBVFVSRV9TRVJWRVJTX0xJU1Q", c_Base64), "CS_FEATURE_SERVERS_LIST");
  // Fewer than four characters carry nothing in the compressed modes.
  EXPECT_EQ(DecodePacket("QQA", c_Base64_LZ), "");
  EXPECT_EQ(DecodePacket(" \r\n", c_Base64_ZLib), "");
}

TEST(PacketCodec, LZWDamageHandsOnTheBytesDecodedBeforeIt) {
  const std::string cut = Base64Encode(test::FromHex("54 9E 08 29 F2 44 8A 93 27 54"));
  // Without a status argument the damage is silent and only the decoded prefix comes back.
  EXPECT_EQ(DecodePacket(cut, c_Base64_LZ), "TOBEORNO");
  TLZWStatus status = lzwOK;
  // status starts as lzwOK, so the test sees the call overwrite it.
  EXPECT_EQ(DecodePacket(cut, c_Base64_LZ, status), "TOBEORNO");
  EXPECT_EQ(status, lzwCorrupt);
}

TEST(PacketCodec, DamagedZlibStreamRaises) {
  const std::string good =
      Base64Decode(EncodePacket(test::PacketLikeText(5000, 3), c_Base64_ZLib), TBase64Rule::brPacket);
  std::string badCheck = good;
  // Flipping a bit of the last byte changes the Adler-32 check that ends a zlib stream.
  badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
  const struct {
    const char* what;
    std::string stream;
    const char* message;
  } cases[] = {
      {"not a zlib header", "AAAAAAAA", "zlib: damaged stream (incorrect header check)"},
      {"wrong checksum", badCheck, "zlib: damaged stream (incorrect data check)"},
      {"cut short", good.substr(0, good.size() / 2), "zlib: stream cut short"},
      {"header only", good.substr(0, 2), "zlib: stream cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      DecodePacket(Base64Encode(c.stream), c_Base64_ZLib);
      ADD_FAILURE() << "no error raised";
    } catch (const EZlibError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace qel
