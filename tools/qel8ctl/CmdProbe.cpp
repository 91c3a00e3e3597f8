// qel8ctl probe: the master test of the master connection dialog from a shell: does a master greet on
// HOST:PORT with "Ready"?
#include <ostream>

#include "CommandRegistry.h"
#include "codec/ConvertError.h"
#include "editor/MasterProbe.h"

namespace qel::ctl {
namespace {

constexpr const char* kUsage =
    "probe HOST PORT   (the master test: exit 0 only for \"Master Server online\")";

int RunProbe(const std::vector<std::string>& args, TCommandIO& io) {
  const auto words = PositionalArgs(args);
  if (words.size() != 2 || words.size() != args.size()) {
    io.err << "usage:\n";
    PrintUsageLines(kUsage, io.err);
    return ExitUsage;
  }
  int port = 0;
  try {
    port = ParseProbePort(words[1]);
  } catch (const EConvertError& e) {
    io.err << "qel8ctl probe: " << e.what() << "\n";
    return ExitUsage;
  }
  // The dialog trims the host it tests; so does the tool.
  std::string host = words[0];
  host.erase(0, host.find_first_not_of(" \t"));
  host.erase(host.find_last_not_of(" \t") + 1);
  const TProbeOutcome outcome = ProbeMaster(host, port);
  io.out << ProbeMessage(outcome) << "\n";
  return outcome == TProbeOutcome::poOnline ? ExitOK : ExitFailed;
}

}  // namespace

QEL8CTL_COMMAND("probe", kUsage, RunProbe);

}  // namespace qel::ctl
