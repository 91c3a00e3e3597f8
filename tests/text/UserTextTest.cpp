#include "text/UserText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace qel {
namespace {

// A stand-in catalogue: two patterns with their own word order, everything else untranslated (as Qt gives
// the source back when it has no entry).
std::string Catalogue(const char* context, const char* pattern) {
  if (std::strcmp(context, kUserTextContext) != 0) return pattern;
  if (std::strcmp(pattern, "%1, row %2: %3") == 0) return "строка %2 (%1): %3";
  if (std::strcmp(pattern, "is not a valid integer value") == 0) return "не целое число";
  return pattern;
}

class UserTextTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTextTranslator(nullptr); }
};

TEST_F(UserTextTest, EnglishFillsPlaceholdersOnceWhateverTheTranslator) {
  const TUserText text("%1, row %2: %3", std::string("INFO"), 7, TUserText("is not a valid integer value"));
  EXPECT_EQ(text.English(), "INFO, row 7: is not a valid integer value");
  EXPECT_EQ(text.Shown(), text.English());  // no translator: the window shows English
  SetTextTranslator(&Catalogue);
  EXPECT_EQ(text.English(), "INFO, row 7: is not a valid integer value");
  EXPECT_EQ(text.Shown(), "строка 7 (INFO): не целое число");
}

TEST_F(UserTextTest, ArgumentsAndPlainTextsAreNeverTakenForPatterns) {
  SetTextTranslator(&Catalogue);
  struct {
    TUserText Text;
    std::string Expected;
  } cases[] = {
      // A value the user typed that looks like a placeholder or a catalogue entry stays as typed.
      {TUserText("%1, row %2: %3", "%2%1", "%3", "is not a valid integer value"),
       "строка %3 (%2%1): is not a valid integer value"},
      {TUserText::Plain("is not a valid integer value"), "is not a valid integer value"},
      // A placeholder without its argument stays; "%" before anything but 1-9 is text.
      {TUserText("%1 of %2 at 100%", "A"), "A of %2 at 100%"},
      {TUserText("%%1 %0", "x"), "%x %0"},
      {TUserText(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Text.Shown(), c.Expected) << c.Text.Pattern();
}

TEST_F(UserTextTest, AnExceptionCarriesItsTextAndKeepsItsKindAndEnglishMessage) {
  SetTextTranslator(&Catalogue);
  try {
    ThrowShown<std::invalid_argument>("%1, row %2: %3", "VERSIONS", 2,
                                      TUserText("is not a valid integer value"));
    FAIL() << "nothing thrown";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "VERSIONS, row 2: is not a valid integer value");
    EXPECT_EQ(UserTextOf(e).Shown(), "строка 2 (VERSIONS): не целое число");
    EXPECT_EQ(UserTextOf(std::current_exception()).Shown(), "строка 2 (VERSIONS): не целое число");
  }
  // An exception without a text shows its what(); one that is no std::exception a fixed text.
  EXPECT_EQ(UserTextOf(std::make_exception_ptr(std::runtime_error("is not a valid integer value"))).Shown(),
            "is not a valid integer value");
  EXPECT_EQ(UserTextOf(std::make_exception_ptr(42)).Shown(), "internal application error");
  EXPECT_TRUE(UserTextOf(std::exception_ptr()).Empty());
}

}  // namespace
}  // namespace qel
