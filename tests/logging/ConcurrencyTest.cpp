// The log written from several threads while the log viewer reads its end. Built for the thread sanitizer as
// well as for the normal suite.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "logging/Log.h"
#include "logging/LogFile.h"
#include "logging/LogTail.h"
#include "support/TempDir.h"

namespace qel {
namespace {

constexpr int kWriters = 4;

std::string Body(int writer, int line) {
  return "w" + std::to_string(writer) + " line " + std::to_string(line);
}

// Runs writers, each writing `lines` numbered lines through write(writer, line).
void RunWriters(int lines, const std::function<void(int, int)>& write) {
  std::atomic<bool> go{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      while (!go.load()) std::this_thread::yield();
      for (int n = 0; n < lines; ++n) write(w, n);
    });
  go.store(true);
  for (auto& t : writers) t.join();
}

// What is wrong with lines read from the log (empty when nothing): each must be a whole line a writer wrote
// (or one of the allowed others), and a writer's lines must follow each other without a gap, as they do in
// the file. With lastMayBeCut, the last line may be a write still under way.
std::string Disorder(const std::vector<std::string>& lines, bool lastMayBeCut,
                     const std::string& allowed = "\x01") {
  static const std::regex numbered(R"((?:^|\W)w(\d+) line (\d+)$)");
  std::map<int, int> last;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lastMayBeCut && i + 1 == lines.size()) break;
    std::smatch m;
    if (!std::regex_search(lines[i], m, numbered)) {
      if (lines[i].find(allowed) != std::string::npos) continue;
      return "not a whole line: \"" + lines[i] + "\"";
    }
    const int writer = std::stoi(m[1]);
    const int n = std::stoi(m[2]);
    const auto seen = last.find(writer);
    if (seen != last.end() && n != seen->second + 1)
      return "w" + std::to_string(writer) + " line " + std::to_string(n) + " after line " +
             std::to_string(seen->second);
    last[writer] = n;
  }
  return {};
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  return lines;
}

// The log window's refresh, without Qt: the hook runs on the writing thread and queues one reload at a time
// to the "UI" thread, which drains its queue and reads the tail, as the window does through its event loop.
class TViewerModel {
 public:
  TViewerModel() {
    FThread = std::thread([this] { Drain(); });
  }
  ~TViewerModel() {
    if (FThread.joinable()) Finish();
  }
  std::function<void()> Hook() {
    return [this] {
      if (FQueued.exchange(true)) return;
      Post([this] {
        FQueued.store(false);
        try {
          if (auto text = LoadLogTail()) FTexts.push_back(*text);
        } catch (const std::exception& e) {
          FErrors.push_back(e.what());
        }
      });
    };
  }
  // Runs every step posted so far, then ends the thread.
  void Finish() {
    Post({});
    FThread.join();
  }
  // What the viewer showed, reload by reload (read after Finish).
  std::vector<std::string> FTexts;
  std::vector<std::string> FErrors;

 private:
  void Post(std::function<void()> step) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FSteps.push_back(std::move(step));
    }
    FWake.notify_one();
  }
  void Drain() {
    for (;;) {
      std::function<void()> step;
      {
        std::unique_lock<std::mutex> guard(FLock);
        FWake.wait(guard, [this] { return !FSteps.empty(); });
        step = std::move(FSteps.front());
        FSteps.pop_front();
      }
      if (!step) return;
      step();
    }
  }
  std::atomic<bool> FQueued{false};
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FSteps;
  std::thread FThread;
};

TEST(LogConcurrency, WritersAndTheViewerSeeWholeLinesInOrder) {
  test::TTempDir dir;
  InitLogIn("log_Concurrency", dir.Path());
  TViewerModel viewer;
  SetLogRefreshHook(viewer.Hook());
  constexpr int kLines = 250;
  RunWriters(kLines, [](int w, int n) { WriteLog(0, "[LOG] " + Body(w, n)); });
  viewer.Finish();
  SetLogRefreshHook({});

  EXPECT_TRUE(viewer.FErrors.empty()) << viewer.FErrors.front();
  ASSERT_FALSE(viewer.FTexts.empty());
  for (const auto& text : viewer.FTexts) {
    const auto lines = SplitCrLf(text);
    EXPECT_LE(lines.size(), LogTailLines);
    EXPECT_EQ(Disorder(lines, true, "Start Application"), "") << text;
  }
  // Every line reached the file once, in each writer's order; the last reload came after the last line.
  const auto all = ReadAllLines(AppLog()->CurrentFileName());
  EXPECT_EQ(all.size(), 1u + kWriters * kLines);
  EXPECT_EQ(Disorder(all, false, "Start Application"), "");
  std::string tail;
  for (std::size_t i = all.size() - LogTailLines; i < all.size(); ++i) tail += all[i] + "\r\n";
  EXPECT_EQ(viewer.FTexts.back(), tail);
  DoneLog();
}

// A small size limit makes the writers rotate the series many times while a reader keeps reading the current
// file: no line is lost, cut or duplicated across the files.
TEST(LogConcurrency, RotationUnderConcurrentWritersKeepsEveryLine) {
  test::TTempDir dir;
  constexpr int kLines = 150;
  constexpr int kFiles = 99;
  TLogFile log(dir.File("rot.txt"), 1, 4, ltNumbered, kFiles, false);
  const std::string current = dir.File("rot.01.txt");

  std::atomic<bool> writing{true};
  int reads = 0;
  std::string readerFault;
  std::thread reader([&] {
    for (bool more = true; more && readerFault.empty();) {
      more = writing.load();
      try {
        readerFault = Disorder(ReadLastLines(current, 20), more);
        ++reads;
      } catch (const std::runtime_error&) {
        // Between moving the full file away and opening its successor the current name is briefly missing.
        if (!more) readerFault = "the current file is missing once the writers are done";
      }
    }
  });
  RunWriters(kLines, [&log](int w, int n) { log.WriteStringInfo(0, Body(w, n), false); });
  writing.store(false);
  reader.join();
  EXPECT_EQ(readerFault, "");
  EXPECT_GT(reads, 0);

  std::vector<std::string> series;
  int files = 0;
  for (int n = kFiles; n >= 1; --n) {
    const std::string path = dir.File("rot." + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".txt");
    if (!std::filesystem::exists(path)) continue;
    ++files;
    for (auto& line : ReadAllLines(path)) series.push_back(std::move(line));
  }
  EXPECT_GT(files, 5) << "the limit should have rotated the series several times";
  EXPECT_LT(files, kFiles) << "the oldest lines may have been dropped";
  EXPECT_EQ(series.size(), static_cast<std::size_t>(kWriters * kLines));
  EXPECT_EQ(Disorder(series, false), "");
}

}  // namespace
}  // namespace qel
