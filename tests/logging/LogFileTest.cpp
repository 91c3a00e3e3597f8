/*
 * Tests the log file writer TLogFile. It covers how the current file is named under the numbered,
 * daily and rename-on-overflow schemes, and how content is stored as UTF-16 with one byte-order
 * mark and CRLF line ends. It also covers level filtering, time stamps and errors. The rotation
 * tests build the folder first with MakeSeriesFile and then let the constructor or a write rotate
 * it. In the concurrency tests, several processes append to one file and two instances share one
 * series. From the tests, the size limit argument is in KiB and the argument after it is the
 * highest level that is written.
 */
#include "logging/LogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include "logging/LogTail.h"
#include "support/TempDir.h"
#include "text/Unicode.h"

namespace qel {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

// The UTF-16 little-endian byte-order mark, which every log file is expected to start with.
const std::string kBom = "\xFF\xFE";

std::string Utf16(const std::string& s) {
  return Utf8ToUtf16Bytes(s);
}

// A file of the numbered series that already holds `size` bytes after its mark, tagged by its first line.
void MakeSeriesFile(const std::string& path, const std::string& tag, size_t size = 0) {
  // The tag line is UTF-16, but the padding is single 'x' bytes that only make the file big
  // enough. For "current" with a size of 2048: 2 mark bytes plus 18 for "current\r\n" give 20
  // bytes, then 2028 bytes of 'x' follow.
  std::string bytes = kBom + Utf16(tag + "\r\n");
  if (bytes.size() < size) bytes.resize(size, 'x');
  WriteBytes(path, bytes);
}

std::string FirstLine(const std::string& path) {
  const auto lines = ReadAllLines(path);
  // Gives an empty string for a file with no lines, so a comparison fails instead of the test
  // crashing.
  return lines.empty() ? std::string() : lines.front();
}

TEST(LogFileNames, CurrentFileFollowsSchemeAndName) {
  TTempDir dir;
  // Today's local date, in the form daily names are expected to carry.
  char day[16];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  struct Case {
    std::string name;
    int32_t scheme;
    std::string expected;
  };
  const Case cases[] = {
      {"log.txt", ltNumbered, "log.01.txt"},
      {"name", ltNumbered, "name.01"},
      {"a.txt.b.txt", ltNumbered, "a.01.txt"},  // base cut at the first ".txt"
      {"name", ltDaily, std::string("name.") + day},
      {"log.txt", ltDaily, std::string("log.") + day + ".txt"},
      {"plain.txt", ltRenameOnOverflow, "plain.txt"},
  };
  for (const auto& c : cases) {
    // The same folder serves every case; each file name is different, so the objects do not affect
    // each other.
    TLogFile log(dir.File(c.name), 10, 4, c.scheme, 10, false);
    EXPECT_EQ(log.CurrentFileName(), dir.File(c.expected)) << c.name << " scheme " << c.scheme;
  }
}

TEST(LogFileNames, LoginNamePartOnlyWhenAsked) {
  TTempDir dir;
  TLogFile plain(dir.File("p.txt"), 10, 4, ltNumbered, 10, false);
  EXPECT_EQ(plain.CurrentFileName(), dir.File("p.01.txt"));
  TLogFile withUser(dir.File("u.txt"), 10, 4, ltNumbered, 10, true);
  // The login name depends on who runs the test, so the pattern only asks for non-empty text in
  // brackets between the base and the number.
  EXPECT_TRUE(std::regex_match(withUser.CurrentFileName(), std::regex(".*/u\\.\\[[^\\]]+\\]\\.01\\.txt")))
      << withUser.CurrentFileName();
}

TEST(LogFileContent, Utf16WithSingleByteOrderMarkAndCrLf) {
  TTempDir dir;
  const std::string path = dir.File("log.01.txt");
  {
    TLogFile log(dir.File("log.txt"), 10240, 4, ltNumbered, 10, false);
    // Opening a new file writes only the mark.
    EXPECT_EQ(ReadBytes(path), kBom);
    // Without a stamp, the returned text is the line as given plus CRLF.
    EXPECT_EQ(log.WriteStringInfo(0, "Привет", false), "Привет\r\n");
  }
  {
    // A second object on the existing file appends to it and must not write a second mark.
    TLogFile again(dir.File("log.txt"), 10240, 4, ltNumbered, 10, false);
    again.WriteStringInfo(0, "second", false);
    const std::string content = again.GetLog();
    EXPECT_EQ(content,
              "\xEF\xBB\xBF"
              "Привет\r\nsecond\r\n");  // the mark comes back as U+FEFF
  }
  // On disk there is one mark, and both lines are in UTF-16 with CRLF.
  EXPECT_EQ(ReadBytes(path), kBom + Utf16("Привет\r\nsecond\r\n"));
}

TEST(LogFileContent, LevelFilterAndTimeStamp) {
  TTempDir dir;
  TLogFile log(dir.File("log.txt"), 10240, 4, ltNumbered, 10, false);
  // Levels -1, 0 and 4 are written; 5 is above the 4 given to the constructor and is dropped.
  for (int level : {-1, 0, 4, 5}) log.WriteStringInfo(level, "level " + std::to_string(level), false);
  // A dropped line comes back exactly as given, with no stamp and no CRLF, even when a stamp was
  // asked for.
  EXPECT_EQ(log.WriteStringInfo(5, "filtered", true), "filtered");
  const std::string stamped = log.WriteStringInfo(3, "INI file is loaded", true);
  EXPECT_TRUE(std::regex_match(
      stamped, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}> INI file is loaded\r\n)")))
      << stamped;
  const auto lines = ReadAllLines(log.CurrentFileName());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "level -1");
  EXPECT_EQ(lines[1], "level 0");
  EXPECT_EQ(lines[2], "level 4");
  // The stamped text that is returned is the same as the line in the file, plus its CRLF.
  EXPECT_EQ(lines[3] + "\r\n", stamped);
}

