/*
 * Tests how the client reads its INI settings and how the INI file class parses and writes keys.
 * The ClientInit fixture opens a fresh log in a temporary folder for each test. It writes a
 * client.ini with the given text and reads the log back without time stamps, so each test can
 * check both the parsed settings and the lines Init logged. The tests cover URL lists, integer
 * forms, defaults, the bounds on ParallelReads and MaxAnswerMB, creating a GUID for a missing
 * file, and the fallback for an unknown compression. The last test calls TIniFile directly, both
 * for integer parsing and for keeping key order.
 */
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"
#include "support/TempDir.h"
#include "text/GuidText.h"

namespace qel {
namespace {

class ClientInit : public ::testing::Test {
 protected:
  // The log goes to a Logs folder under the test's own temporary folder. TearDown closes it before
  // the fixture, and with it FDir, is destroyed.
  void SetUp() override { InitLogIn("log_Client", FDir.Path() + "Logs"); }
  void TearDown() override { DoneLog(); }
  std::string Ini(const std::string& contents) {
    // Always the same file name, so each call replaces the previous contents.
    test::WriteBytes(FDir.File("client.ini"), contents);
    return FDir.File("client.ini");
  }
  // Log lines without their time stamps.
  std::vector<std::string> LogBodies() const {
    std::vector<std::string> out;
    // The first 25 characters are dropped as the time stamp; lines of 25 characters or fewer are
    // kept whole.
    for (const auto& l : ReadAllLines(AppLog()->CurrentFileName()))
      out.push_back(l.size() > 25 ? l.substr(25) : l);
    return out;
  }
  test::TTempDir FDir;
};

TEST_F(ClientInit, ReadsUrlsTimeoutsAndCompression) {
  // url2 is empty and is left out of the list. 0x1000 gives 4096 and $10 gives 16, while "fast" is
  // not a number, so SendTimeout keeps its default.
  const std::string path =
      Ini("[cs]\nurl1=http://a:80/soap/VYLCommonWS\nurl2=\nurl3=https://b:443/soap/VYLCommonWS\n"
          "[Connection]\nConnectTimeout=0x1000\nReceiveTimeout=$10\nSendTimeout=fast\n"
          "[CS_CONNECTION]\nCompression=C_BASE64_ZLIB\n[Cl_TYPE]\ni_Guid={45F39049-11CF-4448-8498-"
          "EEA2375F6BF5}\n");
  // Kept to show that Init writes nothing back when a GUID is already present.
  const std::string before = test::ReadBytes(path);
  TQEL8Client client;
  EXPECT_EQ(client.Init(path), 0);
  EXPECT_EQ(client.CSURLs(), (TArrayOfURL{"http://a:80/soap/VYLCommonWS", "https://b:443/soap/VYLCommonWS"}));
  EXPECT_EQ(client.ConnectTimeout(), 4096);
  EXPECT_EQ(client.ReceiveTimeout(), 16);
  EXPECT_EQ(client.SendTimeout(), DefaultTimeoutMs);
  EXPECT_EQ(client.Compression(), c_Base64_ZLib);
  EXPECT_EQ(client.IGUID(), "{45F39049-11CF-4448-8498-EEA2375F6BF5}");
  EXPECT_EQ(client.IniPath(), path);
  EXPECT_EQ(test::ReadBytes(path), before);  // nothing to write when the GUID is there
  const auto log = LogBodies();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "[NOTE] Start Application");  // Init starts the log again: a second start note
  EXPECT_EQ(log.back(), "[LOG] INI file is loaded");
}

TEST_F(ClientInit, MissingFileGetsAGuidThatTheNextRunReuses) {
  const std::string path = FDir.File("new.ini");
  TQEL8Client first;
  // 1 reports that the file could not be loaded, yet the defaults are set and a new GUID is
  // written to the file.
  EXPECT_EQ(first.Init(path), 1);
  EXPECT_TRUE(first.CSURLs().empty());
  EXPECT_EQ(first.ConnectTimeout(), DefaultTimeoutMs);
  EXPECT_EQ(first.ReceiveTimeout(), DefaultTimeoutMs);
  EXPECT_EQ(first.Compression(), c_Base64);
  EXPECT_EQ(first.ParallelReads(), DefaultParallelReads);
  // An uppercase, braced, version-4 GUID: the third group starts with 4 and the fourth group with
  // 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(
      first.IGUID(),
      std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
      << first.IGUID();
  // The created file holds only i_Guid in Cl_TYPE.
  EXPECT_EQ(TIniFile(path).ReadSection("Cl_TYPE"), std::vector<std::string>{"i_Guid"});
  EXPECT_EQ(LogBodies().back(), "[ERROR] load INI file");

  TQEL8Client second;
  second.Init(path);
  // The second client reads back the GUID the first one wrote.
  EXPECT_EQ(second.IGUID(), first.IGUID());
}

TEST_F(ClientInit, ParallelReadsStayWithinOneAndFifteen) {
  // 0 and -3 rise to 1, 99 drops to 15, and text that is not a number gives 4.
  const std::pair<const char*, int32_t> cases[] = {{"1", 1},  {"6", 6},   {"0", 1},
                                                   {"-3", 1}, {"99", 15}, {"many", 4}};
  for (const auto& [text, expected] : cases) {
    TQEL8Client client;
    client.Init(Ini(std::string("[CONNECTION]\nParallelReads=") + text + "\n"));
    EXPECT_EQ(client.ParallelReads(), expected) << text;
  }
}

TEST_F(ClientInit, MaxAnswerMBStaysWithinOneAndFourGigabytes) {
  // nullptr stands for a missing key. The missing key and the non-number "big" both give 256, 0x10
  // is read as hex, and values are held within 1 to 4096.
  const std::pair<const char*, int32_t> cases[] = {{nullptr, 256},  {"16", 16},  {"0x10", 16},
                                                   {"0", 1},        {"-3", 1},   {"4096", 4096},
                                                   {"99999", 4096}, {"big", 256}};
  for (const auto& [text, expected] : cases) {
    TQEL8Client client;
    client.Init(Ini(text == nullptr ? std::string("[CONNECTION]\n")
                                    : std::string("[CONNECTION]\nMaxAnswerMB=") + text + "\n"));
    EXPECT_EQ(client.MaxAnswerMB(), expected) << (text == nullptr ? "missing" : text);
  }
}

TEST_F(ClientInit, UnknownCompressionFallsBackWithWarning) {
  TQEL8Client client;
  // An unknown name falls back to c_Base64 and logs the warning looked for below.
  client.Init(Ini("[CS_CONNECTION]\nCompression=c_Base64_Brotli\n"));
  EXPECT_EQ(client.Compression(), c_Base64);
  const auto log = LogBodies();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "[WARNING] unknown Compression \"c_Base64_Brotli\" in INI file, c_Base64 is used"),
            log.end());
}

