/*
 * Pins ScramblePassword and TScrambleKey. Outputs for the built-in key are fixed, because stored
 * passwords depend on them. Any UTF-8 text must round-trip under two keys, and damaged input must
 * give empty output. A key setting not in upper-case braced GUID form falls back to the built-in
 * key with a log line that never holds the setting.
 */
#include "store/ScramblePassword.h"

#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "codec/WideBase64.h"
#include "text/Unicode.h"

namespace qel {
namespace {

using TScramble = test::TStoreTest;

TEST(TScrambleGolden, BuiltInKeyNeverChanges) {
  // Computed once outside this program; a change here would make every stored password unreadable.
  EXPECT_EQ(TScrambleKey::Default().Text(), "{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8}");
  EXPECT_EQ(TScrambleKey::Default().KeySum(), 2330);
  // One character is one 16-bit unit, two bytes, which Base64 writes as four characters with one
  // pad.
  EXPECT_EQ(ScramblePassword("A", false), "CVo=");
  EXPECT_EQ(ScramblePassword("secret", false), "CYgJegmICXoJfQmM");
  // Six Cyrillic letters take twelve UTF-8 bytes but six 16-bit units, so the output has the same
  // sixteen characters as for secret.
  EXPECT_EQ(ScramblePassword("пароль", false), "DWANUA1UDVcNSA1Y");
  // The flag true reverses the scrambling, taking the stored form back to the text.
  EXPECT_EQ(ScramblePassword("CYgJegmICXoJfQmM", true), "secret");
  EXPECT_EQ(
      ScramblePassword("secret", false, TScrambleKey::FromSetting("{00000000-0000-0000-0000-000000000000}")),
      "CBoIDAgaCAwIDwge");
}

TEST(TScrambleRoundTrip, AnyTextComesBack) {
  const TScrambleKey other = TScrambleKey::FromSetting("{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  const std::string texts[] = {"",
                               "a",
                               "pass word with blanks",
                               "Пароль-ÄÖÜ-密码",
                               "emoji \xF0\x9F\x94\x91 outside the 16-bit plane",
                               std::string(300, 'x'),
                               std::string("\x01\x7F", 2)};
  for (const auto& text : texts) {
    for (const TScrambleKey& k : {other, TScrambleKey::Default()}) {
      const std::string scrambled = ScramblePassword(text, false, k);
      EXPECT_EQ(ScramblePassword(scrambled, true, k), text) << text;
      // The stored form is Base64 of the 16-bit variant: one code unit per code unit of the text.
      EXPECT_EQ(WideBase64Decode(scrambled).size(), Utf8ToUtf16(text).size()) << text;
      // Only non-empty texts are required to change.
      if (!text.empty()) {
        EXPECT_NE(scrambled, text);
      }
    }
  }
  // The key enters the result: the same text scrambles differently under another key.
  EXPECT_NE(ScramblePassword("secret", false, other), ScramblePassword("secret", false));
}

TEST(TScrambleRoundTrip, DamagedTextGivesNothing) {
  EXPECT_EQ(ScramblePassword("", true), "");
  EXPECT_EQ(ScramblePassword("!!not base64!!", true), "");
  EXPECT_EQ(ScramblePassword("QQ", true), "");  // bits left over
}

TEST_F(TScramble, KeySettingIsCheckedAndNeverLogged) {
  const std::string refused =
      "[ERROR] Security/ScrambleKey is not a GUID text {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in upper case; "
      "the "
      "built-in key is used";
  // Refused in turn for lower case, missing braces, a short last group, an underscore for a
  // hyphen, a non-hex digit and free text.
  const char* bad[] = {"{afc1cef2-5be0-4c78-a1ad-e1950ca103f8}", "AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8",
                       "{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F}",  "{AFC1CEF2-5BE0-4C78-A1AD_E1950CA103F8}",
                       "{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103FG}", "my secret"};
  for (const char* text : bad) {
    EXPECT_EQ(TScrambleKey::FromSetting(text).Text(), DefaultScrambleKeyText) << text;
  }
  // Each refusal writes the same fixed line, which does not echo the setting.
  EXPECT_EQ(NewLines(), std::vector<std::string>(std::size(bad), refused));
  EXPECT_EQ(NewLog().find("my secret"), std::string::npos);

  const std::string ini = FDir.File("client.ini");
  test::WriteBytes(
      ini, "[CS]\r\nURL1=http://x\r\n[Security]\r\nScrambleKey={0123ABCD-4567-89EF-0123-456789ABCDEF}\r\n");
  EXPECT_EQ(TScrambleKey::FromIniFile(ini).Text(), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  test::WriteBytes(ini, "[Security]\r\nOther=1\r\n");
  EXPECT_EQ(TScrambleKey::FromIniFile(ini).Text(), DefaultScrambleKeyText);
  EXPECT_EQ(TScrambleKey::FromIniFile(FDir.File("missing.ini")).Text(), DefaultScrambleKeyText);
  EXPECT_EQ(TScrambleKey::FromSetting("").Text(), DefaultScrambleKeyText);
  // A missing ScrambleKey entry, a missing file or an empty setting falls back without any further
  // log line.
  EXPECT_EQ(NewLines().size(), std::size(bad));
}

}  // namespace
}  // namespace qel
