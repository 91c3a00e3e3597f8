// qel8ctl nodes / start / stop: talks to a Common Server with the settings of a client INI file.
#include <iostream>

#include "ClientSetup.h"
#include "CommandRegistry.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "protocol/Structures.h"

namespace qel::ctl {
namespace {

int RunNodes(const std::vector<std::string>& args, TCommandIO& io) {
  const auto words = PositionalArgs(args);
  if (words.size() != 1) return ExitUsage;
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitFailed;
  std::unique_ptr<TServerAnswer> answer;
  TNodeList nodes;
  std::string failure;
  const int32_t result = client.LoadList(words[0], answer, nodes, nullptr, &failure);
  if (result != 0) {
    io.err << "qel8ctl: node list of " << words[0] << " not loaded" << (failure.empty() ? "" : ": " + failure)
           << "\n";
    return ExitFailed;
  }
  SortNodeList(nodes);
  for (const auto& [name, data] : nodes) {
    io.out << name << "\t" << data->FSGUID << "\t" << data->FSTypeName << "\t" << data->FSURL << "\n";
  }
  return ExitOK;
}

int RunStartStop(const std::vector<std::string>& args, TCommandIO& io, TQEL_STRUTURES command) {
  const std::string structure(StructureNameOf(command));
  const auto words = PositionalArgs(args);
  if (words.size() != 2) return ExitUsage;
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitFailed;
  try {
    const auto [code, message] =
        LogCSAnswer(client.SendRequest(words[0], structure, caRead, words[1]), words[1]);
    io.out << code << "\t" << message << "\n";
    return code == 0 ? ExitOK : ExitFailed;
  } catch (const std::exception& e) {
    WriteErrorLog(e, "qel8ctl", structure);
    io.err << "qel8ctl: " << e.what() << "\n";
    return ExitFailed;
  }
}

// Prints the decoded answer to a table read, as the node sent it, for `packet show` and `packet check`.
int RunRead(const std::vector<std::string>& args, TCommandIO& io) {
  const auto words = PositionalArgs(args);
  if (words.size() != 3) return ExitUsage;
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitFailed;
  const std::string structure =
      words[2].rfind(StructurePrefix, 0) == 0 ? words[2] : std::string(StructurePrefix) + words[2];
  try {
    io.out << client.SendRequest(words[0], structure, caRead, words[1]);
    return ExitOK;
  } catch (const std::exception& e) {
    WriteErrorLog(e, "qel8ctl", "read " + structure);
    io.err << "qel8ctl: " << e.what() << "\n";
    return ExitFailed;
  }
}

int RunStart(const std::vector<std::string>& args, TCommandIO& io) {
  return RunStartStop(args, io, sQEL_START);
}
int RunStop(const std::vector<std::string>& args, TCommandIO& io) {
  return RunStartStop(args, io, sQEL_STOP);
}

QEL8CTL_COMMAND("nodes", "nodes URL [--ini FILE]", RunNodes);
QEL8CTL_COMMAND("start", "start URL NODE-GUID [--ini FILE]", RunStart);
QEL8CTL_COMMAND("stop", "stop URL NODE-GUID [--ini FILE]", RunStop);
QEL8CTL_COMMAND("read", "read URL NODE-GUID TABLE [--ini FILE]   (decoded answer packet on stdout)", RunRead);

}  // namespace
}  // namespace qel::ctl
