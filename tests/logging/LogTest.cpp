#include "logging/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "logging/LogTail.h"
#include "support/TempDir.h"

namespace qel {
namespace {

const std::regex kStamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}> )");

class LogProcedures : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogIn("log_Test", FDir.Path() + "Logs");
    ASSERT_NE(AppLog(), nullptr);
    FStartLines = Lines().size();
  }
  void TearDown() override {
    SetLogRefreshHook({});
    SetSingleLineLog(false);
    DoneLog();
  }
  std::vector<std::string> Lines() const { return ReadAllLines(AppLog()->CurrentFileName()); }
  // The lines written since SetUp.
  std::vector<std::string> NewLines() const {
    const auto all = Lines();
    return {all.begin() + static_cast<std::ptrdiff_t>(FStartLines), all.end()};
  }
  static std::string Unstamped(const std::string& line) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, kStamp)) << line;
    return m.suffix();
  }

  test::TTempDir FDir;
  size_t FStartLines = 0;
};

TEST_F(LogProcedures, InitLogTwiceGivesOneFileWithTwoStartNotes) {
  InitLogIn("log_Test", FDir.Path() + "Logs");
  const auto files = std::distance(std::filesystem::directory_iterator(FDir.Path() + "Logs"),
                                   std::filesystem::directory_iterator());
  EXPECT_EQ(files, 1);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& l : lines) EXPECT_EQ(Unstamped(l), "[NOTE] Start Application");
  EXPECT_TRUE(std::regex_match(AppLog()->CurrentFileName(),
                               std::regex(R"(.*/Logs/log_Test_\d\d\.\d\d\.\d{4}_\d\d-\d\d-\d\d\.01\.txt)")))
      << AppLog()->CurrentFileName();
}

TEST_F(LogProcedures, WriteLogLineShapes) {
  struct Case {
    bool singleLine;
    int32_t code;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {false, 0, "INI file is loaded", "[LOG] INI file is loaded"},
      {false, 7, "untagged with code", "[LOG] untagged with code"},
      {false, 0, "", "[LOG] "},
      {false, 0, "[WRN] CS server not available", "[WRN] CS server not available"},
      {false, -1, "[WRN] tagged", "[WRN] tagged (code = -1) "},
      {true, 0, "[ERROR] load INI file", "[\"E R R O R\"] load INI file"},
      {true, 0, "an Error, an error and ERRORS",
       "[LOG] an \"E R R O R\", an \"E R R O R\" and \"E R R O R\"S"},
      {true, 0, "[ERR] [WRN] tags stay", "[ERR] [WRN] tags stay"},
      {true, 0, "two\r\nlines", "[LOG] two lines"},
      {false, 0, "error stays", "[LOG] error stays"},
  };
  for (const auto& c : cases) {
    SetSingleLineLog(c.singleLine);
    WriteLog(0, c.text, c.code);
    const auto lines = NewLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Unstamped(lines.back()), c.expected) << c.text;
  }
  SetSingleLineLog(false);
  WriteLog(0, "two\r\nlines", 0);
  const auto lines = NewLines();
  EXPECT_EQ(Unstamped(lines[lines.size() - 2]), "[LOG] two");
  EXPECT_EQ(lines.back(), "\tlines");
}

TEST_F(LogProcedures, ErrorRecordSingleLineAndMultiLine) {
  SetSingleLineLog(true);
  WriteErrorLog(std::runtime_error("boom"), "Structure list", "Load list");
  EXPECT_EQ(Unstamped(NewLines().back()),
            "[ERR]  > Module: Structure list > Action: Load list > Class: std::runtime_\"E R R O R\" > "
            "Message: boom");

  WriteErrorLog(std::make_exception_ptr(42), "GroupForm", "Start");
  EXPECT_EQ(Unstamped(NewLines().back()),
            "[ERR]  > Module: GroupForm > Action: Start > Class: unknown  > Message: internal application "
            "\"E R R O R\"");

  SetSingleLineLog(false);
  WriteErrorLog(std::make_exception_ptr(std::logic_error("bad")), "M", "A");
  const auto lines = NewLines();
  const std::vector<std::string> tail(lines.end() - 5, lines.end());
  EXPECT_EQ(Unstamped(tail[0]), "[ERR] ");
  EXPECT_EQ(tail[1], "> Module: M");
  EXPECT_EQ(tail[2], "> Action: A");
  EXPECT_EQ(tail[3], "> Class: std::logic_error");
  EXPECT_EQ(tail[4], "> Message: bad");
}

