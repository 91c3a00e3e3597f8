/*
 * Runs the node mapping check from the command line on one of three sources: a node reached
 * through a Common Server URL and a node GUID, a folder of table files given with --dir, or a
 * single settings file. RunNodeCheck parses the words and picks the source by how many remain. It
 * fills one TNodeTables through ReadFromNode, ReadFromDir or ReadFromFile, then hands it to
 * CheckMapping and prints the report as text or JSON. A read failure is written to err and gives a
 * different exit code for a node than for local storage.
 */
#include "CmdNodeCheck.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <ostream>

#include "ClientSetup.h"
#include "JsonOutput.h"
#include "TableDir.h"
#include "editor/FleetCheck.h"
#include "editor/LoadSettings.h"
#include "editor/MappingCheck.h"
#include "editor/NodeTables.h"
#include "logging/Log.h"

namespace qel::ctl {

namespace {

namespace fs = std::filesystem;

const std::string kName = "node check";
// Begins every line this file writes to err, so each message names the command.
const std::string kPrefix = "qel8ctl node check: ";

// The report as a document: every line with its level, and whether it holds no error.
void PrintReportJson(const TMappingReport& report, std::ostream& out) {
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  // Errors and warnings are counted from the parsed report lines; a line at any other level goes
  // into lines but into neither count, so one ERROR and two WARNING lines among five give errors 1
  // and warnings 2.
  int errors = 0;
  int warnings = 0;
  for (const TReportLine& line : ReportLines(report.Text)) {
    errors += line.Level == TCheckLevel::Error ? 1 : 0;
    warnings += line.Level == TCheckLevel::Warning ? 1 : 0;
    lines.push_back({{"level", FleetLevelName(line.Level)}, {"text", line.Text}});
  }
  nlohmann::ordered_json doc;
  // clean is taken from the checker's HasError, not from the counted lines.
  doc["clean"] = !report.HasError;
  doc["errors"] = errors;
  doc["warnings"] = warnings;
  doc["lines"] = std::move(lines);
  PrintJson(doc, out);
}

// A required table that did not arrive is no finding about the node's settings: the node or the network
// failed, and a report would blame the settings for it.
bool ReadFromNode(const std::string& url, const std::string& guid, TQEL8Client& client, TNodeTables& tables,
                  TCommandIO& io) {
  TNodeLink link;
  link.Client = &client;
  link.URL = url;
  link.Node.FSGUID = guid;
  link.Node.FSName = guid;
  TLoadReport report = LoadFromNode(link, client.ParallelReads());
  int unread = 0;
  // A table counts as unread only when it is in Failed or Damaged and is also required; an
  // optional table that failed is passed over without a message.
  for (const std::string& name : FullLoadTables()) {
    const bool failed = std::find(report.Failed.begin(), report.Failed.end(), name) != report.Failed.end() ||
                        std::find(report.Damaged.begin(), report.Damaged.end(), name) != report.Damaged.end();
    if (!failed || !IsRequiredTable(name)) continue;
    ++unread;
    const auto reason = report.Reasons.find(name);
    io.err << kPrefix << name << ": " << (reason != report.Reasons.end() ? reason->second : "not read")
           << "\n";
  }
  if (unread > 0) {
    // The total is the size of RequiredTables, so two unread tables out of seven required ones
    // print as "2 of 7".
    io.err << kPrefix << unread << " of " << RequiredTables().size() << " required tables could not be read"
           << LogHint() << "\n";
    return false;
  }
  // Tables are handed over only when every required table arrived; each loaded table is moved out
  // of the report into tables.
  for (TLoadedTable& loaded : report.Tables) tables.Add(loaded.Name, std::move(loaded.Table));
  return true;
}

bool ReadFromFile(const std::string& path, TNodeTables& tables, TCommandIO& io) {
  std::error_code ec;
  // With an error_code this does not throw: a missing path, a folder or a failed query all count
  // as no such file.
  if (!fs::is_regular_file(path, ec)) {
    io.err << kPrefix << "no such file: " << path << "\n";
    return false;
  }
  TLoadReport report = LoadFromFile(path);
  // A file that yields no table at all is taken as something other than a settings file.
  if (report.Tables.empty()) {
    io.err << kPrefix << path << " holds none of the tables (not a settings file?)" << LogHint() << "\n";
    return false;
  }
  // Any damaged table stops the check, unlike a table that is simply absent from the file.
  if (!report.Damaged.empty()) {
    for (const std::string& name : report.Damaged)
      io.err << kPrefix << path << ": " << name << " unreadable\n";
    io.err << kPrefix << path << " not checked" << LogHint() << "\n";
    return false;
  }
  // A table the file lacks is a finding: the presence check reports it.
  for (TLoadedTable& loaded : report.Tables) tables.Add(loaded.Name, std::move(loaded.Table));
  return true;
}

bool ReadFromDir(const std::string& dir, TNodeTables& tables, TCommandIO& io) {
  // The report alone goes to out: the folder's notes about skipped files go to err.
  TCommandIO notes{io.in, io.err, io.err};
  if (!ReadTableDir(dir, tables, notes, kPrefix)) return false;
  // A folder that was read without error but held no table file is still a failure.
  if (tables.Count() == 0) {
    io.err << kPrefix << "no table file in " << dir << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunNodeCheck(const std::vector<std::string>& given, TCommandIO& io) {
  std::vector<std::string> args = given;
  // --json is removed before the positional words are taken, so it may stand anywhere on the line.
  const bool json = TakeFlag(args, "--json");
  auto words = PositionalArgs(args);
  const auto dir = FindOption(args, "--dir");
  // The first positional word must be check; the words after it choose the source: none with
  // --dir, one for a file, two for URL and GUID.
  if (words.empty() || words[0] != "check") return UsageError(io, kName, "expected the word check");
  words.erase(words.begin());
  TNodeTables tables;
  bool read = false;
  // Tables a node could not deliver are a failure out there; local ones that cannot be read, a local error.
  bool fromNode = false;
  try {
    if (dir) {
      // --dir excludes any positional word.
      if (!words.empty())
        return UsageError(io, kName, "unexpected argument \"" + words[0] + "\" beside --dir");
      if (dir->empty()) return UsageError(io, kName, "--dir needs a folder name");
      InitLog("log_qel8ctl");
      read = ReadFromDir(*dir, tables, io);
    } else if (words.size() == 1) {
      InitLog("log_qel8ctl");
      read = ReadFromFile(words[0], tables, io);
    } else if (words.size() == 2) {
      TQEL8Client client;
      // A client that cannot be prepared returns here, before fromNode is set.
      if (!PrepareClient(args, client, io)) return ExitLocal;
      fromNode = true;
      read = ReadFromNode(words[0], words[1], client, tables, io);
    } else if (words.empty()) {
      return UsageError(io, kName,
                        "expected a Common Server URL and a node GUID, --dir DIR or a settings file");
    } else {
      return UsageError(io, kName, "unexpected argument \"" + words[2] + "\"");
    }
    // fromNode picks which unread code is returned: both node codes equal ExitFailed, the local
    // one ExitLocal.
    if (!read) return fromNode ? ExitCheckNodeUnread : ExitCheckUnreadable;
    const TMappingReport report = CheckMapping(tables);
    if (json)
      PrintReportJson(report, io.out);
    else
      io.out << report.Text;
    // Warnings alone still give ExitCheckClean; only HasError gives ExitCheckFindings.
    return report.HasError ? ExitCheckFindings : ExitCheckClean;
  } catch (const std::exception& e) {
    // INFO that cannot be read ends the check, as in the node window.
    io.err << kPrefix << "the check stopped: " << e.what() << "\n";
  } catch (...) {
    io.err << kPrefix << "the check stopped: internal application error\n";
  }
  // Reached only after an exception; for example, an exception while checking a node's tables
  // returns ExitCheckNodeUnread.
  return fromNode ? ExitCheckNodeUnread : ExitCheckUnreadable;
}

namespace {

int RunCheckCommand(const std::vector<std::string>& args, TCommandIO& io) {
  // RunNodeCheck requires check as its first word, so the wrapper puts it in front of the
  // arguments.
  std::vector<std::string> words = {"check"};
  words.insert(words.end(), args.begin(), args.end());
  return RunNodeCheck(words, io);
}

}  // namespace

QEL8CTL_COMMAND({
    .Name = "node check",
    .Summary = "the mapping check report of a node, a table folder or a settings file",
    .Usage = "node check URL NODE-GUID [--json] [--ini FILE]\n"
             "node check --dir DIR [--json]\n"
             "node check FILE.VYL [--json]",
    .Description =
        "Runs the mapping check of the node window (\"Check Mapping\") on the node's tables, a folder of "
        "table "
        "files or a settings file, and prints its report exactly as the window shows it: one [GOOD], "
        "[WARNING] or [ERROR] line per finding. Nothing else goes to stdout; why tables could not be read "
        "goes to stderr.",
    .Options = {{"--dir", "DIR", "check the tables of this folder of table files"},
                {"--json", "",
                 R"(the report as {"clean", "errors", "warnings", "lines": [{"level", "text"}]})"},
                IniOption},
    .ExitStatus = "0	no error line (warnings allowed)\n"
                  "1	an error line, or the node's tables could not be read (no answer, a refusal)\n"
                  "2	usage or local error: the folder or file is missing or damaged",
    .Examples = "qel8ctl node check --dir kazan || echo \"kazan needs attention\"",
    .Run = RunCheckCommand,
});

}  // namespace qel::ctl