TEST(LogFileErrors, UnopenableFileDropsLinesAndWriteFailureRaises) {
  TTempDir dir;
  // The folder does not exist, so the file cannot open and writes are dropped without an error.
  TLogFile nowhere(dir.File("missing-folder/log.txt"), 10, 4, ltNumbered, 10, false);
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_NO_THROW(nowhere.WriteStringInfo(0, "dropped", true));

  // /dev/full opens but refuses every byte.
  TLogFile full("/dev/full", 10240, 4, ltRenameOnOverflow, 1, false);
  ASSERT_TRUE(full.IsOpen());
  try {
    full.WriteStringInfo(0, "line", false);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    // The exact error text, including the quoted path, is part of what is checked.
    EXPECT_STREQ(e.what(), "Error Write To File \"/dev/full\"");
  }
}

TEST(LogFileRotation, NumberedSeriesFullAtStartShiftsByOne) {
  // A count of 12 also checks two-digit names such as log.12.txt.
  for (int32_t count : {1, 3, 12}) {
    TTempDir dir;
    auto numbered = [&](int k) {
      return dir.File(std::string("log.") + (k < 10 ? "0" : "") + std::to_string(k) + ".txt");
    };
    for (int k = 1; k <= count; ++k)
      MakeSeriesFile(numbered(k), "file " + std::to_string(k), k == 1 ? 2048 : 0);
    // log.01 already holds 2048 bytes, which reaches the 2 KiB limit, so the constructor rotates
    // at once. Each file k moves to k+1, the file at the count is dropped (nothing appears past
    // it), and log.01 starts again with only the mark.
    TLogFile log(dir.File("log.txt"), 2, 4, ltNumbered, count, false);
    EXPECT_EQ(ReadBytes(numbered(1)), kBom) << "count " << count;
    for (int k = 2; k <= count; ++k)
      EXPECT_EQ(FirstLine(numbered(k)), "file " + std::to_string(k - 1)) << count;
    EXPECT_FALSE(std::filesystem::exists(numbered(count + 1)));
  }
}