TEST_F(ClientInit, UnwritableGuidRaisesAfterSettingsAreRead) {
  // The folder does not exist, so the GUID cannot be written.
  const std::string path = FDir.File("no-such-folder/client.ini");
  TQEL8Client client;
  try {
    client.Init(path);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  // The settings were read (defaults, as the file is missing) and a GUID made before the exception
  // was raised.
  EXPECT_EQ(client.ConnectTimeout(), DefaultTimeoutMs);
  EXPECT_TRUE(IsGUIDString(client.IGUID()));
  // The lock is released on the way out: another thread gets through (a lock left held would hang here).
  EXPECT_EQ(std::async(std::launch::async, [&client] { return client.SendTimeout(); }).get(),
            DefaultTimeoutMs);
}

TEST(IniFile, IntegersKeyOrderAndSingleKeyWrites) {
  struct Case {
    std::string text;
    bool ok;
    int32_t value;
  };
  // $FFFFFFFF gives -1, its 32 bits read as signed. 2147483648, one past INT32_MAX, is rejected,
  // as are a unit suffix, an empty string and a prefix with no digits. Surrounding spaces are
  // allowed.
  const Case cases[] = {{"300000", true, 300000}, {"0x1000", true, 4096}, {"$ff", true, 255},
                        {"0XFF", true, 255},      {"-12", true, -12},     {"$FFFFFFFF", true, -1},
                        {"2147483648", false, 0}, {"12ms", false, 0},     {"", false, 0},
                        {"0x", false, 0},         {"$", false, 0},        {" 42 ", true, 42}};
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TIniFile::ParseInteger(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }

  test::TTempDir dir;
  const std::string path = dir.File("order.ini");
  // Section and key names are matched in any letter case. ReadSection keeps the file's order and
  // spelling, a written key goes to the end of its section, and the comment line survives the
  // writes.
  test::WriteBytes(path, "; admin notes\n[CS]\nurl9=z\nurl1=a\nURL5=m\n[Color]\nMaster=123\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadSection("cs"), (std::vector<std::string>{"url9", "url1", "URL5"}));
  EXPECT_EQ(ini.ReadString("CS", "url5", ""), "m");
  ini.WriteString("CS", "url2", "b");
  ini.DeleteKey("cs", "URL1");
  TIniFile reread(path);
  EXPECT_EQ(reread.ReadSection("CS"), (std::vector<std::string>{"url9", "URL5", "url2"}));
  EXPECT_EQ(reread.ReadInteger("color", "master", 0), 123);
  EXPECT_NE(test::ReadBytes(path).find("; admin notes"), std::string::npos);
}

}  // namespace
}  // namespace qel
