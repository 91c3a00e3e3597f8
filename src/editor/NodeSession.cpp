/*
 * Holds a node window's loaded tables with their edit histories, the set of tables that loaded
 * damaged, and FLoaded, a copy of what the node held at the last load or full save. Loading takes
 * two steps: Fetch reads tables from the node, a file or a snapshot folder, and Adopt moves the
 * report into the session. Writing takes three: PlanSave or PlanExport settles pending edits and
 * builds a TWriteGuard, Send delivers it, and SendDone marks delivered tables sent, trims
 * histories and the damaged set, and logs the summary. Parallel reads, snapshot settings, write
 * confirmation and the scramble key come from the client's ini file.
 */
#include "editor/NodeSession.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "logging/Log.h"
#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"
#include "text/Translatable.h"

namespace qel {

TNodeSession::TNodeSession(TQEL8Client* client) : FClient(client) {}

// The link carries a copy of the node; with no node set, Node stays default-constructed.
TNodeLink TNodeSession::Link(const std::atomic<bool>* cancel) const {
  TNodeLink link;
  link.Client = FClient;
  link.URL = FURL;
  if (FNode) link.Node = *FNode;
  link.Cancel = cancel;
  return link;
}

// Without a client, reads go one at a time.
int TNodeSession::ParallelReads() const {
  return FClient != nullptr ? FClient->ParallelReads() : 1;
}

TSnapshotSettings TNodeSession::SnapshotSettings() const {
  return ReadSnapshotSettings(FClient != nullptr ? FClient->IniPath() : std::string());
}

// Confirmation stays on unless the ini file sets Safety/ConfirmWrites to 0; with no client or no
// ini path it is on.
bool TNodeSession::ConfirmWrites() const {
  if (FClient == nullptr || FClient->IniPath().empty()) return true;
  return TIniFile(FClient->IniPath()).ReadInteger("Safety", "ConfirmWrites", 1) != 0;
}

TScrambleKey TNodeSession::ScrambleKey() const {
  return FClient != nullptr ? TScrambleKey::FromIniFile(FClient->IniPath()) : TScrambleKey::Default();
}

// Posts or cancels each table's half-typed row, so later walks and sends see only settled rows.
void TNodeSession::SettleEdits() {
  for (int i = 0; i < FTables.Count(); ++i) FTables.Table(i).PostOrCancelPendingRow();
}

// Histories and the damaged set point at tables in FTables, so they are cleared together with it.
void TNodeSession::Clear() {
  FHistories.clear();
  FUnreadable.clear();
  FTables.Clear();
}

// Matched by table address, not by name; nullptr for a table that did not come through Adopt.
TEditHistory* TNodeSession::History(const TMemData& table) const {
  for (const auto& history : FHistories)
    if (&history->Table() == &table) return history.get();
  return nullptr;
}

// A function-local static shared by every session, so file loads run one at a time across all
// windows.
std::mutex& TNodeSession::FileLoadMutex() {
  static std::mutex lock;
  return lock;
}

TLoadReport TNodeSession::Fetch(TLoadSource source, const TNodeLink& link, int parallelReads,
                                const std::string& path, const TProgressFn& progress) {
  switch (source) {
    case TLoadSource::lsNode: {
      TLoadReport report = LoadFromNode(link, parallelReads, progress);
      // Originals keep each table as it was read, before Adopt hands the tables to the session.
      try {
        for (const TLoadedTable& t : report.Tables)
          report.Originals.push_back({t.Name, CopyOfTable(*t.Table)});
      } catch (...) {
        report.Originals.clear();  // Adopt copies them then, as it did
      }
      return report;
    }
    case TLoadSource::lsFile: {
      const std::lock_guard<std::mutex> lock(FileLoadMutex());
      return LoadFromFile(path, progress, link.Cancel);
    }
    case TLoadSource::lsFolder: {
      // Loaded into a node's window, a folder is that node's snapshot, to be sent back: another node's
      // settings must never get there.
      if (!link.Node.FSGUID.empty()) {
        // A snapshot that does not belong to this node is not read at all: every full-load table
        // is reported failed with the same reason.
        if (const auto problem = SnapshotNodeProblem(path, link.Node.FSGUID)) {
          TLoadReport refused;
          refused.Refused = *problem;
          refused.Failed = FullLoadTables();
          for (const std::string& name : refused.Failed) refused.Reasons[name] = *problem;
          WriteLog(0, "[ERR] Snapshot not loaded: " + *problem);
          return refused;
        }
      }
      return LoadTableFolder(path, TableFileLimitsOf(link.Client));
    }
  }
  return {};
}

// Tables move from the report into FTables, each gets an edit history, and those named in Damaged
// join FUnreadable. For a node load, FLoaded takes the Originals when there is one per table, and
// otherwise a fresh copy of FTables; for file and folder loads it is reset.
std::vector<TMemDataWithXML*> TNodeSession::Adopt(TLoadReport& report, TLoadSource source) {
  std::vector<TMemDataWithXML*> added;
  for (TLoadedTable& loaded : report.Tables) {
    added.push_back(&FTables.Add(loaded.Name, std::move(loaded.Table)));
    FHistories.push_back(std::make_unique<TEditHistory>(*added.back()));
    if (std::find(report.Damaged.begin(), report.Damaged.end(), loaded.Name) != report.Damaged.end())
      FUnreadable.insert(added.back());
  }
  if (source != TLoadSource::lsNode) {
    FLoaded.reset();
  } else if (report.Originals.size() == report.Tables.size()) {
    FLoaded = std::make_unique<TNodeTables>();
    for (TLoadedTable& original : report.Originals) FLoaded->Add(original.Name, std::move(original.Table));
    report.Originals.clear();
  } else {
    KeepLoaded();
  }
  return added;
}

std::vector<std::string> TNodeSession::UnreadableUnchanged() const {
  std::vector<std::string> names;
  for (int i = 0; i < FTables.Count(); ++i) {
    const TMemDataWithXML& table = FTables.Table(i);
    // The load emptied the table and its change log: any row the user adds, changes or deletes shows there.
    if (FUnreadable.count(&table) != 0 && table.CountChange() == 0) names.push_back(table.Name);
  }
  return names;
}

void TNodeSession::KeepLoaded() {
  FLoaded = std::make_unique<TNodeTables>();
  CopyTables(FTables, *FLoaded);
}

// Throws a shown error when no table is loaded. The guard targets only the window's own node (a
// blank one when none is set) and borrows FTables through a shared_ptr whose deleter does nothing,
// so the guard must not outlive the session; unreadable, unchanged tables are left out.
std::shared_ptr<TWriteGuard> TNodeSession::PlanSave(const std::string& snapshotAction) {
  if (FTables.Count() == 0) ThrowShown(QEL_TRANSLATABLE("qel::editor", "no table is loaded"));
  SettleEdits();
  TNodeList self;
  self.emplace_back(FNode ? FNode->FSName : std::string(),
                    FNode ? FNode : std::make_shared<TQEL_ServiceData>());
  // The preview and the send read the session's own tables: nobody changes them while the write is on.
  std::shared_ptr<const TNodeTables> outgoing(&FTables, [](const TNodeTables*) {});
  auto guard = std::make_shared<TWriteGuard>(QEL_TRANSLATABLE("qel::editor", "Save settings on server"),
                                             snapshotAction, std::move(self), std::move(outgoing));
  guard->LeaveOut(UnreadableUnchanged());
  return guard;
}

std::shared_ptr<TWriteGuard> TNodeSession::PlanExport(TNodeList targets) {
  SettleEdits();
  return BuildExport(FTables, UnreadableUnchanged(), std::move(targets));
}

// Packets of left-out tables are dropped before the outgoing tables are rebuilt from the packets,
// so neither the preview nor the send contains them.
std::shared_ptr<TWriteGuard> TNodeSession::BuildExport(const TNodeTables& tables,
                                                       const std::vector<std::string>& leftOut,
                                                       TNodeList targets) {
  std::vector<TTablePacket> packets = PrepareExport(tables);
  std::erase_if(packets, [&leftOut](const TTablePacket& p) {
    return std::find(leftOut.begin(), leftOut.end(), p.Name) != leftOut.end();
  });
  std::shared_ptr<const TNodeTables> outgoing = TablesOfPackets(packets);
  auto guard = std::make_shared<TWriteGuard>(QEL_TRANSLATABLE("qel::editor", "Export mapping"), "export",
                                             std::move(targets), std::move(outgoing));
  guard->SetPackets(std::move(packets));
  guard->LeaveOut(leftOut);
  return guard;
}

// An export goes to every target with the guard's prepared packets. A save goes to the first
// target's node when it has one, else to link.Node, with packets built from the guard's tables
// minus those it leaves out.
TSaveReport TNodeSession::Send(const TWriteGuard& guard, const TNodeLink& link, const TProgressFn& progress) {
  if (guard.Exporting()) return ExportMapping(link, guard.Targets(), guard.Packets(), progress);
  TNodeLink target = link;
  if (!guard.Targets().empty() && guard.Targets().front().second)
    target.Node = *guard.Targets().front().second;
  std::vector<TTablePacket> tables = PrepareSave(guard.Outgoing());
  std::erase_if(tables, [&guard](const TTablePacket& p) { return guard.LeavesOut(p.Name); });
  return SaveOnServer(target, tables, progress);
}

TSendOutcome TNodeSession::SendDone(const TWriteGuard& guard, TSaveReport report) {
  TSendOutcome outcome;
  std::vector<std::string> sent;
  if (guard.Exporting()) {
    // A mapping table counts as exported once every chosen node took it. INFO travels only as its mapping
    // version rows, so its other edits stay unsent.
    std::map<std::string, std::size_t> taken;
    // With three target nodes, a table delivered to only two counts 2 and is not marked sent.
    for (const TTableOutcome& o : report.Outcomes)
      if (o.Delivered() && o.Table != "INFO") ++taken[o.Table];
    for (const auto& [table, count] : taken)
      if (count == guard.Targets().size()) sent.push_back(table);
  } else {
    // A table sent without confirmation reached the node as far as anyone can tell: it counts as sent.
    for (const TTableOutcome& o : report.Outcomes)
      if (o.Delivered()) sent.push_back(o.Table);
  }
  // An empty list would mean every table: only what the nodes took is forgotten.
  if (!sent.empty()) FTables.MarkSent(sent);
  // What a node took by a save is where undo stops.
  if (!guard.Exporting())
    for (const std::string& name : sent)
      if (const TMemDataWithXML* table = FTables.FindTable(name))
        if (TEditHistory* history = History(*table)) history->Forget();
  // What the node took is what it holds now, read or not.
  std::erase_if(FUnreadable, [&sent](const TMemDataWithXML* table) {
    return std::find(sent.begin(), sent.end(), table->Name) != sent.end();
  });
  // A cancel, a failed table or an unsent table makes the whole write failed; unconfirmed
  // deliveries are reported only when nothing failed.
  outcome.Failed = report.Cancelled || report.FailedCount() > 0 || report.NotSentCount() > 0;
  outcome.Unconfirmed = !outcome.Failed && report.UnconfirmedCount() > 0;
  // After a full save the node holds the session's tables.
  if (!guard.Exporting() && !outcome.Failed) KeepLoaded();
  // Each left-out name follows a space, so two tables give " CFG USERS" after the note's colon.
  TUserText leftOut;
  if (!guard.LeftOut().empty()) {
    std::string names;
    for (const std::string& name : guard.LeftOut()) names += " " + name;
    leftOut = TUserText(
        QEL_TRANSLATABLE("qel::editor", "; left out, unreadable when loaded and not changed since:%1"),
        names);
  }
  // The summary, the guard's note and the left-out note are joined with no separator; the log
  // level is 0 for a failure, 2 for an unconfirmed write and 3 otherwise.
  outcome.Shown = TUserText("%1%2%3", report.SummaryText(guard.Exporting() ? "exported" : "saved"),
                            guard.ShownNote(), leftOut);
  outcome.Text = outcome.Shown.English();
  if (outcome.Failed)
    WriteLog(0, "[ERROR] " + outcome.Text);
  else if (outcome.Unconfirmed)
    WriteLog(2, "[WARNING] " + outcome.Text);
  else
    WriteLog(3, outcome.Text);
  outcome.Report = std::move(report);
  return outcome;
}

bool TNodeSession::EnterInstall(TInstallFields& fields) {
  // The walks move the tables' cursors, which stores what a grid cell still holds.
  SettleEdits();
  return EnterInstallTab(FTables, fields);
}

// The scramble key is read from the ini file again on each install.
TInstallResult TNodeSession::Install(TInstallFields& fields) {
  SettleEdits();
  return InstallNode(FTables, fields, ScrambleKey());
}

TMappingReport TNodeSession::CheckMapping() {
  SettleEdits();
  return qel::CheckMapping(FTables);
}

TNodeCommandResult TNodeSession::StartStop(const TNodeLink& link, bool start, const std::string& serverName) {
  return start ? StartNode(link, serverName) : StopNode(link, serverName);
}

}  // namespace qel