TEST(LogFileRotation, FileThatCannotMoveUpIsNotOverwrittenByTheOneBelow) {
  TTempDir dir;
  MakeSeriesFile(dir.File("log.01.txt"), "current", 2048);
  MakeSeriesFile(dir.File("log.02.txt"), "precious older log", 0);
  // Something not a file holds .03: log.02 cannot move up.
  std::filesystem::create_directories(dir.File("log.03.txt") + "/occupied");
  // Rotation finds .03 taken by a folder that is not empty, so it must leave .02 where it is and
  // must not restart .01.
  TLogFile log(dir.File("log.txt"), 2, 4, ltNumbered, 3, false);
  EXPECT_EQ(FirstLine(dir.File("log.02.txt")), "precious older log");
  EXPECT_EQ(FirstLine(dir.File("log.01.txt")), "current");  // kept growing instead
}

TEST(LogFileRotation, LineThatFillsTheFileIsWrittenWholeThenRotated) {
  TTempDir dir;
  TLogFile log(dir.File("log.txt"), 1, 4, ltNumbered, 10, false);
  log.WriteStringInfo(0, "short", false);
  const std::string longLine(700, 'L');  // 1400 bytes: more than the whole 1 KiB limit
  // The long line goes into .01 whole, even though it exceeds the limit. Only then does the series
  // rotate, so .02 holds both lines and the new .01 holds only the mark.
  log.WriteStringInfo(0, longLine, false);
  EXPECT_EQ(ReadBytes(dir.File("log.01.txt")), kBom);
  EXPECT_EQ(ReadAllLines(dir.File("log.02.txt")), (std::vector<std::string>{"short", longLine}));
  log.WriteStringInfo(0, "after", false);
  EXPECT_EQ(ReadAllLines(dir.File("log.01.txt")), std::vector<std::string>{"after"});
}

TEST(LogFileRotation, RenameOnOverflowMovesFileAsideWithTimeStamp) {
  TTempDir dir;
  MakeSeriesFile(dir.File("app.txt"), "old content", 4096);
  // The old 4096-byte file is over the 1 KiB limit at open. It is moved to a name with a date and
  // time stamp, and a new file holding only the mark takes its place.
  TLogFile log(dir.File("app.txt"), 1, 4, ltRenameOnOverflow, 0, false);
  EXPECT_EQ(ReadBytes(dir.File("app.txt")), kBom);
  int moved = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, std::regex(R"(app\.\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt)"))) {
      ++moved;
      EXPECT_EQ(FirstLine(entry.path().string()), "old content");
    }
  }
  EXPECT_EQ(moved, 1);
}

TEST(LogFileRotation, DailySchemeRemovesOnlyOldDayFilesOfItsBase) {
  auto age = [](const std::string& path, double days) {
    struct utimbuf times {};
    // Sets both the access and modification times back by days times 86400 seconds.
    times.actime = times.modtime = std::time(nullptr) - static_cast<std::time_t>(days * 86400);
    ::utime(path.c_str(), &times);
  };
  for (const std::string ext : {".log", ".txt"}) {
    TTempDir dir;
    const std::vector<std::string> files = {"day.2020-01-01.log", "day.2020-01-02.log",
                                            "other.2020-01-01.log", "day.2020-01-01.txt", "day.short.log"};
    for (const auto& f : files) WriteBytes(dir.File(f), "x");
    age(dir.File("day.2020-01-01.log"), 5);
    age(dir.File("day.2020-01-02.log"), 2);
    age(dir.File("other.2020-01-01.log"), 5);
    age(dir.File("day.2020-01-01.txt"), 5);
    age(dir.File("day.short.log"), 5);
    // With a count of 3, the file that is 5 days old is removed and the one that is 2 days old
    // stays. Files of another base, another extension or a name without a date also stay.
    TLogFile log(dir.File("day" + ext), 1, 4, ltDaily, 3, false);
    // The size is not watched in this scheme.
    log.WriteStringInfo(0, std::string(2000, 'd'), false);
    // The line is 4000 bytes in UTF-16, well over the 1 KiB limit, yet it stays in the current
    // file.
    EXPECT_EQ(ReadAllLines(log.CurrentFileName()).size(), 1u);
    // The clean-up always looks for ".log" day files, so the ".txt" series never loses one of its own.
    EXPECT_FALSE(std::filesystem::exists(dir.File("day.2020-01-01.log"))) << ext;
    for (const auto& kept :
         {"day.2020-01-02.log", "other.2020-01-01.log", "day.2020-01-01.txt", "day.short.log"})
      EXPECT_TRUE(std::filesystem::exists(dir.File(kept))) << kept << " with " << ext;
  }
}

