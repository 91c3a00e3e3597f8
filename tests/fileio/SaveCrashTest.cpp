// A settings save killed at random moments: the file at the path must always be one whole save, the old or
// the new, and a sound database; whatever else the kill leaves must be a work file of the known form. The
// seed is printed; QEL_CRASH_SEED=<seed> replays a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GenerationRows.h"
#include "support/TempDir.h"

extern char** environ;

namespace qel {
namespace {

constexpr int kRows = 400;
constexpr int kKills = 20;
constexpr const char* kFile = "settings.VYL";

// The helper running with its standard output on a pipe.
class THelper {
 public:
  THelper(const std::string& path, int firstGeneration, int saves) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string rows = std::to_string(kRows), first = std::to_string(firstGeneration),
                      count = std::to_string(saves);
    std::vector<char*> argv = {const_cast<char*>(QEL_SAVE_LOOP_HELPER), const_cast<char*>(path.c_str()),
                               const_cast<char*>(rows.c_str()),         const_cast<char*>(first.c_str()),
                               const_cast<char*>(count.c_str()),        nullptr};
    const int rc = posix_spawn(&FPid, QEL_SAVE_LOOP_HELPER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    FOut = fds[0];
    if (rc != 0) throw std::runtime_error("cannot start " + std::string(QEL_SAVE_LOOP_HELPER));
  }
  ~THelper() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      Wait();
    }
    ::close(FOut);
  }

  // Reads until the helper printed line (true) or ended.
  bool WaitFor(const std::string& line) {
    for (;;) {
      if (Lines().size() > FSeen) {
        if (Lines()[FSeen++] == line) return true;
        continue;
      }
      if (!ReadMore()) return false;
    }
  }
  // Everything it printed once it has ended.
  std::vector<std::string> Drain() {
    while (ReadMore()) {
    }
    return Lines();
  }
  void Kill() { ::kill(FPid, SIGKILL); }
  // The wait status.
  int Wait() {
    int status = 0;
    if (FPid > 0 && ::waitpid(FPid, &status, 0) == FPid) FPid = -1;
    return status;
  }

 private:
  bool ReadMore() {
    char buf[256];
    const ssize_t n = ::read(FOut, buf, sizeof buf);
    if (n <= 0) return false;
    FText.append(buf, static_cast<size_t>(n));
    return true;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(FText);
    for (std::string line; std::getline(in, line);)
      if (in) lines.push_back(line);  // a line cut by the kill has no end yet
    return lines;
  }

  pid_t FPid = -1;
  int FOut = -1;
  std::string FText;
  size_t FSeen = 0;
};

// Names in the folder other than the file itself.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename() != kFile) names.push_back(e.path().filename().string());
  return names;
}

TEST(SettingsSaveCrash, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  const char* given = std::getenv("QEL_CRASH_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
  std::cout << "[ crash    ] seed " << seed << " (QEL_CRASH_SEED=" << seed << " replays it)\n";
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  test::TTempDir dir;
  const std::string path = dir.File(kFile);
  // Generation 0 is the old file; five more saves tell how long one save takes, so the kills spread over it.
  const auto start = std::chrono::steady_clock::now();
  {
    THelper helper(path, 0, 6);
    ASSERT_TRUE(helper.WaitFor("0"));
    const auto first = std::chrono::steady_clock::now();
    const int status = helper.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const auto perSave = (std::chrono::steady_clock::now() - first) / 5;
    std::cout << "[ crash    ] one save takes about "
              << std::chrono::duration_cast<std::chrono::milliseconds>(perSave).count() << " ms, start-up "
              << std::chrono::duration_cast<std::chrono::milliseconds>(first - start).count() << " ms\n";
    std::uniform_int_distribution<long> pick(
        0, 2 * std::chrono::duration_cast<std::chrono::microseconds>(perSave).count());
    int generation = test::ReadGenerationFile(path, kRows).Generation;
    ASSERT_EQ(generation, 5);

    const std::regex workFile("\\." + std::string(kFile) + "\\.[0-9a-f]{12}\\.tmp(-journal|-wal|-shm)?");
    int changed = 0;
    size_t leftAfterKills = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
      const long delay = pick(random);
      SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay) + " us");
      THelper loop(path, generation + 1, 0);
      ASSERT_TRUE(loop.WaitFor("ready"));
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      loop.Kill();
      const int killed = loop.Wait();
      ASSERT_TRUE(WIFSIGNALED(killed)) << "the helper ended on its own, status " << killed;
      const auto printed = loop.Drain();
      // The last save that returned, or the old file when none did; the one after it may have been moved in
      // before the kill stopped it from saying so.
      const int done = printed.size() > 1 ? std::stoi(printed.back()) : generation;

      const test::TGenerationFile file = test::ReadGenerationFile(path, kRows);
      EXPECT_EQ(file.Integrity, "ok");
      ASSERT_EQ(file.Problem, "");
      EXPECT_TRUE(file.Generation == done || file.Generation == done + 1)
          << "holds generation " << file.Generation << ", last finished save " << done;
      changed += file.Generation != generation ? 1 : 0;
      generation = file.Generation;

      const auto left = Leftovers(dir.Path());
      for (const auto& name : left) EXPECT_TRUE(std::regex_match(name, workFile)) << name;
      leftAfterKills = left.size();
    }

    // A save that runs to its end, after all the kills.
    THelper last(path, generation + 1, 1);
    const int status2 = last.Wait();
    ASSERT_TRUE(WIFEXITED(status2) && WEXITSTATUS(status2) == 0) << "status " << status2;
    EXPECT_EQ(test::ReadGenerationFile(path, kRows).Generation, generation + 1);
    const size_t leftAfterSave = Leftovers(dir.Path()).size();
    // A killed save cannot remove its work file, and a later save does not look for others' work files (it
    // cannot tell a dead one from one another process is filling): they stay until someone removes them.
    EXPECT_LE(leftAfterSave, leftAfterKills);
    std::cout << "[ crash    ] " << kKills << " kills, " << changed
              << " of them after a new file was in place; " << leftAfterKills
              << " work files left by the kills, " << leftAfterSave << " still there after a complete save\n";
  }
}

}  // namespace
}  // namespace qel
