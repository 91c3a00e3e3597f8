// Environment labels and protection of Common Servers in the client INI file.
#include <gtest/gtest.h>

#include "protocol/CommonServerRegistry.h"
#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"
#include "protocol/ServerLabels.h"
#include "support/TempDir.h"

namespace qel {
namespace {

constexpr const char* kProd = "https://prod:443/soap/VYLCommonWS";
constexpr const char* kTest = "http://test:8090/soap/VYLCommonWS";

struct TLabelCase {
  std::string Value;
  std::string Label;
  std::string Colour;
};

TEST(ServerLabelValue, MalformedValuesKeepWhatCanBeKept) {
  const std::string a23(23, 'A');
  std::string zhe30;
  for (int i = 0; i < 30; ++i) zhe30 += "\xD0\x96";  // Ж, two bytes each
  const TLabelCase cases[] = {
      {"PROD,#C00000", "PROD", "#C00000"},
      {"PROD,#c0a0ff", "PROD", "#C0A0FF"},
      {" PROD , #C00000 ", "PROD", "#C00000"},
      {"PROD", "PROD", ""},
      {"PROD,", "PROD", ""},
      {",#00A000", "", "#00A000"},
      {"", "", ""},
      {"PROD,red", "PROD", ""},
      {"PROD,#C0000", "PROD", ""},
      {"PROD,#C00000FF", "PROD", ""},
      {"PROD,#GG0000", "PROD", ""},
      {"PROD,C00000", "PROD", ""},
      // The last comma separates: a label may hold commas of its own.
      {"EU, PROD,#00A000", "EU, PROD", "#00A000"},
      {"PROD,#C00000,#00A000", "PROD,#C00000", "#00A000"},
      // Control characters separate words; runs of blanks become one.
      {"PR\tOD\r\n  EU,#C00000", "PR OD EU", "#C00000"},
      {"\x1B[31mPROD", "[31mPROD", ""},
      // A right-to-left override would make "DORP" read as "PROD".
      {"\xE2\x80\xAE"
       "DORP",
       "DORP", ""},
      {"PR\xFFOD", "PR\xEF\xBF\xBDOD", ""},
      {std::string(100, 'A') + ",#C00000", std::string(MaxServerLabelChars, 'A'), "#C00000"},
      {zhe30, zhe30.substr(0, 2 * MaxServerLabelChars), ""},
      // Cut after the 24th character, which takes two UTF-16 units.
      {a23 + "\xF0\x9F\x98\x80"
             "X",
       a23 + "\xF0\x9F\x98\x80", ""},
      {a23 + " X", a23, ""},
  };
  for (const auto& c : cases) {
    const TServerLabelSettings parsed = ParseServerLabel(c.Value);
    EXPECT_EQ(parsed.Label, c.Label) << c.Value;
    EXPECT_EQ(parsed.Colour, c.Colour) << c.Value;
    EXPECT_FALSE(parsed.Protected);
  }
}

TEST(ServerLabelValue, FormatReadsBackAndProtectionErrsOnTheSafeSide) {
  for (const TServerLabelSettings& s :
       {TServerLabelSettings{"PROD", "#C00000", false}, TServerLabelSettings{"EU, PROD", "", false},
        TServerLabelSettings{"", "#00A000", false}}) {
    EXPECT_EQ(ParseServerLabel(FormatServerLabel(s)), s) << FormatServerLabel(s);
  }
  EXPECT_EQ(FormatServerLabel({"  ", "blue", true}), "");
  EXPECT_EQ(FormatServerLabel({"a\nb", "#abcdef", false}), "a b,#ABCDEF");

  const std::pair<const char*, bool> flags[] = {{"", false},    {"  ", false}, {"0", false},   {" 0 ", false},
                                                {"0x0", false}, {"1", true},   {"2", true},    {"-1", true},
                                                {"yes", true},  {"no", true},  {"true", true}, {"0 0", true}};
  for (const auto& [value, protectedFlag] : flags)
    EXPECT_EQ(ParseProtectedFlag(value), protectedFlag) << value;
}

class ServerLabelsIni : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(Path(), std::string("[CS]\nurl1=") + kTest + "\nurl2=" + kProd + "\n");
    FClient.SetIniPath(Path());
    FClient.SetCSURLs({kTest, kProd});
  }
  std::string Path() const { return FDir.File("client.ini"); }
  std::string Ini() const { return test::ReadBytes(Path()); }

  test::TTempDir FDir;
  TQEL8Client FClient;
};

