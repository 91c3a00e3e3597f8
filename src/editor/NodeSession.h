// TNodeSession: one node's settings as an administrator works on them, without a window: the node and its
// Common Server, the tables, the copy last loaded from the node, and every action on them as an explicit step
// with a typed outcome (load, write guard, save, export, install, mapping check, start and stop). The node
// window is a view over a session and qel8ctl runs the same steps.
// The session's members run on the thread that owns it (the window's UI thread); the static Fetch and Send
// steps run on a worker and take what they need by value. Once the tables are attached to pages only the
// owning thread touches them, and it changes nothing while a worker reads them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "editor/EditHistory.h"
#include "editor/Install.h"
#include "editor/LoadSettings.h"
#include "editor/MappingCheck.h"
#include "editor/NodeCommand.h"
#include "editor/NodeExchange.h"
#include "editor/NodeTables.h"
#include "editor/SaveSettings.h"
#include "editor/Snapshot.h"
#include "editor/WriteGuard.h"
#include "protocol/ServiceData.h"
#include "store/ScramblePassword.h"

namespace qel {

class TQEL8Client;

// Where a load reads from.
enum class TLoadSource { lsNode, lsFile, lsFolder };

// A save or export that went out, as the window and qel8ctl report it.
struct TSendOutcome {
  TSaveReport Report;
  bool Failed = false;       // cancelled, or a table failed or was not sent
  bool Unconfirmed = false;  // nothing failed, but a table was sent without confirmation
  std::string Text;          // the report's summary followed by the guard's note
  TUserText Shown{};         // Text for the window, which shows it in its language
};

class TNodeSession {
 public:
  // client: the program's Common Server client (nullptr: no exchange can be made).
  explicit TNodeSession(TQEL8Client* client = nullptr);
  TNodeSession(const TNodeSession&) = delete;
  TNodeSession& operator=(const TNodeSession&) = delete;

  TQEL8Client* Client() const { return FClient; }
  // The node record shared with the browser; requests about this session's node carry its FSGUID.
  void SetNode(TServiceDataPtr node) { FNode = std::move(node); }
  const TServiceDataPtr& Node() const { return FNode; }
  void SetURL(std::string url) { FURL = std::move(url); }
  const std::string& URL() const { return FURL; }
  // What a worker sends with: the client, the URL, a copy of the node and the cancel flag.
  TNodeLink Link(const std::atomic<bool>* cancel) const;

  // Settings of the client's INI file, read afresh; defaults without a client or INI file.
  int ParallelReads() const;
  TSnapshotSettings SnapshotSettings() const;
  bool ConfirmWrites() const;  // [Safety] ConfirmWrites, default on
  TScrambleKey ScrambleKey() const;

  TNodeTables& Tables() { return FTables; }
  const TNodeTables& Tables() const { return FTables; }
  // What the session last loaded from its node (or sent to it whole), or nullptr after a file or snapshot
  // load: it tells a colleague's later changes apart in a write's preview.
  const TNodeTables* Loaded() const { return FLoaded.get(); }
  // Whether the tables hold changes (deleted rows included) that were neither saved nor exported.
  bool HasUnsentEdits() const { return FTables.HasEdits(); }
  // Stores every pending row that was typed into and drops untouched new rows, so packets and checks hold
  // what the user sees. Throws what storing a row throws (a value that does not fit its column).
  void SettleEdits();
  // Frees every table (the pages that showed them must be gone first).
  void Clear();
  // The undo history of one of the session's tables since it was loaded or saved; nullptr for a table the
  // session does not hold.
  TEditHistory* History(const TMemData& table) const;

  // --- Load ---
  // Worker: reads the tables from source (the node through link, a settings file or a table folder at path).
  // Settings files are read through one shared connection: file loads of every session queue here.
  // Never throws.
  static TLoadReport Fetch(TLoadSource source, const TNodeLink& link, int parallelReads,
                           const std::string& path, const TProgressFn& progress = {});
  // The tables of a finished load become the session's, appended in structure order; returns them in that
  // order for the pages. The report keeps the names and counts its Summary tells. A load from the node is
  // kept as Loaded; any other load forgets it. The tables of report.Damaged are remembered as unreadable:
  // their pages hold empty tables that no write sends until the user changes them.
  std::vector<TMemDataWithXML*> Adopt(TLoadReport& report, TLoadSource source);
  // The unreadable tables the user has not changed, in page order: a save or export leaves them out.
  std::vector<std::string> UnreadableUnchanged() const;

  // --- Writes: the guard, then the send ---
  // The guard of "Save settings on server" (snapshotAction "save", or "install" after an install) of every
  // table to this session's node. Settles pending edits first; throws when that fails or nothing is loaded.
  std::shared_ptr<TWriteGuard> PlanSave(const std::string& snapshotAction = "save");
  // The guard of "Export mapping" to targets: the export packets are built once here, for the preview and
  // for the send. Settles pending edits first; throws when that fails or a packet cannot be built.
  std::shared_ptr<TWriteGuard> PlanExport(TNodeList targets);
  // PlanExport's work after the settling, for a worker while nobody changes tables: the guard of "Export
  // mapping" of tables to targets, leaving out the tables named in leftOut (UnreadableUnchanged). Throws
  // when a packet cannot be built.
  static std::shared_ptr<TWriteGuard> BuildExport(const TNodeTables& tables,
                                                  const std::vector<std::string>& leftOut, TNodeList targets);
  // Worker: sends what guard planned (every table to the node, or the export packets to every target), in
  // order; stops once link is cancelled. Never throws.
  static TSaveReport Send(const TWriteGuard& guard, const TNodeLink& link, const TProgressFn& progress = {});
  // Records a finished send: the tables a node took, confirmed or sent without confirmation, are no longer
  // the user's to lose (an export's only when every target took them, and never INFO, of which it sends only
  // the mapping version), and a full save without a failure becomes what the node holds. The outcome's text
  // goes to the log: "[ERROR]" at level 0 when something failed, "[WARNING]" at level 2 when a table went
  // without confirmation, level 3 otherwise.
  TSendOutcome SendDone(const TWriteGuard& guard, TSaveReport report);

  // --- Install, check, start and stop ---
  // Fills the Install tab's fields from the tables; false when a table it needs is missing. Settles pending
  // edits first (throws as SettleEdits).
  bool EnterInstall(TInstallFields& fields);
  // The install over the tables, all or nothing; settles pending edits first (throws as SettleEdits).
  TInstallResult Install(TInstallFields& fields);
  // The mapping check of the tables as they show; settles pending edits first. Throws what the check throws
  // (an INFO that cannot be read).
  TMappingReport CheckMapping();
  // Worker: sends sQEL_START or sQEL_STOP about link's node; serverName names it in the log. Throws as
  // SendStartStop.
  static TNodeCommandResult StartStop(const TNodeLink& link, bool start, const std::string& serverName);

 private:
  static std::mutex& FileLoadMutex();
  void KeepLoaded();

  TQEL8Client* FClient;
  TServiceDataPtr FNode;
  std::string FURL;
  TNodeTables FTables;
  std::vector<std::unique_ptr<TEditHistory>> FHistories;  // one per table, dropped before the tables
  std::unique_ptr<TNodeTables> FLoaded;
  // Tables whose load failed part-way (emptied by the load); one the user changed and sent is forgotten here.
  std::set<const TMemDataWithXML*> FUnreadable;
};

}  // namespace qel
