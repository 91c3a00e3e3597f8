#include "text/Unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

using namespace std::string_literals;

const std::string kMark = "\xEF\xBF\xBD";  // U+FFFD

// Each ill-formed spot gives one mark, cut where no well-formed character could go on, so a bad byte never
// swallows the good one after it.
TEST(Unicode, Utf8IsCheckedAndRepairedAlike) {
  const struct {
    std::string Text;
    std::string Valid;
    std::u16string Units;
  } cases[] = {
      {"", "", u""},
      {"plain ASCII", "plain ASCII", u"plain ASCII"},
      {"Группа «Север» €🔑", "Группа «Север» €🔑", u"Группа «Север» €🔑"},
      {"a\xFF"
       "b",
       "a" + kMark + "b", u"a\uFFFDb"},
      {"\x80\xBF", kMark + kMark, u"\uFFFD\uFFFD"},                    // stray continuation bytes
      {"a\xC3", "a" + kMark, u"a\uFFFD"},                              // cut at the end
      {"\xE2\x82x", kMark + "x", u"\uFFFDx"},                          // cut inside, next byte kept
      {"\xE2\x82\xC3\xA4", kMark + "ä", u"\uFFFDä"},                   // cut by the start of a character
      {"\xC0\xAF", kMark + kMark, u"\uFFFD\uFFFD"},                    // overlong two-byte form
      {"\xE0\x80\x80", kMark + kMark + kMark, u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
      {"\xED\xA0\x80", kMark + kMark + kMark, u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xED\x9F\xBF", "\xED\x9F\xBF", u"\uD7FF"},                     // just below the surrogates
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xF4\x90\x80\x80", kMark + kMark + kMark + kMark, u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xF5\x80", kMark + kMark, u"\uFFFD\uFFFD"},
      {"0123456789abcdef\x80", "0123456789abcdef" + kMark, u"0123456789abcdef\uFFFD"},  // after a clean word
      {"ABCDEFG\xD0\x96HIJKLMNOP", "ABCDEFGЖHIJKLMNOP", u"ABCDEFGЖHIJKLMNOP"},          // across a word edge
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToValidUtf8(c.Text), c.Valid) << c.Text;
    EXPECT_EQ(IsValidUtf8(c.Text), c.Valid == c.Text) << c.Text;
    EXPECT_EQ(Utf8ToUtf16(c.Text), c.Units) << c.Text;
    EXPECT_EQ(Utf16ToUtf8(c.Units), c.Valid) << c.Text;
  }
  EXPECT_EQ(ToValidUtf8("a\xFF\xE2\x82x", U'?'), "a??x");
}

TEST(Unicode, Utf16SurrogatesPairOrAreReplaced) {
  const struct {
    std::u16string Units;
    std::string Utf8;
  } cases[] = {
      {u"\U0001F511", "🔑"},
      {{char16_t{0xD83D}}, kMark},                            // high half at the end
      {{char16_t{0xDD11}, u'x'}, kMark + "x"},                // low half alone
      {{char16_t{0xD83D}, u'x'}, kMark + "x"},                // high half before no low one
      {{char16_t{0xDD11}, char16_t{0xD83D}}, kMark + kMark},  // halves in the wrong order
      {{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDD11}}, kMark + "🔑"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.Units), c.Utf8) << c.Utf8;
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t{0xDC00}}, U'?'), "a?");
}

TEST(Unicode, Utf16BytesInEitherOrder) {
  const std::string little = "A\0\x4F\x04\x3D\xD8\x11\xDD"s;  // A, я, 🔑
  const std::string big = "\0A\x04\x4F\xD8\x3D\xDD\x11"s;
  EXPECT_EQ(Utf8ToUtf16Bytes("Aя🔑"), little);
  EXPECT_EQ(Utf8ToUtf16Bytes("Aя🔑", TByteOrder::boBigEndian), big);
  EXPECT_EQ(Utf8ToUtf16Bytes("a\xFF"), "a\0\xFD\xFF"s);
  EXPECT_EQ(Utf16BytesToUtf8(little, TByteOrder::boLittleEndian, TOddByte::obDrop), "Aя🔑");
  EXPECT_EQ(Utf16BytesToUtf8(big, TByteOrder::boBigEndian, TOddByte::obDrop), "Aя🔑");
  // A pair cut by the end of the bytes is a lone half.
  EXPECT_EQ(Utf16BytesToUtf8(little.substr(0, 6), TByteOrder::boLittleEndian, TOddByte::obDrop),
            "Aя" + kMark);
}

TEST(Unicode, LoneLastByteIsDroppedOrMarked) {
  const std::string bytes = "o\0k\0!"s;
  EXPECT_EQ(Utf16BytesToUtf8(bytes, TByteOrder::boLittleEndian, TOddByte::obDrop), "ok");
  EXPECT_EQ(Utf16BytesToUtf8(bytes, TByteOrder::boLittleEndian, TOddByte::obReplace), "ok" + kMark);
  EXPECT_EQ(Utf16BytesToUtf8("!", TByteOrder::boBigEndian, TOddByte::obReplace), kMark);
  EXPECT_EQ(Utf16BytesToUtf8("", TByteOrder::boLittleEndian, TOddByte::obReplace), "");
}

}  // namespace
}  // namespace qel