TEST_F(ServerLabelsIni, WrittenUnderTheServersKeyAndReadBackByUrl) {
  ASSERT_TRUE(WriteServerLabel(FClient, kProd, {"PROD", "#c00000", true}));
  {
    const TIniFile ini(Path());
    EXPECT_EQ(ini.ReadSection(IniSectionCSLabels), std::vector<std::string>{"url2"});
    EXPECT_EQ(ini.ReadString(IniSectionCSLabels, "url2", ""), "PROD,#C00000");
    EXPECT_EQ(ini.ReadSection(IniSectionCSProtect), std::vector<std::string>{"url2"});
    EXPECT_EQ(ini.ReadString(IniSectionCSProtect, "url2", ""), "1");
  }
  EXPECT_EQ(ReadServerLabel(FClient, kProd), (TServerLabelSettings{"PROD", "#C00000", true}));
  EXPECT_EQ(ReadServerLabel(FClient, kTest), TServerLabelSettings{});

  ASSERT_TRUE(WriteServerLabel(FClient, kTest, {"TEST", "", false}));
  EXPECT_EQ(ReadServerLabel(FClient, kTest), (TServerLabelSettings{"TEST", "", false}));

  // Clearing removes the keys instead of leaving empty values behind.
  ASSERT_TRUE(WriteServerLabel(FClient, kProd, {}));
  ASSERT_TRUE(WriteServerLabel(FClient, kTest, {}));
  const TIniFile ini(Path());
  EXPECT_TRUE(ini.ReadSection(IniSectionCSLabels).empty());
  EXPECT_TRUE(ini.ReadSection(IniSectionCSProtect).empty());
  EXPECT_EQ(ini.ReadSection(IniSectionCS), (std::vector<std::string>{"url1", "url2"}));
  EXPECT_EQ(ReadServerLabel(FClient, kProd), TServerLabelSettings{});

  // A URL that is not registered (or only differs in case) is refused and nothing is written.
  const std::string before = Ini();
  EXPECT_FALSE(WriteServerLabel(FClient, "https://PROD:443/soap/VYLCommonWS", {"PROD", "#C00000", true}));
  EXPECT_FALSE(WriteServerLabel(FClient, "", {"PROD", "#C00000", true}));
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(ReadServerLabel(FClient, "https://PROD:443/soap/VYLCommonWS"), TServerLabelSettings{});
}

TEST_F(ServerLabelsIni, HandWrittenSectionsAndDuplicateKeys) {
  // Section and key names in any case; a URL under two keys is protected when either key says so.
  test::WriteBytes(Path(), std::string("[CS]\nurl1=") + kProd + "\nurl2=" + kTest + "\nurl3=" + kProd +
                               "\n[cs_labels]\nURL1=PROD,#zz0000\nurl2=" + std::string(300, 'T') +
                               "\n[Cs_Protect]\nurl1=0\nUrl3=yes\nurl2=0\n");
  EXPECT_EQ(ReadServerLabel(FClient, kProd), (TServerLabelSettings{"PROD", "", true}));
  EXPECT_EQ(ReadServerLabel(FClient, kTest), (TServerLabelSettings{std::string(24, 'T'), "", false}));

  // A write reaches every key of the URL, so the two keys never disagree afterwards.
  ASSERT_TRUE(WriteServerLabel(FClient, kProd, {"LIVE", "#00A000", false}));
  const TIniFile ini(Path());
  for (const char* key : {"url1", "url3"}) {
    EXPECT_EQ(ini.ReadString(IniSectionCSLabels, key, "?"), "LIVE,#00A000") << key;
    EXPECT_EQ(ini.ReadString(IniSectionCSProtect, key, "?"), "?") << key;
  }
  EXPECT_EQ(ini.ReadString(IniSectionCSProtect, "url2", "?"), "0");
}

TEST_F(ServerLabelsIni, RemovedWithTheServerAndNeverInheritedByTheNextOne) {
  ASSERT_TRUE(WriteServerLabel(FClient, kProd, {"PROD", "#C00000", true}));
  ASSERT_TRUE(WriteServerLabel(FClient, kTest, {"TEST", "#00A000", false}));
  ASSERT_TRUE(RemoveCommonServer(FClient, kProd));
  const TIniFile ini(Path());
  EXPECT_EQ(ini.ReadString(IniSectionCSLabels, "url2", "?"), "?");
  EXPECT_EQ(ini.ReadString(IniSectionCSProtect, "url2", "?"), "?");
  EXPECT_EQ(ReadServerLabel(FClient, kTest), (TServerLabelSettings{"TEST", "#00A000", false}));

  // url2 is free again; a label someone left there by hand must not mark the next server PROD.
  TIniFile(Path()).WriteString(IniSectionCSLabels, "url2", "PROD,#C00000");
  const std::string next = "http://next:8090/soap/VYLCommonWS";
  ASSERT_EQ(AddCommonServer(FClient, next), TRegisterResult::rrAdded);
  EXPECT_EQ(TIniFile(Path()).ReadString(IniSectionCS, "url2", ""), next);
  EXPECT_EQ(ReadServerLabel(FClient, next), TServerLabelSettings{});
}

TEST_F(ServerLabelsIni, MissingFileReadsAsUnlabelled) {
  FClient.SetIniPath(FDir.File("missing/client.ini"));
  EXPECT_EQ(ReadServerLabel(FClient, kProd), TServerLabelSettings{});
  EXPECT_FALSE(WriteServerLabel(FClient, kProd, {"PROD", "#C00000", true}));
}

}  // namespace
}  // namespace qel
