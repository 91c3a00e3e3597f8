#include "logging/LogTail.h"

#include <gtest/gtest.h>

#include <random>

#include "logging/Log.h"
#include "support/TempDir.h"
#include "text/Unicode.h"

namespace qel {
namespace {

std::vector<std::string> LastOf(const std::vector<std::string>& all, size_t count) {
  return {all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
}

TEST(LogTail, SmallFilesAreShownWhole) {
  test::TTempDir dir;
  const std::string path = dir.File("t.01.txt");
  test::WriteBytes(path, "\xFF\xFE" + Utf8ToUtf16Bytes("one\r\ntwo\nthree\rfour\r\n\r\nsix"));
  const std::vector<std::string> expected = {"one", "two", "three", "four", "", "six"};
  EXPECT_EQ(ReadAllLines(path), expected);
  EXPECT_EQ(ReadLastLines(path, 101), expected);
  EXPECT_EQ(ReadLastLines(path, 2), (std::vector<std::string>{"", "six"}));
  test::WriteBytes(path, "\xFF\xFE");
  EXPECT_TRUE(ReadLastLines(path, 101).empty());
  EXPECT_THROW(ReadLastLines(dir.File("absent.txt"), 101), std::runtime_error);
}

// Files far larger than one read chunk, with mixed breaks, long lines and characters outside ASCII: the
// tail must be exactly the end of the whole-file reading.
TEST(LogTail, AgreesWithWholeFileReading) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"a", "Журнал", "€", "𝄞", "x"};
  const std::string breaks[] = {"\r\n", "\n", "\r", "\r\n"};
  for (int round = 0; round < 6; ++round) {
    std::string text;
    const int lines = 50 + static_cast<int>(rng() % 4000);
    for (int i = 0; i < lines; ++i) {
      const size_t len = (rng() % 50 == 0) ? 70000 : rng() % 120;  // some lines longer than a chunk
      for (size_t k = 0; k < len; ++k) text += pieces[rng() % 5];
      text += breaks[rng() % 4];
    }
    if (round % 2 == 1) text += "no final break";
    test::TTempDir dir;
    const std::string path16 = dir.File("u16.txt");
    const std::string path8 = dir.File("u8.txt");
    test::WriteBytes(path16, "\xFF\xFE" + Utf8ToUtf16Bytes(text));
    test::WriteBytes(path8, "\xEF\xBB\xBF" + text);
    const auto all = ReadAllLines(path16);
    EXPECT_EQ(ReadAllLines(path8), all);
    for (size_t count : {size_t{1}, size_t{101}, size_t{5000}}) {
      EXPECT_EQ(ReadLastLines(path16, count), LastOf(all, count)) << "round " << round << " count " << count;
      EXPECT_EQ(ReadLastLines(path8, count), LastOf(all, count)) << "round " << round << " count " << count;
    }
  }
}

TEST(LogTail, ViewerTextFromTheSharedLog) {
  EXPECT_EQ(LoadLogTail(), std::nullopt);
  test::TTempDir dir;
  InitLogIn("log_Tail", dir.Path());
  EXPECT_EQ(LogTailPath(AppLog()->FileName()), AppLog()->CurrentFileName());
  for (int i = 0; i < 150; ++i) WriteLog(3, "line " + std::to_string(i), 0);
  const auto text = LoadLogTail();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->substr(text->size() - 16), "[LOG] line 149\r\n");
  size_t breaks = 0;
  for (size_t p = 0; (p = text->find("\r\n", p)) != std::string::npos; p += 2) ++breaks;
  EXPECT_EQ(breaks, 101u);
  EXPECT_NE(text->find("[LOG] line 49\r\n"), std::string::npos);
  EXPECT_EQ(text->find("[LOG] line 48\r\n"), std::string::npos);
  DoneLog();
}

}  // namespace
}  // namespace qel
