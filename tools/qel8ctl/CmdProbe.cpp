// qel8ctl probe: the master test of the master connection dialog from a shell: does a master greet on
// HOST:PORT with "Ready"?
#include <ostream>

#include "CommandRegistry.h"
#include "codec/ConvertError.h"
#include "editor/HostPort.h"
#include "editor/MasterProbe.h"

namespace qel::ctl {
namespace {

int RunProbe(const std::vector<std::string>& args, TCommandIO& io) {
  const auto words = PositionalArgs(args);
  if (const auto problem = CheckWords(words, {"a master's host name or address", "its port"}))
    return UsageError(io, "probe", *problem);
  int port = 0;
  try {
    port = ParsePortNumber(words[1]);
  } catch (const EConvertError& e) {
    return UsageError(io, "probe", e.what());
  }
  // The dialog trims the host it tests; so does the tool, of spaces and tabs only.
  const std::string host(TrimBlanks(words[0]));
  const TProbeOutcome outcome = ProbeMaster(host, port);
  io.out << ProbeMessage(outcome) << "\n";
  return outcome == TProbeOutcome::poOnline ? ExitOK : ExitFailed;
}

}  // namespace

QEL8CTL_COMMAND({
    .Name = "probe",
    .Summary = "the master test: does a master greet on HOST:PORT?",
    .Usage = "probe HOST PORT",
    .Description = "Connects to HOST:PORT as the master connection dialog's test does and prints its "
                   "verdict: \"Master Server online\", \"Server not available\" or \"Invalid Host "
                   "parameters\".",
    .ExitStatus = "0\tMaster Server online\n"
                  "1\tany other verdict\n"
                  "2\tusage error (PORT is no whole number)",
    .Examples = "qel8ctl probe 10.1.2.3 60006",
    .Run = RunProbe,
});

}  // namespace qel::ctl
