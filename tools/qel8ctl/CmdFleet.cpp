// qel8ctl fleet check: every node of one or more Common Servers read and checked at once, with the checks
// across nodes that no single node shows, as a table for people or JSON for scripts. Ctrl-C stops it cleanly:
// what was checked is still reported.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "ClientSetup.h"
#include "CommandRegistry.h"
#include "FleetOutput.h"
#include "TableDir.h"
#include "editor/FleetCheck.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "text/TerminalText.h"

namespace qel::ctl {
namespace {

const std::string kName = "fleet check";
const std::string kPrefix = "qel8ctl fleet check: ";
constexpr int kDefaultParallel = 8;
constexpr int kMaxParallel = 64;

// Set by Ctrl-C while a check runs. A signal handler may touch nothing but a lock-free atomic, so this flag
// is the one piece of state the handler and the check share.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) {
  gInterrupted.store(true);
}

// While it lives, Ctrl-C cancels the check instead of ending the program. The handler resets itself, so a
// second Ctrl-C ends the program at once should the cancel take too long.
class TInterruptGuard {
 public:
  TInterruptGuard() {
    gInterrupted.store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    FInstalled = sigaction(SIGINT, &action, &FOld) == 0;
  }
  ~TInterruptGuard() {
    if (FInstalled) sigaction(SIGINT, &FOld, nullptr);
  }
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

 private:
  struct sigaction FOld {};
  bool FInstalled = false;
};

// The value of --parallel: a whole number from 1 to kMaxParallel; nullopt for anything else.
std::optional<int> ParallelOf(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxParallel)
    return std::nullopt;
  return value;
}

// Progress only where a person watches: a script's stderr is a file or a pipe, and counting lines there
// would bury the errors.
bool ShowsProgress(const TCommandIO& io) {
  return &io.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

int RunFleetCheck(const std::vector<std::string>& given, TCommandIO& io) {
  std::vector<std::string> args = given;
  const bool json = TakeFlag(args, "--json");
  std::vector<std::string> urls = PositionalArgs(args);
  int parallel = kDefaultParallel;
  if (const auto text = FindOption(args, "--parallel")) {
    const auto value = ParallelOf(*text);
    if (!value)
      return UsageError(io, kName,
                        "--parallel takes a whole number from 1 to " + std::to_string(kMaxParallel) +
                            ", not \"" + *text + "\"");
    parallel = *value;
  }
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitLocal;
  if (urls.empty()) urls = client.CSURLs();
  if (urls.empty())
    return UsageError(
        io, kName, "expected a Common Server URL (none is registered in [CS] of " + client.IniPath() + ")");

  TInterruptGuard interrupt;
  TFleetReport report = ListFleet(client, urls, &gInterrupted);
  if (!report.Cancelled) {
    TFleetOptions options;
    options.Parallel = parallel;
    options.ParallelReads = client.ParallelReads();
    options.Cancel = &gInterrupted;
    const bool progress = ShowsProgress(io);
    const int total = static_cast<int>(report.Nodes.size());
    if (progress) {
      options.OnNodeChecked = [&io, total](int, int done) {
        io.err << "\rchecked " << done << " of " << total << " nodes" << std::flush;
      };
    }
    CheckFleetNodes(client, report, options);
    if (progress && total > 0) io.err << "\r\x1b[K" << std::flush;
  }

  const bool listedNone =
      !report.Cancelled && report.Nodes.empty() && report.ServersNotListed.size() == urls.size();
  if (json) {
    PrintFleetJson(report, urls, io.out);
  } else if (!listedNone) {
    PrintFleetText(report, io.out);
  }
  if (report.Cancelled) {
    io.err << kPrefix << "interrupted: " << report.CheckedCount() << " of " << report.Nodes.size()
           << " nodes checked\n";
    return ExitInterrupted;
  }
  if (listedNone) {
    for (const std::string& entry : report.ServersNotListed)
      io.err << kPrefix << "no node list from " << TerminalText(MaskUrlCredentials(entry)) << "\n";
    io.err << kPrefix << "no fleet could be listed" << LogHint() << "\n";
    return ExitFailed;
  }
  return report.HasError() ? ExitFailed : ExitOK;
}

}  // namespace

QEL8CTL_COMMAND({
    .Name = "fleet check",
    .Summary = "check every node of one or more Common Servers, and the fleet as a whole",
    .Usage = "fleet check [URL]... [--parallel N] [--json] [--ini FILE]",
    .Description =
        "Reads every node the Common Servers at the URLs list (without a URL: every Common Server registered "
        "in the INI file), runs each node's mapping check, and then the checks across nodes that no single "
        "node shows: nodes that did not answer, GUIDs used twice, mapping versions (INFO MVERSION) that "
        "differ, mapping tables (GROUPS, LIST_GROUPS, LIST_MAPPING, MAPPING) that differ from the majority, "
        "slaves whose master is no master of the fleet and masters whose connection is not their own. "
        "Nothing is written to any node.\n\n"
        "The report has a row per node (name, role, MVERSION, level, and the server when there are several) "
        "with its error and warning lines under it, then the findings across nodes and a summary line. On a "
        "terminal, stderr shows how many nodes are checked so far. Ctrl-C stops the check: the nodes checked "
        "so far are reported and the exit code is 130; a second Ctrl-C ends the program at once.",
    .Options = {{"--parallel", "N",
                 "nodes checked at the same time, 1 to 64 (default 8); each node's table "
                 "reads follow [CONNECTION] ParallelReads"},
                {"--json", "", "the report as one JSON document (see the README)"},
                IniOption},
    .ExitStatus = "0\tno error (warnings allowed)\n"
                  "1\tan error: a node's report, a finding across nodes, a node that did not answer, or a "
                  "Common Server whose node list could not be fetched (when none could, nothing is listed)\n"
                  "2\tusage or local error\n"
                  "130\tinterrupted with Ctrl-C; the nodes checked so far are reported",
    .Examples = "qel8ctl fleet check\n"
                "qel8ctl fleet check http://cs1.example:8080/soap/VYLCommonWS --parallel 16\n"
                "qel8ctl fleet check --json | jq '.findings[] | select(.level == \"error\") | .text'",
    .Run = RunFleetCheck,
});

}  // namespace qel::ctl
