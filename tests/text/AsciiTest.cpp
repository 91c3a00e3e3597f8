#include "text/Ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

// The neighbours of the letter ranges ("@[`{") and bytes of other scripts stay as they are: only a to z
// and A to Z have a case here.
TEST(Ascii, FoldsOnlyAsciiLetters) {
  const std::string mixed = "@AZ[`az{ 09_-Жжäé\xFF";
  EXPECT_EQ(AsciiUpper(mixed), "@AZ[`AZ{ 09_-Жжäé\xFF");
  EXPECT_EQ(AsciiLower(mixed), "@az[`az{ 09_-Жжäé\xFF");
  EXPECT_EQ(AsciiUpper(""), "");
}

TEST(Ascii, EqualityAndSearchIgnoreOnlyAsciiCase) {
  const struct {
    std::string_view A, B;
    bool Equal;
  } pairs[] = {
      {"", "", true},
      {"url1", "URL1", true},
      {"Provider", "pROVIDER", true},
      {"url1", "url10", false},
      {"@", "`", false},  // one bit apart like a letter pair, but no letters
      {"[", "{", false},
      {"ä", "Ä", false},  // other scripts keep their case
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(AsciiEqualNoCase(p.A, p.B), p.Equal) << p.A << " / " << p.B;
    EXPECT_EQ(AsciiEqualNoCase(p.B, p.A), p.Equal) << p.B << " / " << p.A;
  }
  EXPECT_TRUE(AsciiContainsNoCase("Connection REFUSED by host", "refused"));
  EXPECT_TRUE(AsciiContainsNoCase("Pwd=1", "pwd"));
  EXPECT_TRUE(AsciiContainsNoCase("anything", ""));
  EXPECT_FALSE(AsciiContainsNoCase("refuse", "refused"));
  EXPECT_FALSE(AsciiContainsNoCase("ÄB", "äb"));
}

}  // namespace
}  // namespace qel
