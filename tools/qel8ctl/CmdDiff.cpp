// qel8ctl diff A B: a table-aware comparison of two sets of a node's settings, each read from a node
// (URL#NODE-GUID), a settings file or a folder of table files. Rows are matched by key, so the output names
// the rows added, removed and changed, and for a changed row the columns with their old and new values.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ClientSetup.h"
#include "CommandRegistry.h"
#include "DiffOutput.h"
#include "TableDir.h"
#include "editor/LoadSettings.h"
#include "editor/TableDiff.h"
#include "logging/Log.h"
#include "text/TerminalText.h"

namespace qel::ctl {
namespace {

namespace fs = std::filesystem;

// Reads one side into tables: ExitOK, or (with the reason on io.err) ExitFailed for a node that could not be
// read whole and ExitLocal for a file or folder, since a diff of half a node would name differences that are
// not there.
int ReadSide(const std::string& source, const std::vector<std::string>& args, TNodeTables& tables,
             TCommandIO& io) {
  const std::string prefix = "qel8ctl diff: ";
  // What the messages call this side: a node's URL without its credentials.
  const std::string shown = TerminalText(MaskUrlCredentials(source));
  const auto hash = source.rfind('#');
  if (hash != std::string::npos && (source.starts_with("http://") || source.starts_with("https://"))) {
    TQEL8Client client;
    if (!PrepareClient(args, client, io)) return ExitLocal;
    TNodeLink link;
    link.Client = &client;
    link.URL = source.substr(0, hash);
    link.Node = NodeRecordOf(client, link.URL, source.substr(hash + 1));
    TLoadReport report = LoadFromNode(link, client.ParallelReads());
    if (!report.Failed.empty() || !report.Damaged.empty()) {
      io.err << prefix << shown << ": " << report.Summary();
      for (const auto& [table, reason] : report.Reasons)
        io.err << "\n  " << TerminalText(table) << ": " << TerminalText(MaskUrlCredentials(reason));
      io.err << LogHint() << "\n";
      return ExitFailed;
    }
    for (auto& t : report.Tables) tables.Add(t.Name, std::move(t.Table));
    // Every node holds the required tables: an answer without one is a refusal (an unknown node, say).
    for (const auto& name : RequiredTables()) {
      const TMemData* table = tables.FindTable(name);
      if (table == nullptr || !table->Active()) {
        io.err << prefix << shown << ": the node sent no data for " << name << LogHint() << "\n";
        return ExitFailed;
      }
    }
    return ExitOK;
  }
  std::error_code ec;
  if (fs::is_directory(source, ec)) {
    std::ostringstream quiet;  // which files a folder lacks is not part of a diff
    TCommandIO dirIO{io.in, quiet, io.err};
    return ReadTableDir(source, tables, dirIO, prefix) ? ExitOK : ExitLocal;
  }
  if (fs::is_regular_file(source, ec)) {
    InitLog("log_qel8ctl");
    TLoadReport report = LoadFromFile(source);
    if (report.Tables.empty()) {
      io.err << prefix << shown << ": not a readable settings file" << LogHint() << "\n";
      return ExitLocal;
    }
    for (auto& t : report.Tables) tables.Add(t.Name, std::move(t.Table));
    return ExitOK;
  }
  io.err << prefix << "no such node, file or folder: " << shown << "\n";
  return ExitLocal;
}

int RunDiff(const std::vector<std::string>& args, TCommandIO& io) {
  std::vector<std::string> rest = args;
  const bool json = TakeFlag(rest, "--json");
  const auto words = PositionalArgs(rest);
  if (const auto problem = CheckWords(
          words, {"two sets of settings to compare (A and B)", "a second set of settings to compare (B)"}))
    return UsageError(io, "diff", *problem);
  TNodeTables a, b;
  if (const int code = ReadSide(words[0], rest, a, io); code != ExitOK) return code;
  if (const int code = ReadSide(words[1], rest, b, io); code != ExitOK) return code;
  const auto diffs = DiffNodeTables(a, b);
  if (json)
    PrintDiffJson(diffs, a, b, io.out);
  else
    PrintDiffText(diffs, a, b, io.out);
  for (const auto& d : diffs)
    if (!d.Equal()) return ExitFailed;
  return ExitOK;
}

}  // namespace

QEL8CTL_COMMAND({
    .Name = "diff",
    .Summary = "compare two sets of a node's settings table by table",
    .Usage = "diff A B [--json] [--ini FILE]",
    .Description =
        "Compares two sets of a node's settings, each read from a node (URL#NODE-GUID), a settings file "
        "(*.VYL) or a folder of table files (<TABLE>.xml, as node load writes it). Rows are matched by key "
        "(GUID; INFO by PARAMETR and ID; LIST_* by both GUIDs; otherwise the whole row), so the output names "
        "the rows added (+), removed (-) and changed (~), with old -> new for each changed column. Passwords "
        "show as ***. A side that cannot be read whole is an error, never a difference.",
    .Options = {{"--json", "",
                 R"(the differences as {"equal", "tables": [{"name", "equal", "only_in", "key", "added", )"
                 R"("removed", "changed", "rows"}]})"},
                IniOption},
    .ExitStatus = "0\tequal\n"
                  "1\tdifferent, or a node could not be read whole\n"
                  "2\tusage or local error: a file or folder is missing or damaged",
    .Examples = "qel8ctl diff http://cs.example:8080/soap/VYLCommonWS#NODE-GUID kazan\n"
                "qel8ctl diff kazan.VYL samara.VYL --json",
    .Run = RunDiff,
});

}  // namespace qel::ctl
