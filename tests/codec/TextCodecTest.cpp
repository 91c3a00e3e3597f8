/*
 * Checks that ToUTF8Text passes valid UTF-8 and UTF-16 through unchanged and writes '?' for each
 * broken part.
 */
#include "codec/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

TEST(TextCodec, ToUTF8TextKeepsEveryCharacterAndMarksBrokenBytes) {
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"CS_FEATURE_SERVERS_LIST", "CS_FEATURE_SERVERS_LIST"},
      {"Группа «Север» €", "Группа «Север» €"},
      {"\xF0\x9F\x94\x91", "\xF0\x9F\x94\x91"},
      {"a\xFF"
       "b",
       "a?b"},
      {"a\xC3", "a?"},               // cut inside a character
      {"\xE2\x82x", "?x"},           // one mark for the broken start of a character
      {"\xC0\xAF", "??"},            // overlong
      {"\xED\xA0\x80", "???"},       // encoded surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"ABCDEFGHIJ\xFFKLMNOPQRSTUVWXYZ", "ABCDEFGHIJ?KLMNOPQRSTUVWXYZ"},
      {"0123456789abcdef\x80", "0123456789abcdef?"},
  };
  // A character cut short after valid bytes gets one mark. Overlong, surrogate and out-of-range
  // sequences get one mark per byte.
  for (const auto& c : cases) EXPECT_EQ(ToUTF8Text(c.text), c.bytes) << c.text;
}

TEST(TextCodec, ToUTF8TextOfUtf16MarksLoneSurrogates) {
  EXPECT_EQ(ToUTF8Text(u"Группа 🔑"), "Группа 🔑");
  // An unpaired surrogate, or a low surrogate before a high one, becomes one '?' per unit.
  EXPECT_EQ(ToUTF8Text(std::u16string{u'a', char16_t{0xD800}, u'b'}), "a?b");
  EXPECT_EQ(ToUTF8Text(std::u16string{char16_t{0xDC00}, char16_t{0xD800}}), "??");
}

}  // namespace
}  // namespace qel
