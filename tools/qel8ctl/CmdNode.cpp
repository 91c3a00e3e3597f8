// qel8ctl node load|save|export|pure-mapping: a node's settings tables between its Common Server, a folder
// of data packets (one <TABLE>.xml per table) and settings files, through the same core as the node window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ClientSetup.h"
#include "CmdNodeCheck.h"
#include "CmdNodeInstall.h"
#include "CommandRegistry.h"
#include "DiffOutput.h"
#include "TableDir.h"
#include "editor/LoadSettings.h"
#include "editor/NodeTables.h"
#include "editor/SaveSettings.h"
#include "editor/Snapshot.h"
#include "editor/TableDiff.h"
#include "logging/Log.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"

namespace qel::ctl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "node load URL NODE-GUID --dir DIR [--ini FILE]          (every table as DIR/<TABLE>.xml)\n"
    "node save URL NODE-GUID --dir DIR [--dry-run] [--no-snapshot] [--ini FILE]   (every DIR/<TABLE>.xml to "
    "the node, after a snapshot of what it held; --dry-run shows what would change and sends nothing)\n"
    "node export URL SOURCE-DIR --to NODE-GUID[,NODE-GUID...] [--no-snapshot] [--ini FILE]   (INFO's "
    "MVERSION + mapping tables)\n"
    "node snapshots URL NODE-GUID [--ini FILE]              (the node's snapshots, newest first; restore one "
    "with node save --dir <its folder>)\n"
    "node pure-mapping (--dir DIR | FILE.VYL) OUT.VYL        (settings file without the runtime "
    "tables)\n" QEL8CTL_NODE_CHECK_USAGE "\n" QEL8CTL_NODE_INSTALL_USAGE;

// The options of the node commands that take no value.
struct TFlags {
  bool DryRun = false;
  bool NoSnapshot = false;
};

int Usage(TCommandIO& io) {
  io.err << "usage:\n";
  PrintUsageLines(kUsage, io.err);
  return ExitUsage;
}

// One line per table sent: TABLE, saved|failed|not sent, the node's code ("-" without an answer) and its
// message or why there was none. withNode puts the node's name first.
void PrintOutcomes(const TSaveReport& report, bool withNode, TCommandIO& io) {
  for (const TTableOutcome& o : report.Outcomes) {
    if (withNode) io.out << o.Node << "\t";
    io.out << o.Table << "\t";
    if (!o.Sent) {
      io.out << "not sent\t-\t" << o.Message << "\n";
    } else if (o.Ok) {
      io.out << "saved\t" << o.Code << "\t" << o.Message << "\n";
    } else {
      // A node that answered says so with a nonzero code; code 0 on a failure means no readable answer.
      io.out << "failed\t" << (o.Code != 0 ? std::to_string(o.Code) : std::string("-")) << "\t" << o.Message
             << "\n";
    }
  }
}

int FinishSend(const TSaveReport& report, const std::string& prefix, TCommandIO& io) {
  if (report.FailedCount() == 0 && report.NotSentCount() == 0) return ExitOK;
  io.err << prefix << report.Summary("saved") << LogHint() << "\n";
  return ExitFailed;
}

