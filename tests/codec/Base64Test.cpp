#include "codec/Base64.h"

#include <gtest/gtest.h>

#include <string>

#include "CodecTestUtil.h"

namespace qel {
namespace {

constexpr auto kSkip = TBase64Rule::brSkipForeign;
constexpr auto kPacket = TBase64Rule::brPacket;
constexpr auto kPacked = TBase64Rule::brPackedValue;

TEST(Base64, EncodesWithPadding) {
  const struct {
    std::string plain;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.plain), c.text) << c.plain;
}

TEST(Base64, EveryRuleReversesTheEncoder) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const std::size_t n : {1, 2, 3, 4, 5, 256, 100001}) {
    const std::string plain = n == 256 ? all : test::RandomBytes(n, static_cast<uint32_t>(n));
    const std::string text = Base64Encode(plain);
    for (const auto rule : {kSkip, kPacket, kPacked}) {
      EXPECT_TRUE(Base64Decode(text, rule) == plain) << "size " << n << " rule " << static_cast<int>(rule);
    }
  }
}

TEST(Base64, EachRuleTreatsForeignCharactersAndShortTextsItsOwnWay) {
  const struct {
    TBase64Rule rule;
    std::string text;
    std::string plain;
  } cases[] = {
      // Plain packets: anything outside the alphabet, padding included, is skipped and bits flow across it.
      {kSkip, "Zm9v\r\nYmFy", "foobar"},
      {kSkip, "Zm*9v!Yg", "foob"},
      {kSkip, "Z-g", "f"},
      {kSkip, "Zg=", "f"},
      {kSkip, "Z", ""},
      {kSkip, "Zg==Zg==", "f\x06\x60"},
      // Compressed packets: blanks and control characters go first; then fewer than four is nothing.
      {kPacket, " Zm9v\tYmFy\r\n", "foobar"},
      {kPacket, "Zg=", ""},
      {kPacket, " Z g = = ", "f"},
      // Other foreign characters are zero bits, and only the trailing "=" shape the byte count.
      {kPacket, "Zm*v", "\x66\x60\x2F"},
      {kPacket, "Zm9vY", "foo"},
      {kPacket, "Zm9vY=", "fo"},
      {kPacket, "Zm9vYm=y", "foob"},
      {kPacked, "Zm9v\r\nYmE=", "fooba"},
      {kPacked, "Zg=", ""},
      {kPacked, "Zm*v", "\x66\x60\x2F"},
      {kPacked, "Zm9vY=", "fo"},
      {kPacked, "\x01\x02 \x7F\x80\x81\xFF", std::string(3, '\0')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::ToHex(Base64Decode(c.text, c.rule)), test::ToHex(c.plain))
        << "rule " << static_cast<int>(c.rule) << " text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace qel