// A server's status message, fault string or node name must not be able to write a line that reads like one
// of the program's own records, whatever line break it uses and whichever way the log is set.
TEST_F(LogProcedures, OutsideTextNeverStartsALogLine) {
  const std::string forged = "01.01.2020 00:00:00.000> [GOOD] forged";
  const std::string untimed = "[WRN] VERY BIG REQUEST!!!";  // the shape of a record without time stamp
  const std::string breaks[] = {"\r\n", "\n",       "\r",           "\n\r",        "\v",
                                "\f",   "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  const std::string otherBreaks[] = {"\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  for (const bool singleLine : {true, false}) {
    SetSingleLineLog(singleLine);
    for (const auto& brk : breaks) {
      const size_t before = NewLines().size();
      WriteLog(4, "[WRN] node answered: ok" + brk + forged + brk + untimed + brk, 0);
      WriteErrorLog(std::runtime_error("Fault" + brk + forged), "M", "A");
      const auto lines = NewLines();
      const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
      const std::string where =
          (singleLine ? "single line, break " : "multi line, break ") + std::to_string(&brk - breaks);
      size_t records = 0;
      for (const auto& line : added) {
        if (std::regex_search(line, kStamp))
          ++records;
        else
          EXPECT_TRUE(line.empty() || line[0] == '\t' || line[0] == '>') << where << ": " << line;
        for (const auto& other : otherBreaks) EXPECT_EQ(line.find(other), std::string::npos) << where;
      }
      EXPECT_EQ(records, 2u) << where;
      if (singleLine) {
        ASSERT_EQ(added.size(), 2u) << where;
        const std::string blanks = brk == "\r\n" ? " " : std::string(brk == "\n\r" ? 2 : 1, ' ');
        EXPECT_EQ(Unstamped(added[0]),
                  "[WRN] node answered: ok" + blanks + forged + blanks + untimed + blanks)
            << where;
      } else {
        // The text is all there, one body line per physical line ("\n\r" is two breaks: an empty line).
        std::vector<std::string> body;
        for (const auto& line : added) {
          if (!line.empty()) body.push_back(std::regex_search(line, kStamp) ? Unstamped(line) : line);
        }
        const std::vector<std::string> expected = {"[WRN] node answered: ok",
                                                   "\t" + forged,
                                                   "\t" + untimed,
                                                   "[ERR] ",
                                                   "> Module: M",
                                                   "> Action: A",
                                                   "> Class: std::runtime_error",
                                                   "> Message: Fault",
                                                   "\t" + forged};
        EXPECT_EQ(body, expected) << where;
      }
    }
  }
}

TEST(LogText, UrlCredentialsAreMasked) {
  const std::pair<std::string, std::string> cases[] = {
      {"url = http://admin:s3cret@cs.local:8080/soap/VYLCommonWS",
       "url = http://admin:***@cs.local:8080/soap/VYLCommonWS"},
      {"HTTPS://User:Pw@Host", "HTTPS://User:***@Host"},
      {"https://ghp_token@host/x", "https://***@host/x"},
      {"http://u:p@ss:w@rd@host?q", "http://u:***@host?q"},  // an unencoded "@" in the password
      {"http://u:@host", "http://u:***@host"},
      {"a http://a:b@h1, \"ftp://c:d@h2\" b", "a http://a:***@h1, \"ftp://c:***@h2\" b"},
      {"http://host:8080/path?mail=a:b@c#x@y", "http://host:8080/path?mail=a:b@c#x@y"},
      {"http://[::1]:8080/soap", "http://[::1]:8080/soap"},
      {"mailto:a:b@c and user:pw@host", "mailto:a:b@c and user:pw@host"},
      {"http://", "http://"},
      {"://x:y@z", "://x:***@z"},
  };
  for (const bool singleLine : {false, true}) {
    SetSingleLineLog(singleLine);
    for (const auto& [text, expected] : cases) EXPECT_EQ(PrepareLogText(text), expected) << text;
  }
  SetSingleLineLog(false);
}

TEST_F(LogProcedures, NoPathWritesUrlCredentials) {
  WriteLog(0, "New Common Server is registered, url = http://admin:s3cret@cs:1/soap", 0);
  WriteLog(0, "[WRN] http://admin:s3cret@cs:1/soap", -1);
  WriteErrorLog(std::runtime_error("Could not connect to http://admin:s3cret@cs:1/soap"), "M", "A");
  WriteSQLLog(6000, "OpenQuery", "QEL Utils", "attach 'file://admin:s3cret@x'", "SQlite", "Q");
  std::string all;
  for (const auto& line : NewLines()) all += line + "\n";
  EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
  EXPECT_NE(all.find("admin:***@cs:1"), std::string::npos) << all;
}

TEST_F(LogProcedures, SqlLogThresholds) {
  SetSingleLineLog(true);
  const std::string sql = std::string(150, 'S') + "TAIL";
  const std::string record =
      "  > Big SQL query:   > Tick count: %  > SQL text: " + std::string(150, 'S') +
      "  > Type Data Base: SQlite  > Action: ExecuteQuery  > Component name: Q1  > Module: "
      "QEL Utils ";
  struct Case {
    uint32_t ms;
    bool record;
    std::string warning;
  };
  const Case cases[] = {{4999, false, ""},
                        {5000, true, ""},
                        {7000, true, ""},
                        {7001, true, "[WRN] BIG REQUEST!!!"},
                        {15000, true, "[WRN] BIG REQUEST!!!"},
                        {15001, true, "[WRN] VERY BIG REQUEST!!!"}};
  for (const auto& c : cases) {
    const size_t before = NewLines().size();
    WriteSQLLog(c.ms, "ExecuteQuery", "QEL Utils", sql, "SQlite", "Q1");
    const auto lines = NewLines();
    std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    ASSERT_EQ(added.size(), (c.record ? 1u : 0u) + (c.warning.empty() ? 0u : 1u)) << c.ms;
    if (c.record) {
      std::string expected = record;
      expected.replace(expected.find('%'), 1, std::to_string(c.ms));
      EXPECT_EQ(Unstamped(added[0]), expected) << c.ms;
    }
    if (!c.warning.empty()) {
      EXPECT_EQ(added.back(), c.warning) << c.ms;  // no time stamp
    }
  }
}

TEST_F(LogProcedures, RefreshHookRunsOnEveryWriteLogAndErrorRecord) {
  int refreshes = 0;
  SetLogRefreshHook([&] { ++refreshes; });
  WriteLog(0, "shown", 0);
  WriteLog(9, "filtered by level", 0);
  WriteErrorLog(std::runtime_error("x"), "M", "A");
  WriteSQLLog(20000, "OpenQuery", "QEL Utils", "select", "SQlite", "Q");
  EXPECT_EQ(refreshes, 3);
  DoneLog();
  WriteLog(0, "no log", 0);
  WriteErrorLog(std::runtime_error("x"), "M", "A");
  EXPECT_EQ(refreshes, 3);
  EXPECT_EQ(AppLog(), nullptr);
}

TEST(LogNames, MakeValidFileName) {
  EXPECT_EQ(MakeValidFileName("log_Client_11.12.2015 16:29:00.txt"), "log_Client_11.12.2015_16-29-00.txt");
  EXPECT_EQ(MakeValidFileName(R"(a\b/c*d?e<f>g|h"i j)"), "a-b-c-d-e-f-g-h-i_j");
}

}  // namespace
}  // namespace qel
