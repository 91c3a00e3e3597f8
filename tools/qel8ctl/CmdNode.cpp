// qel8ctl node save|export|snapshots|pure-mapping: a node's settings tables from a folder of data packets
// (one <TABLE>.xml per table) or a settings file to the node or a new settings file, through the same core as
// the node window.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ClientSetup.h"
#include "CommandRegistry.h"
#include "DiffOutput.h"
#include "TableDir.h"
#include "editor/LoadSettings.h"
#include "editor/NodeSession.h"
#include "editor/NodeTables.h"
#include "editor/SaveSettings.h"
#include "editor/Snapshot.h"
#include "editor/TableDiff.h"
#include "editor/WriteGuard.h"
#include "logging/Log.h"
#include "text/TerminalText.h"

namespace qel::ctl {
namespace {

namespace fs = std::filesystem;

// One line per table sent: TABLE, saved|unconfirmed|failed|not sent, the node's code ("-" without a status)
// and its message or why there was none. withNode puts the node's name first.
void PrintOutcomes(const TSaveReport& report, bool withNode, TCommandIO& io) {
  // Outcomes are printed in the order the report holds them, one tab-separated line each, and
  // every text field goes through TerminalText before it reaches stdout.
  for (const TTableOutcome& o : report.Outcomes) {
    // Only node export passes withNode as true, since it writes to several nodes; node save writes
    // to one and leaves the column out.
    if (withNode) io.out << TerminalText(o.Node) << "\t";
    io.out << TerminalText(o.Table) << "\t";
    const std::string message = TerminalText(o.Message);
    // The checks run in this order: a table that was not sent is reported as not sent whatever its
    // other fields hold, and Ok comes before Unconfirmed, so a table marked both is printed as
    // saved.
    if (!o.Sent) {
      io.out << "not sent\t-\t" << message << "\n";
    } else if (o.Ok) {
      io.out << "saved\t" << o.Code << "\t" << message << "\n";
    } else if (o.Unconfirmed) {
      // An unconfirmed table always shows "-" in the code column, whatever Code holds.
      io.out << "unconfirmed\t-\t" << message << "\n";
    } else {
      // A node that answered says so with a nonzero code; code 0 on a failure means no readable answer.
      io.out << "failed\t" << (o.Code != 0 ? std::to_string(o.Code) : std::string("-")) << "\t" << message
             << "\n";
    }
  }
}

// A table sent without confirmation is no failure: the exit stays 0, with a warning line.
int FinishSend(const TSaveReport& report, const std::string& prefix, TCommandIO& io) {
  // Exit 0 needs every table to have been sent and none to have failed. For example, five tables
  // with four saved and one unconfirmed give a warning line and 0, while one failed or one unsent
  // table gives 1.
  if (report.FailedCount() == 0 && report.NotSentCount() == 0) {
    if (report.UnconfirmedCount() > 0) io.err << prefix << "warning: " << report.Summary("saved") << "\n";
    return ExitOK;
  }
  // The summary is printed with the same "saved" wording as the warning, followed by the log hint.
  io.err << prefix << report.Summary("saved") << LogHint() << "\n";
  return ExitFailed;
}

// The write guard as the node window runs it, with the command line in place of the user: the protected
// server's --confirm, then a snapshot of every target (unless --no-snapshot) and each one's preview on
// stdout. ExitOK when the write may go; otherwise the exit code, with the reason on io.err and no snapshot
// kept.
int GuardWrite(TWriteGuard& guard, const TNodeLink& link, TQEL8Client& client, bool noSnapshot,
               const std::vector<std::string>& args, const std::string& prefix, TCommandIO& io) {
  // The target names are handed over as a callable rather than a list. A refused or missing
  // --confirm returns ExitLocal before any snapshot is taken.
  if (!ConfirmProtectedWrite(
          client, link.URL, [&guard] { return guard.TargetNames(); }, args, prefix, io))
    return ExitLocal;
  // With --no-snapshot the guard skips its snapshots and the function returns at once, so no
  // preview is printed and Agree is called for no target.
  if (noSnapshot) {
    guard.SkipSnapshots();
    return ExitOK;
  }
  // Snapshots of all targets are taken before any of them is judged, with the client's
  // ParallelReads and the snapshot settings read from its INI file.
  guard.TakeSnapshots(link, client.ParallelReads(), ReadSnapshotSettings(client.IniPath()));
  const std::vector<std::string> names = guard.TargetNames();
  // An export that would leave one node without a way back sends nothing to any.
  for (size_t i = 0; i < names.size(); ++i) {
    // Only a target whose step is tsAskWithoutSnapshot stops the write. The first such target is
    // reported and the whole guard abandoned, so with three targets and one failed snapshot
    // nothing goes to the other two either.
    if (guard.StepOf(i, true) != TTargetStep::tsAskWithoutSnapshot) continue;
    io.err << prefix << "no snapshot of " << TerminalText(names[i]) << ": "
           << TerminalText(guard.Snapshot(i).Reason) << "; nothing sent (--no-snapshot writes without one)"
           << LogHint() << "\n";
    guard.Abandon();
    return ExitFailed;
  }
  // The checking loop runs to its end before this one starts, so no preview is printed unless
  // every target has a snapshot.
  for (size_t i = 0; i < names.size(); ++i) {
    io.out << "snapshot of " << TerminalText(names[i]) << ": " << TerminalText(guard.Snapshot(i).Info.Folder)
           << "\n";
    // Each previewed table's diff is gathered into one list, so that PrintDiffText compares the
    // snapshot's live tables with the guard's outgoing tables in a single listing.
    const TWritePreview preview = guard.Preview(i, nullptr, {});
    std::vector<TTableDiff> diffs;
    for (const TPreviewTable& table : preview.Tables) diffs.push_back(table.Diff);
    io.out << "what " << guard.Caption() << " changes on " << TerminalText(names[i]) << ":\n";
    PrintDiffText(diffs, guard.Snapshot(i).Live, guard.Outgoing(), io.out);
    // A target is agreed only after its snapshot folder and its preview have been printed.
    guard.Agree(i);
  }
  return ExitOK;
}

// Reads nothing from the node. It lists the snapshot folders kept under the configured root for
// the GUID and the server URL, passed in that order, the reverse of the command line.
int RunSnapshots(const std::vector<std::string>& args, TCommandIO& io) {
  const auto words = PositionalArgs(args);
  if (const auto problem = CheckWords(words, {"a Common Server URL", "a node GUID"}))
    return UsageError(io, "node snapshots", *problem);
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitLocal;
  const TSnapshotSettings settings = ReadSnapshotSettings(client.IniPath());
  const auto list = ListSnapshots(settings.Root, words[1], words[0]);
  // An empty list is not an error: the line goes to stdout and the exit stays 0.
  if (list.empty())
    io.out << "no snapshots of " << TerminalText(words[1]) << " in " << TerminalText(settings.Root) << "\n";
  for (const TSnapshotInfo& s : list) {
    io.out << TerminalText(s.Time) << "\t" << TerminalText(s.Action) << "\t" << TerminalText(s.NodeName)
           << "\t" << s.Tables.size() << " tables, " << s.TotalRows() << " rows\t" << TerminalText(s.Folder)
           << "\n";
  }
  return ExitOK;
}

int RunSave(const std::vector<std::string>& given, TCommandIO& io) {
  const std::string name = "node save";
  // The flags are taken from a copy, since the given list is const.
  std::vector<std::string> args = given;
  const bool dryRun = TakeFlag(args, "--dry-run");
  const bool noSnapshot = TakeFlag(args, "--no-snapshot");
  const auto words = PositionalArgs(args);
  const auto dir = FindOption(args, "--dir");
  if (const auto problem = CheckWords(words, {"a Common Server URL", "a node GUID"}))
    return UsageError(io, name, *problem);
  // An empty --dir value is refused like a missing one.
  if (!dir || dir->empty())
    return UsageError(io, name, "expected --dir DIR (the folder of table files to send)");
  const std::string prefix = "qel8ctl node save: ";
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitLocal;
  // A snapshot goes back only to the node it was taken of.
  if (const auto problem = SnapshotNodeProblem(*dir, words[1]);
      problem && fs::exists(fs::path(*dir) / "snapshot.ini")) {
    // This is reached only when the folder holds a snapshot.ini. A plain folder of table files is
    // sent whatever SnapshotNodeProblem says about it.
    io.err << prefix << *problem << ", nothing sent\n";
    return ExitLocal;
  }
  TNodeTables tables;
  if (!ReadTableDir(*dir, tables, io, prefix)) {
    io.err << prefix << "nothing sent\n";
    return ExitLocal;
  }
  // A folder that reads without error but holds no table file sends nothing.
  if (tables.Count() == 0) {
    io.err << prefix << "no table file in " << *dir << ", nothing sent\n";
    return ExitLocal;
  }
  TNodeLink link;
  link.Client = &client;
  link.URL = words[0];
  // The node record is looked up by URL and GUID. Its FSName names the node in messages and in the
  // guard's target list.
  link.Node = NodeRecordOf(client, words[0], words[1]);
  if (dryRun) {
    // What the node holds now against what the folder would send; nothing is stored or sent.
    TLoadReport live = LoadFromNode(link, client.ParallelReads());
    TNodeTables held;
    for (TLoadedTable& t : live.Tables) held.Add(t.Name, std::move(t.Table));
    // An empty load is taken as a node that did not answer: with nothing to diff against, the dry
    // run exits 1 instead of showing every table as new.
    if (held.Count() == 0) {
      io.err << prefix << TerminalText(link.Node.FSName) << " did not answer, nothing to compare" << LogHint()
             << "\n";
      return ExitFailed;
    }
    // The diff runs from what the node holds (held) to what the folder would send (tables).
    PrintDiffText(DiffWrite(held, tables), held, tables, io.out);
    io.out << "dry run: nothing sent\n";
    return ExitOK;
  }
  // The write sends the folder's tables, which live until the end of this function.
  TWriteGuard guard("Save settings on server", "save",
                    TNodeList{{link.Node.FSName, std::make_shared<TQEL_ServiceData>(link.Node)}},
                    std::shared_ptr<const TNodeTables>(&tables, [](const TNodeTables*) {}));
  // Any exit code but ExitOK from the guard is returned as it stands, with nothing sent.
  if (const int refused = GuardWrite(guard, link, client, noSnapshot, args, prefix, io); refused != ExitOK)
    return refused;
  const TSaveReport report = TNodeSession::Send(guard, link);
  PrintOutcomes(report, false, io);
  return FinishSend(report, prefix, io);
}

// Splits on commas, trims spaces (not tabs) at both ends of each item and drops empty items. For
// example, " a, ,b," gives "a" and "b".
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // Using <= lets the part after the last comma, or the whole text when there is no comma, be
  // visited. Since find returns npos when no comma is left, min clamps end to the size, and start
  // then passes the size and ends the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    std::string item = text.substr(start, end - start);
    // For an item of spaces only, find_first_not_of gives npos, and erasing from 0 empties the
    // item.
    item.erase(0, item.find_first_not_of(' '));
    // On an empty item find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase leaves
    // it empty.
    item.erase(item.find_last_not_of(' ') + 1);
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

int RunExport(const std::vector<std::string>& given, TCommandIO& io) {
  const std::string name = "node export";
  std::vector<std::string> args = given;
  const bool noSnapshot = TakeFlag(args, "--no-snapshot");
  const auto words = PositionalArgs(args);
  const auto to = FindOption(args, "--to");
  const std::vector<std::string> guids = to ? SplitList(*to) : std::vector<std::string>();
  if (const auto problem = CheckWords(words, {"a Common Server URL", "the folder of table files to export"}))
    return UsageError(io, name, *problem);
  // A --to of only commas or spaces also ends up here, because SplitList returns no items for it.
  if (guids.empty()) return UsageError(io, name, "expected --to NODE-GUID[,NODE-GUID...] (the target nodes)");
  const std::string prefix = "qel8ctl node export: ";
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitLocal;
  TNodeTables tables;
  if (!ReadTableDir(words[1], tables, io, prefix)) {
    io.err << prefix << "nothing sent\n";
    return ExitLocal;
  }
  // Only INFO's MVERSION rows and the mapping tables go into the packets. An empty result means
  // the folder has none of them.
  std::vector<TTablePacket> packets = PrepareExport(tables);
  if (packets.empty()) {
    io.err << prefix << "neither INFO nor a mapping table in " << words[1] << ", nothing sent\n";
    return ExitLocal;
  }
  TNodeLink link;
  link.Client = &client;
  link.URL = words[0];
  // Unlike node save, the link holds only the client and the URL here; the targets reach the guard
  // as node records built from the GUID list.
  std::shared_ptr<const TNodeTables> outgoing;
  try {
    // Building the outgoing tables from the packets can throw. The error is reported as local and
    // nothing is sent.
    outgoing = TablesOfPackets(packets);
  } catch (const std::exception& e) {
    io.err << prefix << e.what() << "; nothing sent\n";
    return ExitLocal;
  }
  TWriteGuard guard("Export mapping", "export", NodeRecordsOf(client, words[0], guids), std::move(outgoing));
  // The packets are moved into the guard only after the outgoing tables were built from them.
  guard.SetPackets(std::move(packets));
  if (const int refused = GuardWrite(guard, link, client, noSnapshot, args, prefix, io); refused != ExitOK)
    return refused;
  const TSaveReport report = TNodeSession::Send(guard, link);
  PrintOutcomes(report, true, io);
  return FinishSend(report, prefix, io);
}

// Every failure here is local: the source cannot be read or the new file cannot be written.
int RunPureMapping(const std::vector<std::string>& args, TCommandIO& io) {
  const std::string name = "node pure-mapping";
  const auto words = PositionalArgs(args);
  const auto dir = FindOption(args, "--dir");
  // With --dir only the output file is a word; without it the source file comes first, so in both
  // shapes words.back() is the output.
  const auto problem = dir ? CheckWords(words, {"the settings file to write (OUT.VYL)"})
                           : CheckWords(words, {"a settings file to read (FILE.VYL) or --dir DIR",
                                                "the settings file to write (OUT.VYL)"});
  if (problem) return UsageError(io, name, *problem);
  if (dir && dir->empty()) return UsageError(io, name, "--dir needs a folder name");
  const std::string prefix = "qel8ctl node pure-mapping: ";
  const std::string& out = words.back();
  // Logging is set up here under its own name, since this command never calls PrepareClient.
  InitLog("log_qel8ctl");
  TNodeTables tables;
  if (dir) {
    if (!ReadTableDir(*dir, tables, io, prefix)) {
      io.err << prefix << out << " not written\n";
      return ExitLocal;
    }
  } else {
    const std::string& source = words[0];
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined is reported as no such
    // file.
    if (!fs::is_regular_file(source, ec)) {
      io.err << prefix << "no such file: " << source << "\n";
      return ExitLocal;
    }
    TLoadReport report = LoadFromFile(source);
    // No table loaded at all is taken as a file that is not a settings file.
    if (report.Tables.empty()) {
      io.err << prefix << source << " holds none of the tables (not a settings file?), " << out
             << " not written" << LogHint() << "\n";
      return ExitLocal;
    }
    // Tables missing from the source are only noted on stdout and skipped. A damaged one stops the
    // whole write, and every damaged table is named before the command stops.
    for (const std::string& table : report.Failed) io.out << table << "\tskipped: not in " << source << "\n";
    if (!report.Damaged.empty()) {
      for (const std::string& table : report.Damaged)
        io.err << prefix << source << ": " << table << " unreadable\n";
      io.err << prefix << out << " not written" << LogHint() << "\n";
      return ExitLocal;
    }
    for (TLoadedTable& t : report.Tables) tables.Add(t.Name, std::move(t.Table));
  }
  // A folder can read without error and still hold no table file, which leaves nothing to write.
  if (tables.Count() == 0) {
    io.err << prefix << "no tables to take from, " << out << " not written\n";
    return ExitLocal;
  }
  // Whether the old file is kept on failure, as the description says, depends on SavePureMapping.
  // The command only reports result.Error.
  const TPureMappingResult result = SavePureMapping(out, tables);
  if (!result.Ok) {
    io.err << prefix << out << " not written: " << result.Error << LogHint() << "\n";
    return ExitLocal;
  }
  io.out << "pure mapping written to " << out << "\n";
  return ExitOK;
}

// Shared by node save and node export, the two commands that run the write guard.
constexpr TOption kNoSnapshot{"--no-snapshot", "",
                              "write without taking a snapshot first (by default a write that cannot be "
                              "snapshotted sends nothing)"};

// Shared by save and export because both end in FinishSend and GuardWrite: 1 comes from a failed
// or unsent table or a missing snapshot, and 2 from a local or confirmation error.
constexpr std::string_view kSendExit =
    "0\tevery table was saved, or sent without confirmation (a warning line names those tables)\n"
    "1\ta node refused a table or did not answer, or no snapshot could be taken (nothing sent)\n"
    "2\tusage or local error: a table file is damaged or missing, or a protected server's write was not "
    "confirmed with --confirm (nothing sent)";

}  // namespace

QEL8CTL_COMMAND({
    .Name = "node save",
    .Summary = "send a folder of table files to a node, after a snapshot of what it held",
    .Usage =
        "node save URL NODE-GUID --dir DIR [--dry-run] [--no-snapshot] [--confirm NODE-NAME] [--ini FILE]",
    .Description =
        "Sends every DIR/<TABLE>.xml to the node in structure order, one line per table with the node's "
        "answer (TABLE, saved|failed|not sent, the node's code, its message). First it keeps a snapshot of "
        "what the node held and prints what the save changes there; when no snapshot can be taken nothing "
        "is sent. A damaged file sends nothing at all; a missing one is skipped. A protected Common Server "
        "([CS_PROTECT] of the INI file) is written only with --confirm and the node's name.\n\n"
        "To restore a snapshot, save its folder (node snapshots lists them).",
    .Options = {{"--dir", "DIR", "the folder of table files, as node load writes it"},
                {"--dry-run", "", "show what would change on the node (a diff) and send nothing"},
                kNoSnapshot,
                ConfirmOption,
                IniOption},
    .ExitStatus = kSendExit,
    .Examples = "qel8ctl node save http://cs.example:8080/soap/VYLCommonWS NODE-GUID --dir kazan --dry-run",
    .Run = RunSave,
});
QEL8CTL_COMMAND({
    .Name = "node export",
    .Summary = "send the mapping tables of a folder to other nodes",
    .Usage =
        "node export URL SOURCE-DIR --to NODE-GUID[,NODE-GUID...] [--no-snapshot] [--confirm NODE-NAME|N] "
        "[--ini FILE]",
    .Description =
        "Sends INFO's MVERSION rows and the four mapping tables (GROUPS, LIST_GROUPS, LIST_MAPPING, "
        "MAPPING) of SOURCE-DIR to each listed node, one line per node and table, after a snapshot "
        "of every target (none taken: nothing sent to any) and what the export changes there. A protected "
        "Common Server is written only with --confirm and the node's name (the number of nodes for several).",
    .Options = {{"--to", "NODE-GUID[,...]", "the target nodes, separated by commas"},
                kNoSnapshot,
                ConfirmOption,
                IniOption},
    .ExitStatus = kSendExit,
    .Run = RunExport,
});
// No ExitStatus is given, since the command itself has only ExitOK or ExitLocal from
// PrepareClient, plus usage errors.
QEL8CTL_COMMAND({
    .Name = "node snapshots",
    .Summary = "the snapshots kept of a node, newest first",
    .Usage = "node snapshots URL NODE-GUID [--ini FILE]",
    .Description = "Lists the snapshots taken before writes to the node, newest first: time, action, node "
                   "name, tables and rows, folder. Restore one with node save --dir FOLDER.",
    .Options = {IniOption},
    .Run = RunSnapshots,
});
// --ini is accepted but never read here, so that scripts can pass it to every node command alike.
QEL8CTL_COMMAND({
    .Name = "node pure-mapping",
    .Summary = "a settings file of the mapping and connection tables without the runtime rows",
    .Usage = "node pure-mapping --dir DIR OUT.VYL\n"
             "node pure-mapping FILE.VYL OUT.VYL",
    .Description =
        "Writes OUT.VYL with the mapping and connection tables of a table folder or a settings "
        "file, without the runtime rows. The old OUT.VYL stays when the new one cannot be written.",
    // --ini is let through so a script may pass it to every node command alike; nothing here reads it.
    .Options = {{"--dir", "DIR", "read the tables from this folder of table files"},
                {"--ini", "FILE", "accepted like the other node commands' --ini, and not used"}},
    .ExitStatus = "0\twritten\n"
                  "2\tusage or local error: the source cannot be read or OUT.VYL cannot be written",
    .Run = RunPureMapping,
});

}  // namespace qel::ctl
