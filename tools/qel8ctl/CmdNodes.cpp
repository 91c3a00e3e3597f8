// qel8ctl nodes / start / stop / read: talks to a Common Server with the settings of a client INI file.
#include <iostream>

#include "ClientSetup.h"
#include "CommandRegistry.h"
#include "JsonOutput.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "protocol/Structures.h"
#include "text/TerminalText.h"

namespace qel::ctl {
namespace {

// Its empty Value marks --json as a flag. CheckOptions therefore refuses "--json=..." and
// FlagsLast moves it after the URL, so the URL is never taken as its value.
constexpr TOption kJsonOption{"--json", "", R"(one JSON array: [{"name", "guid", "type", "url"}])"};

// Loads the node list from the Common Server at the single URL argument, sorts it once and prints
// it as tab-separated lines or as one JSON array. Both forms share the same order.
int RunNodes(const std::vector<std::string>& given, TCommandIO& io) {
  std::vector<std::string> args = given;
  // TakeFlag erases from its argument, hence the copy of the const input. The flag is removed
  // before PositionalArgs, which would otherwise skip the next word as --json's value.
  const bool json = TakeFlag(args, "--json");
  const auto words = PositionalArgs(args);
  if (const auto problem = CheckWords(words, {"a Common Server URL"}))
    return UsageError(io, "nodes", *problem);
  TQEL8Client client;
  // A false result ends the command with the local-error code before anything has been sent to the
  // server.
  if (!PrepareClient(args, client, io)) return ExitLocal;
  std::unique_ptr<TServerAnswer> answer;
  TNodeList nodes;
  std::string failure;
  // Only a zero result counts as a loaded list. failure may stay empty, and then the message ends
  // at "not loaded".
  const int32_t result = client.LoadList(words[0], answer, nodes, nullptr, &failure);
  if (result != 0) {
    // The exchange with the Common Server failed: a failure out there, as for a fleet check that could list
    // none.
    io.err << "qel8ctl nodes: node list of " << TerminalText(MaskUrlCredentials(words[0])) << " not loaded"
           << (failure.empty() ? "" : ": " + TerminalText(MaskUrlCredentials(failure))) << "\n";
    return ExitFailed;
  }
  SortNodeList(nodes);
  if (json) {
    // ordered_json keeps insertion order, so each object prints name, guid, type, url in the order
    // kJsonOption's help text gives.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [name, data] : nodes) {
      list.push_back(
          {{"name", name}, {"guid", data->FSGUID}, {"type", data->FSTypeName}, {"url", data->FSURL}});
    }
    PrintJson(list, io.out);
  } else {
    for (const auto& [name, data] : nodes) {
      // One node a line whatever the server put in its fields.
      io.out << TerminalText(name) << "\t" << TerminalText(data->FSGUID) << "\t"
             << TerminalText(data->FSTypeName) << "\t" << TerminalText(data->FSURL) << "\n";
    }
  }
  return ExitOK;
}

// Shared by start and stop. command picks both the structure name sent and the word used in
// messages, and any command other than sQEL_START is labelled "stop".
int RunStartStop(const std::vector<std::string>& args, TCommandIO& io, TQEL_STRUTURES command) {
  const std::string structure(StructureNameOf(command));
  const std::string name = command == sQEL_START ? "start" : "stop";
  const auto words = PositionalArgs(args);
  // Exactly two words are required. "start URL" alone gives "expected a node GUID", and a third
  // word is refused as unexpected.
  if (const auto problem = CheckWords(words, {"a Common Server URL", "a node GUID"}))
    return UsageError(io, name, *problem);
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitLocal;
  // Passed as a callable, so the node record is looked up only if and when ConfirmProtectedWrite
  // calls it.
  const auto nodeName = [&] {
    return std::vector<std::string>{NodeRecordOf(client, words[0], words[1]).FSName};
  };
  // A false result ends with ExitLocal before any request is sent. This is code 2 in
  // kStartStopExit.
  if (!ConfirmProtectedWrite(client, words[0], nodeName, args, "qel8ctl " + name + ": ", io))
    return ExitLocal;
  try {
    // The node's answer code decides the exit: 0 gives ExitOK, and any other code, say 5, gives
    // ExitFailed after the code and message are printed. A thrown exchange error is logged and
    // reported here with the command's prefix, also ExitFailed.
    const auto [code, message] =
        LogCSAnswer(client.SendRequest(words[0], structure, caRead, words[1]), words[1]);
    io.out << code << "\t" << TerminalText(message) << "\n";
    return code == 0 ? ExitOK : ExitFailed;
  } catch (const std::exception& e) {
    WriteErrorLog(e, "qel8ctl", structure);
    io.err << "qel8ctl " << name << ": " << e.what() << "\n";
    return ExitFailed;
  }
}

// Prints the decoded answer to a table read, as the node sent it, for `packet show` and `packet check`.
int RunRead(const std::vector<std::string>& args, TCommandIO& io) {
  const auto words = PositionalArgs(args);
  if (const auto problem =
          CheckWords(words, {"a Common Server URL", "a node GUID", "a table name (such as MAPPING)"}))
    return UsageError(io, "read", *problem);
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitLocal;
  // rfind(prefix, 0) == 0 is a starts-with test. "MAPPING" gains StructurePrefix in front, and a
  // word that already starts with it is sent unchanged.
  const std::string structure =
      words[2].rfind(StructurePrefix, 0) == 0 ? words[2] : std::string(StructurePrefix) + words[2];
  try {
    // The answer is written exactly as returned, with no line end added, so redirected stdout can
    // be handed straight to packet show or packet check.
    io.out << client.SendRequest(words[0], structure, caRead, words[1]);
    return ExitOK;
  } catch (const std::exception& e) {
    WriteErrorLog(e, "qel8ctl", "read " + structure);
    io.err << "qel8ctl read: " << e.what() << "\n";
    return ExitFailed;
  }
}

int RunStart(const std::vector<std::string>& args, TCommandIO& io) {
  return RunStartStop(args, io, sQEL_START);
}
int RunStop(const std::vector<std::string>& args, TCommandIO& io) {
  return RunStartStop(args, io, sQEL_STOP);
}

// ExitLocal equals ExitUsage, so code 2 covers both a wrong command line and a protected write
// refused for lack of --confirm.
constexpr std::string_view kStartStopExit =
    "0\tthe node answered with code 0\n"
    "1\tthe node answered with another code, or the exchange failed\n"
    "2\tusage or local error, or a protected server's write not confirmed with --confirm (nothing sent)";

// Options lists only --json and the INI option. Any other "--word" is refused by CheckOptions
// before RunNodes runs.
QEL8CTL_COMMAND({
    .Name = "nodes",
    .Summary = "list the nodes a Common Server knows",
    .Usage = "nodes URL [--json] [--ini FILE]",
    .Description = "Lists the nodes the Common Server at URL knows, masters first, then by name: one line "
                   "per node with its name, GUID, type and URL, separated by tabs.",
    .Options = {kJsonOption, IniOption},
    .ExitStatus = "0\tlisted\n"
                  "1\tthe node list could not be fetched (no answer, a SOAP fault, an unreadable list): "
                  "nothing was listed\n"
                  "2\tusage or local error",
    .Examples = "qel8ctl nodes http://cs.example:8080/soap/VYLCommonWS\n"
                "qel8ctl nodes http://cs.example:8080/soap/VYLCommonWS --json | jq -r '.[].guid'",
    .Run = RunNodes,
});
QEL8CTL_COMMAND({
    .Name = "start",
    .Summary = "start replication on one node",
    .Usage = "start URL NODE-GUID [--confirm NODE-NAME] [--ini FILE]",
    .Description = "Asks the Common Server at URL to start replication on the node; prints the node's "
                   "code and message, separated by a tab. A protected Common Server is asked only with "
                   "--confirm and the node's name.",
    .Options = {ConfirmOption, IniOption},
    .ExitStatus = kStartStopExit,
    .Run = RunStart,
});
QEL8CTL_COMMAND({
    .Name = "stop",
    .Summary = "stop replication on one node",
    .Usage = "stop URL NODE-GUID [--confirm NODE-NAME] [--ini FILE]",
    .Description = "Asks the Common Server at URL to stop replication on the node; prints the node's "
                   "code and message, separated by a tab. A protected Common Server is asked only with "
                   "--confirm and the node's name.",
    .Options = {ConfirmOption, IniOption},
    .ExitStatus = kStartStopExit,
    .Run = RunStop,
});
// Only the INI option is accepted, so --confirm is refused here. read goes straight to the request
// with no confirmation step.
QEL8CTL_COMMAND({
    .Name = "read",
    .Summary = "one settings table of a node, as the decoded answer packet",
    .Usage = "read URL NODE-GUID TABLE [--ini FILE]",
    .Description = "Reads one settings table of the node (TABLE with or without the sQEL_ prefix) and "
                   "writes the answer packet as the node sent it, decoded, on stdout: input for packet "
                   "show and packet check.",
    .Options = {IniOption},
    .ExitStatus = "0\tthe answer was written\n"
                  "1\tthe exchange failed\n"
                  "2\tusage or local error",
    .Run = RunRead,
});

}  // namespace
}  // namespace qel::ctl