int RunLoad(const std::vector<std::string>& words, const std::vector<std::string>& args, TCommandIO& io) {
  const auto dir = FindOption(args, "--dir");
  if (words.size() != 3 || !dir || dir->empty()) return Usage(io);
  const std::string prefix = "qel8ctl node load: ";
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (!fs::is_directory(*dir, ec)) {
    io.err << prefix << "cannot create the folder " << *dir << "\n";
    return ExitFailed;
  }
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitFailed;
  TNodeLink link;
  link.Client = &client;
  link.URL = words[1];
  link.Node.FSGUID = words[2];
  link.Node.FSName = words[2];
  const TLoadReport report = LoadFromNode(link, client.ParallelReads);

  int failed = 0;
  for (const std::string& name : FullLoadTables()) {
    const fs::path path = fs::path(*dir) / TableFileName(name);
    std::string failure;
    const auto loaded = std::find_if(report.Tables.begin(), report.Tables.end(),
                                     [&](const TLoadedTable& t) { return t.Name == name; });
    if (loaded == report.Tables.end()) {
      failure = "no usable answer";
    } else if (std::find(report.Damaged.begin(), report.Damaged.end(), name) != report.Damaged.end()) {
      failure = "the answer could not be read";
    } else if (!loaded->Table->Active() && IsRequiredTable(name)) {
      // Every node holds the required tables: no data packet means a refusal or a fault. An empty file would
      // throw the old one away, and the next save would send the table without its rows.
      failure = "the answer holds no data packet for " + name;
    } else {
      try {
        // An optional table the node does not hold gives an empty file: a save sends it back without data,
        // as the window does with such a page.
        TMemDataWithXML& table = *loaded->Table;
        WriteFileWhole(path, table.Active() ? WriteDataPacket(table, true, false, false) : std::string());
        if (table.Active()) {
          io.out << name << "\t" << table.RecordCount() << (table.RecordCount() == 1 ? " row\n" : " rows\n");
        } else {
          io.out << name << "\tno data packet in the answer (empty " << TableFileName(name) << ")\n";
        }
        continue;
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    ++failed;
    io.out << name << "\tfailed: " << failure;
    if (fs::exists(path, ec)) io.out << " (the old " << TableFileName(name) << " is kept)";
    io.out << "\n";
  }
  if (failed == 0) return ExitOK;
  io.err << prefix << failed << " of " << FullLoadTables().size() << " tables failed" << LogHint() << "\n";
  return ExitFailed;
}

// Takes the snapshot before a write and says where it went; false (with the reason, nothing sent) when there
// is none.
bool Snapshot(const TNodeLink& link, TQEL8Client& client, const std::string& action,
              const std::vector<std::string>& replacing, const std::string& prefix, TCommandIO& io) {
  const auto snapshot =
      TakeSnapshot(link, client.ParallelReads, ReadSnapshotSettings(client.IniPath), action, replacing);
  if (!snapshot->Ok) {
    io.err << prefix << "no snapshot of " << link.Node.FSName << ": " << snapshot->Reason
           << "; nothing sent (--no-snapshot writes without one)" << LogHint() << "\n";
    return false;
  }
  io.out << "snapshot of " << link.Node.FSName << ": " << snapshot->Info.Folder << "\n";
  return true;
}

int RunSnapshots(const std::vector<std::string>& words, const std::vector<std::string>& args,
                 TCommandIO& io) {
  if (words.size() != 3) return Usage(io);
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitFailed;
  const TSnapshotSettings settings = ReadSnapshotSettings(client.IniPath);
  const auto list = ListSnapshots(settings.Root, words[2]);
  if (list.empty()) io.out << "no snapshots of " << words[2] << " in " << settings.Root << "\n";
  for (const TSnapshotInfo& s : list) {
    io.out << s.Time << "\t" << s.Action << "\t" << s.NodeName << "\t" << s.Tables.size() << " tables, "
           << s.TotalRows() << " rows\t" << s.Folder << "\n";
  }
  return ExitOK;
}

int RunSave(const std::vector<std::string>& words, const std::vector<std::string>& args, const TFlags& flags,
            TCommandIO& io) {
  const auto dir = FindOption(args, "--dir");
  if (words.size() != 3 || !dir || dir->empty()) return Usage(io);
  const std::string prefix = "qel8ctl node save: ";
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitFailed;
  TNodeTables tables;
  if (!ReadTableDir(*dir, tables, io, prefix)) {
    io.err << prefix << "nothing sent\n";
    return ExitFailed;
  }
  if (tables.Count() == 0) {
    io.err << prefix << "no table file in " << *dir << ", nothing sent\n";
    return ExitFailed;
  }
  TNodeLink link;
  link.Client = &client;
  link.URL = words[1];
  link.Node = NodeRecordOf(client, words[1], words[2]);
  if (flags.DryRun) {
    // What the node holds now against what the folder would send; nothing is stored or sent.
    TLoadReport live = LoadFromNode(link, client.ParallelReads);
    TNodeTables held;
    for (TLoadedTable& t : live.Tables) held.Add(t.Name, std::move(t.Table));
    if (held.Count() == 0) {
      io.err << prefix << link.Node.FSName << " did not answer, nothing to compare" << LogHint() << "\n";
      return ExitFailed;
    }
    PrintDiffText(DiffWrite(held, tables), held, tables, io.out);
    io.out << "dry run: nothing sent\n";
    return ExitOK;
  }
  if (!flags.NoSnapshot) {
    std::vector<std::string> names;
    for (int i = 0; i < tables.Count(); ++i) names.push_back(tables.Table(i).Name);
    if (!Snapshot(link, client, "save", names, prefix, io)) return ExitFailed;
  }
  const TSaveReport report = SaveOnServer(link, PrepareSave(tables));
  PrintOutcomes(report, false, io);
  return FinishSend(report, prefix, io);
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    std::string item = text.substr(start, end - start);
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

int RunExport(const std::vector<std::string>& words, const std::vector<std::string>& args,
              const TFlags& flags, TCommandIO& io) {
  const auto to = FindOption(args, "--to");
  const std::vector<std::string> guids = to ? SplitList(*to) : std::vector<std::string>();
  if (words.size() != 3 || guids.empty()) return Usage(io);
  const std::string prefix = "qel8ctl node export: ";
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitFailed;
  TNodeTables tables;
  if (!ReadTableDir(words[2], tables, io, prefix)) {
    io.err << prefix << "nothing sent\n";
    return ExitFailed;
  }
  const std::vector<TTablePacket> packets = PrepareExport(tables);
  if (packets.empty()) {
    io.err << prefix << "neither INFO nor a mapping table in " << words[2] << ", nothing sent\n";
    return ExitFailed;
  }
  TNodeLink link;
  link.Client = &client;
  link.URL = words[1];
  const TNodeList targets = NodeRecordsOf(client, words[1], guids);
  if (!flags.NoSnapshot) {
    // Every target's snapshot first: an export that would leave one node without a way back does not start.
    std::vector<std::string> names;
    for (const TTablePacket& p : packets) names.push_back(p.Name);
    for (const auto& [name, node] : targets) {
      TNodeLink target = link;
      target.Node = *node;
      if (!Snapshot(target, client, "export", names, prefix, io)) return ExitFailed;
    }
  }
  const TSaveReport report = ExportMapping(link, targets, packets);
  PrintOutcomes(report, true, io);
  return FinishSend(report, prefix, io);
}

int RunPureMapping(const std::vector<std::string>& words, const std::vector<std::string>& args,
                   TCommandIO& io) {
  const auto dir = FindOption(args, "--dir");
  if (words.size() != (dir ? 2u : 3u) || (dir && dir->empty())) return Usage(io);
  const std::string prefix = "qel8ctl node pure-mapping: ";
  const std::string& out = words.back();
  InitLog("log_qel8ctl");
  TNodeTables tables;
  if (dir) {
    if (!ReadTableDir(*dir, tables, io, prefix)) {
      io.err << prefix << out << " not written\n";
      return ExitFailed;
    }
  } else {
    const std::string& source = words[1];
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
      io.err << prefix << "no such file: " << source << "\n";
      return ExitFailed;
    }
    TLoadReport report = LoadFromFile(source);
    if (report.Tables.empty()) {
      io.err << prefix << source << " holds none of the tables (not a settings file?), " << out
             << " not written" << LogHint() << "\n";
      return ExitFailed;
    }
    for (const std::string& name : report.Failed) io.out << name << "\tskipped: not in " << source << "\n";
    if (!report.Damaged.empty()) {
      for (const std::string& name : report.Damaged)
        io.err << prefix << source << ": " << name << " unreadable\n";
      io.err << prefix << out << " not written" << LogHint() << "\n";
      return ExitFailed;
    }
    for (TLoadedTable& t : report.Tables) tables.Add(t.Name, std::move(t.Table));
  }
  if (tables.Count() == 0) {
    io.err << prefix << "no tables to take from, " << out << " not written\n";
    return ExitFailed;
  }
  const TPureMappingResult result = SavePureMapping(out, tables);
  if (!result.Ok) {
    io.err << prefix << out << " not written: " << result.Error << LogHint() << "\n";
    return ExitFailed;
  }
  io.out << "pure mapping written to " << out << "\n";
  return ExitOK;
}

int RunNode(const std::vector<std::string>& given, TCommandIO& io) {
  std::vector<std::string> args = given;
  TFlags flags;
  flags.DryRun = TakeFlag(args, "--dry-run");
  flags.NoSnapshot = TakeFlag(args, "--no-snapshot");
  const auto words = PositionalArgs(args);
  if (words.empty()) return Usage(io);
  if (words[0] == "load") return RunLoad(words, args, io);
  if (words[0] == "save") return RunSave(words, args, flags, io);
  if (words[0] == "export") return RunExport(words, args, flags, io);
  if (words[0] == "snapshots") return RunSnapshots(words, args, io);
  if (words[0] == "pure-mapping") return RunPureMapping(words, args, io);
  if (words[0] == "check") return RunNodeCheck(args, io);
  if (words[0] == "install") return RunNodeInstall(args, io);
  return Usage(io);
}

}  // namespace

QEL8CTL_COMMAND("node", kUsage, RunNode);

}  // namespace qel::ctl
