/*
 * Checks IsGUIDString against a table of texts, each with two expected results: whether it passes
 * with any letter case, and whether it passes when upper case is required. Only the braced
 * 8-4-4-4-12 hexadecimal form is accepted. Blanks around it, missing or round brackets, a shifted
 * dash, an underscore, a letter beyond F, one digit too few or too many, an embedded zero byte and
 * the empty text all fail both checks. A single lower-case hex letter fails only the upper-case
 * check.
 */
#include "text/GuidText.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

using namespace std::string_literals;

TEST(GuidText, FormAndLetterCase) {
  const struct {
    std::string Text;
    bool Any, Upper;
  } cases[] = {
      {"{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8}", true, true},
      {"{afc1cef2-5be0-4c78-a1ad-e1950ca103f8}", true, false},
      {"{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103f8}", true, false},
      {"{00000000-0000-0000-0000-000000000000}", true, true},
      {"AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8", false, false},   // no braces
      {"{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8", false, false},  // one brace
      {"(AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8)", false, false},
      {" {AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8}", false, false},  // blank before
      {"{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8} ", false, false},  // blank after
      {"{AFC1CEF25-BE0-4C78-A1AD-E1950CA103F8}", false, false},   // dash one place late
      {"{AFC1CEF2-5BE0-4C78-A1AD_E1950CA103F8}", false, false},
      {"{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103G8}", false, false},  // G is no digit
      {"{afc1cef2-5be0-4c78-a1ad-e1950ca103g8}", false, false},
      {"{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F}", false, false},  // a digit short
      {"{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F80}", false, false},
      {"{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103\0"
       "8}"s,
       false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    // With no case argument, either letter case is accepted; gcUpper also rejects any lower-case
    // hex letter, so the mixed-case text passes the first check and fails the second.
    EXPECT_EQ(IsGUIDString(c.Text), c.Any) << c.Text;
    EXPECT_EQ(IsGUIDString(c.Text, TGuidCase::gcUpper), c.Upper) << c.Text;
  }
}

}  // namespace
}  // namespace qel