// Two runs of the same second get the same log name: several processes create and fill one file at once.
TEST(LogFileConcurrency, ProcessesAppendingToOneFileLoseNoLine) {
  TTempDir dir;
  constexpr int kWriters = 4;
  constexpr int kLines = 400;
  // The pipe is a start gate. Every child blocks in read until the parent closes the write end,
  // and then all of them see end of file together.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child first closes the write end it inherited. If it kept that copy open, the pipe would
    // never reach end of file. A byte arriving instead of end of file makes the child exit with 2.
    if (pid == 0) {
      ::close(start[1]);
      char go = 0;
      // Every writer opens (and so may create) the file only once all of them are ready.
      if (::read(start[0], &go, 1) != 0) ::_exit(2);
      // Any exception becomes exit code 1, and _exit stops the child from running the parent's
      // test state or exit handlers.
      try {
        TLogFile log(dir.File("run.txt"), 10240, 4, ltNumbered, 10, false);
        for (int i = 0; i < kLines; ++i)
          log.WriteStringInfo(0, "writer " + std::to_string(w) + " line " + std::to_string(i), true);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);  // all writers start now
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string bytes = ReadBytes(dir.File("run.01.txt"));
  ASSERT_EQ(bytes.substr(0, 2), kBom);
  // The check steps through whole UTF-16 units, so a second mark could only come from two
  // processes writing a header to the same new file.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    ASSERT_NE(bytes.substr(i, 2), kBom) << "a second byte-order mark at " << i;
  std::map<int, int> next;  // per writer: the line number expected next
  // Lines carry the stamp because every child passes true.
  const std::regex shape(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}> writer (\d) line (\d+))");
  const auto lines = ReadAllLines(dir.File("run.01.txt"));
  // All 4 × 400 = 1600 lines must be there, none lost and none doubled.
  EXPECT_EQ(lines.size(), static_cast<size_t>(kWriters * kLines));
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const int writer = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[writer]++) << line;
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], kLines) << "writer " << w;
  // The file was created with its mark in place; nothing else was left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Two writers of one series: while one of them was idle the other rotated the series until the idle one's
// file was deleted. The idle one's next line must land in the series, after everything written before it.
TEST(LogFileConcurrency, IdleWriterFollowsTheRotationsOfTheOther) {
  TTempDir dir;
  // Two objects share one series with a 1 KiB limit and three files. a writes 100 lines of about
  // 90 bytes each in UTF-16, roughly nine times the limit, so the file b opened first is rotated
  // out of the series long before b writes again.
  TLogFile a(dir.File("s.txt"), 1, 4, ltNumbered, 3, false);
  TLogFile b(dir.File("s.txt"), 1, 4, ltNumbered, 3, false);
  std::vector<std::string> written;
  auto write = [&](TLogFile& log, const std::string& line) {
    written.push_back(line);
    log.WriteStringInfo(0, line, false);
  };
  write(b, "b first");
  for (int i = 0; i < 100; ++i) write(a, "a " + std::to_string(i) + std::string(40, '.'));
  write(b, "b last");
  std::vector<std::string> kept;
  // Reads from the oldest file to the newest, so the lines come out in the order they were
  // written.
  for (const char* name : {"s.03.txt", "s.02.txt", "s.01.txt"}) {
    // Only the current file may be below the limit: no file was rotated away half empty.
    if (std::string(name) != "s.01.txt") {
      EXPECT_GE(std::filesystem::file_size(dir.File(name)), 1024u) << name;
    }
    for (const auto& line : ReadAllLines(dir.File(name))) kept.push_back(line);
  }
  ASSERT_FALSE(kept.empty());
  // The lines that remain must be exactly the last part of what was written, in the same order:
  // older lines may go with deleted files, but none may be lost, reordered or doubled in between.
  EXPECT_EQ(kept, std::vector<std::string>(written.end() - static_cast<std::ptrdiff_t>(kept.size()),
                                           written.end()));
  EXPECT_EQ(kept.back(), "b last");
}

}  // namespace
}  // namespace qel
