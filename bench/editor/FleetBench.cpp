// The fleet check as an administrator runs it: `qel8ctl fleet check` against a generated fleet served by an
// in-process stand-in Common Server. Two figures, each a ratio within one run:
//   speed:  500 nodes answering after 20 ms, --parallel 1 against --parallel 16 (wall time);
//   memory: peak resident size of the checking process at 2000 nodes against 200 nodes (no delay).
// The checker and the simulator run as child processes so the checker's peak memory is its own.
// Usage: bench_fleet [--nodes N] [--delay-ms D] [--small N] [--large N] [--reads R] [--speed 0]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TRun {
  double Seconds = 0;
  long PeakKiB = 0;
  int Exit = -1;
};

std::string Qel8ctlPath() {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path() / "qel8ctl").string();
}

// Runs qel8ctl fleet check with its output thrown away; time from spawn to exit and the child's peak size.
TRun RunCheck(const std::string& url, int parallel, const std::string& ini, bool json) {
  const std::string tool = Qel8ctlPath();
  std::vector<std::string> args = {tool,    "fleet", "check", url, "--parallel", std::to_string(parallel),
                                   "--ini", ini};
  if (json) args.push_back("--json");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  TRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + tool);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("lost the child");
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakKiB = usage.ru_maxrss;
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The stand-in server as its own process, so this process stays small: a child's peak size as the system
// reports it is never below the size of the process that started it.
struct TFleet {
  TFleet(int nodes, int delayMs) {
    const fs::path sim = fs::read_symlink("/proc/self/exe").parent_path() / "cs-sim";
    std::vector<std::string> args = {sim.string(), "--fleet", std::to_string(nodes), "--delay-ms",
                                     std::to_string(delayMs)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int started = posix_spawn(&Pid, sim.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (started != 0) throw std::runtime_error("cannot start " + sim.string());
    // "cs-sim listening on URL" comes first.
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "cs-sim listening on ";
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("cs-sim did not start: " + line);
    URL = line.substr(prefix.size());
  }
  ~TFleet() {
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
  pid_t Pid = 0;
  std::string URL;
};

int Arg(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int nodes = Arg(argc, argv, "--nodes", qel::bench::Sized(500, 20));
  const int delay = Arg(argc, argv, "--delay-ms", qel::bench::Sized(20, 2));
  const int small = Arg(argc, argv, "--small", qel::bench::Sized(200, 10));
  const int large = Arg(argc, argv, "--large", qel::bench::Sized(2000, 40));
  const int reads = Arg(argc, argv, "--reads", 1);
  const bool speed = Arg(argc, argv, "--speed", 1) != 0;
  try {
    qel::test::TTempDir dir;
    const std::string ini = dir.Path() + "bench.ini";
    std::ofstream(ini) << "[CONNECTION]\nConnectTimeout=30000\nReceiveTimeout=30000\nSendTimeout=30000\n"
                       << "ParallelReads=" << reads << "\n[CS_CONNECTION]\nCompression=c_Base64_ZLib\n";
    if (speed) {
      TFleet fleet(nodes, delay);
      // The simulator has made its shared tables once the first run is over; the second run is the one timed
      // against it, and then the first again, so neither side has the warm start.
      const TRun warm = RunCheck(fleet.URL, 16, ini, false);
      const TRun one = RunCheck(fleet.URL, 1, ini, false);
      const TRun sixteen = RunCheck(fleet.URL, 16, ini, false);
      std::printf("speed: %d nodes, %d ms per answer, %d read(s) per node in flight\n", nodes, delay, reads);
      std::printf("  --parallel 16 (warm-up): %.2f s, exit %d\n", warm.Seconds, warm.Exit);
      std::printf("  --parallel 1:  %.2f s, exit %d\n", one.Seconds, one.Exit);
      std::printf("  --parallel 16: %.2f s, exit %d\n", sixteen.Seconds, sixteen.Exit);
      std::printf("  ratio parallel 1 / parallel 16: %.1f x\n", one.Seconds / sixteen.Seconds);
    }
    TRun peaks[2];
    TRun peaksJson[2];
    const int sizes[2] = {small, large};
    for (int i = 0; i < 2; ++i) {
      TFleet fleet(sizes[i], 0);
      peaks[i] = RunCheck(fleet.URL, 16, ini, false);
      peaksJson[i] = RunCheck(fleet.URL, 16, ini, true);
    }
    std::printf("memory: peak resident size of the checker, --parallel 16, no delay\n");
    for (int i = 0; i < 2; ++i)
      std::printf("  %d nodes: %ld KiB in %.2f s, exit %d\n", sizes[i], peaks[i].PeakKiB, peaks[i].Seconds,
                  peaks[i].Exit);
    std::printf("  ratio %d / %d nodes: %.3f\n", large, small,
                static_cast<double>(peaks[1].PeakKiB) / static_cast<double>(peaks[0].PeakKiB));
    // The JSON document holds every node before it is written, so it grows with the fleet by design.
    std::printf("  with --json: %ld KiB and %ld KiB, ratio %.3f\n", peaksJson[0].PeakKiB,
                peaksJson[1].PeakKiB,
                static_cast<double>(peaksJson[1].PeakKiB) / static_cast<double>(peaksJson[0].PeakKiB));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_fleet: %s\n", e.what());
    return 1;
  }
}
