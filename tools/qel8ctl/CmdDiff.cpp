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

namespace qel::ctl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "diff A B [--json] [--ini FILE]   (A, B: URL#NODE-GUID, a settings file or a folder of <TABLE>.xml; "
    "exit 0 equal, 1 different, 2 error)";

int Usage(TCommandIO& io) {
  io.err << "usage:\n";
  PrintUsageLines(kUsage, io.err);
  return ExitUsage;
}

// Reads one side into tables; false (with the reason on io.err) when it cannot be read whole, since a diff
// of half a node would name differences that are not there.
bool ReadSide(const std::string& source, const std::vector<std::string>& args, TNodeTables& tables,
              TCommandIO& io) {
  const std::string prefix = "qel8ctl diff: ";
  const auto hash = source.rfind('#');
  if (hash != std::string::npos && (source.starts_with("http://") || source.starts_with("https://"))) {
    TQEL8Client client;
    if (!PrepareClient(args, client, io)) return false;
    TNodeLink link;
    link.Client = &client;
    link.URL = source.substr(0, hash);
    link.Node = NodeRecordOf(client, link.URL, source.substr(hash + 1));
    TLoadReport report = LoadFromNode(link, client.ParallelReads);
    if (!report.Failed.empty() || !report.Damaged.empty()) {
      io.err << prefix << source << ": " << report.Summary();
      for (const auto& [table, reason] : report.Reasons) io.err << "\n  " << table << ": " << reason;
      io.err << LogHint() << "\n";
      return false;
    }
    for (auto& t : report.Tables) tables.Add(t.Name, std::move(t.Table));
    // Every node holds the required tables: an answer without one is a refusal (an unknown node, say).
    for (const auto& name : RequiredTables()) {
      const TMemData* table = tables.FindTable(name);
      if (table == nullptr || !table->Active()) {
        io.err << prefix << source << ": the node sent no data for " << name << LogHint() << "\n";
        return false;
      }
    }
    return true;
  }
  std::error_code ec;
  if (fs::is_directory(source, ec)) {
    std::ostringstream quiet;  // which files a folder lacks is not part of a diff
    TCommandIO dirIO{io.in, quiet, io.err};
    return ReadTableDir(source, tables, dirIO, prefix);
  }
  if (fs::is_regular_file(source, ec)) {
    InitLog("log_qel8ctl");
    TLoadReport report = LoadFromFile(source);
    if (report.Tables.empty()) {
      io.err << prefix << source << ": not a readable settings file" << LogHint() << "\n";
      return false;
    }
    for (auto& t : report.Tables) tables.Add(t.Name, std::move(t.Table));
    return true;
  }
  io.err << prefix << "no such node, file or folder: " << source << "\n";
  return false;
}

int RunDiff(const std::vector<std::string>& args, TCommandIO& io) {
  std::vector<std::string> rest = args;
  const bool json = TakeFlag(rest, "--json");
  const auto words = PositionalArgs(rest);
  if (words.size() != 2) return Usage(io);
  TNodeTables a, b;
  if (!ReadSide(words[0], rest, a, io) || !ReadSide(words[1], rest, b, io)) return ExitUsage;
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

QEL8CTL_COMMAND("diff", kUsage, RunDiff);

}  // namespace qel::ctl
