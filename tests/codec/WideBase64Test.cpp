#include "codec/WideBase64.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

TEST(WideBase64, EncodesBigEndianPairs) {
  EXPECT_EQ(WideBase64Encode(u"A"), "AEE=");
  EXPECT_EQ(WideBase64Encode(u"AB"), "AEEAQg==");
  EXPECT_EQ(WideBase64Encode(u"ABC"), "AEEAQgBD");
  EXPECT_EQ(WideBase64Encode(u"Я"), "BC8=");
  EXPECT_EQ(WideBase64Encode(u""), "");
}

TEST(WideBase64, DecodesOnlyWhatTheEncoderCouldHaveWritten) {
  const struct {
    std::string text;
    std::u16string plain;
  } cases[] = {
      {"AEE=", u"A"},     {"AEEAQg==", u"AB"}, {"AEEAQgBD", u"ABC"},
      {"", u""},          {"AEE=AEE=", u"A"},  // decoding stops at the first "="
      {"AAA", u""},                            // two bits left over
      {"AEEAQg=", u""},                        // one "=" where two were needed
      {"AEE==", u""},                          // more padding than pending bits
      {"=", u""},         {"AE!=", u""},       // a foreign character spoils the value
      {"AEEAQgB\n", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(WideBase64Decode(c.text), c.plain) << c.text;
}

TEST(WideBase64, RoundTripsAnySixteenBitValues) {
  // Scrambled passwords are arbitrary code units, unpaired surrogates included.
  std::u16string text;
  for (const char16_t u : {0x0000, 0xD800, 0xFFFF, 0x0041, 0xDC00, 0x0100, 0x7FFF, 0x8000, 0x00FF, 0x1234}) {
    text.push_back(u);
    EXPECT_EQ(WideBase64Decode(WideBase64Encode(text)), text) << text.size();
  }
}

TEST(WideBase64, Utf8Convenience) {
  EXPECT_EQ(WideBase64EncodeUtf8("A"), "AEE=");
  const std::string password = "Пароль-🔑";
  EXPECT_EQ(WideBase64DecodeUtf8(WideBase64EncodeUtf8(password)), password);
  EXPECT_EQ(WideBase64DecodeUtf8("2AA="), "\xEF\xBF\xBD");  // a lone surrogate
}

}  // namespace
}  // namespace qel
