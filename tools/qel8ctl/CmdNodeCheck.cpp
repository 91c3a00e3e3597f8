#include "CmdNodeCheck.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <ostream>

#include "ClientSetup.h"
#include "TableDir.h"
#include "editor/LoadSettings.h"
#include "editor/MappingCheck.h"
#include "editor/NodeTables.h"
#include "logging/Log.h"

namespace qel::ctl {

const std::string_view NodeCheckUsage = QEL8CTL_NODE_CHECK_USAGE;

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "qel8ctl node check: ";

int Usage(TCommandIO& io) {
  io.err << "usage:\n";
  PrintUsageLines(NodeCheckUsage, io.err);
  return ExitUsage;
}

// A required table that did not arrive is no finding about the node's settings: the node or the network
// failed, and a report would blame the settings for it.
bool ReadFromNode(const std::string& url, const std::string& guid, const std::vector<std::string>& args,
                  TNodeTables& tables, TCommandIO& io) {
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return false;
  TNodeLink link;
  link.Client = &client;
  link.URL = url;
  link.Node.FSGUID = guid;
  link.Node.FSName = guid;
  TLoadReport report = LoadFromNode(link, client.ParallelReads);
  int unread = 0;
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
    io.err << kPrefix << unread << " of " << RequiredTables().size() << " required tables could not be read"
           << LogHint() << "\n";
    return false;
  }
  for (TLoadedTable& loaded : report.Tables) tables.Add(loaded.Name, std::move(loaded.Table));
  return true;
}

bool ReadFromFile(const std::string& path, TNodeTables& tables, TCommandIO& io) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    io.err << kPrefix << "no such file: " << path << "\n";
    return false;
  }
  TLoadReport report = LoadFromFile(path);
  if (report.Tables.empty()) {
    io.err << kPrefix << path << " holds none of the tables (not a settings file?)" << LogHint() << "\n";
    return false;
  }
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
  if (tables.Count() == 0) {
    io.err << kPrefix << "no table file in " << dir << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunNodeCheck(const std::vector<std::string>& args, TCommandIO& io) {
  const auto words = PositionalArgs(args);
  const auto dir = FindOption(args, "--dir");
  if (words.empty() || words[0] != "check") return Usage(io);
  TNodeTables tables;
  bool read = false;
  try {
    if (dir) {
      if (words.size() != 1 || dir->empty()) return Usage(io);
      InitLog("log_qel8ctl");
      read = ReadFromDir(*dir, tables, io);
    } else if (words.size() == 2) {
      InitLog("log_qel8ctl");
      read = ReadFromFile(words[1], tables, io);
    } else if (words.size() == 3) {
      read = ReadFromNode(words[1], words[2], args, tables, io);
    } else {
      return Usage(io);
    }
    if (!read) return ExitCheckUnreadable;
    const TMappingReport report = CheckMapping(tables);
    io.out << report.Text;
    return report.HasError ? ExitCheckFindings : ExitCheckClean;
  } catch (const std::exception& e) {
    // INFO that cannot be read ends the check, as in the node window.
    io.err << kPrefix << "the check stopped: " << e.what() << "\n";
    return ExitCheckUnreadable;
  } catch (...) {
    io.err << kPrefix << "the check stopped: internal application error\n";
    return ExitCheckUnreadable;
  }
}

}  // namespace qel::ctl
