// Snapshots: a node's tables as they were just before a write to it, one folder per node and write, so an
// administrator can see what a save replaced and send it back. A snapshot folder holds <TABLE>.xml per table
// (the table-folder format of qel8ctl node load: a data packet, or an empty file for a table the node does
// not hold) and snapshot.ini naming the Common Server, the node, the action that followed and the client. Any
// thread; two writers of the same node's snapshots at the same second get distinct folders.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/DecodeBudget.h"
#include "editor/LoadSettings.h"
#include "editor/NodeExchange.h"
#include "editor/NodeTables.h"
#include "protocol/QEL8Client.h"
#include "text/UserText.h"

namespace qel {

inline constexpr int DefaultSnapshotKeep = 50;

struct TSnapshotSettings {
  std::string Root;                // the folder holding one folder per node
  int Keep = DefaultSnapshotKeep;  // snapshots kept per node, the oldest dropped first; 0 or less: all
};

// [Snapshots] Folder= (default: "Snapshots" beside the log folder, or beside the program without a log) and
// Keep= of the INI file at iniPath; a missing file or key gives the defaults.
TSnapshotSettings ReadSnapshotSettings(const std::string& iniPath);

struct TSnapshotInfo {
  std::string Folder;  // full path, ending in the time stamp
  std::string Time;    // "YYYY-MM-DD_HH-MM-SS" (with "_2", "_3" for later ones of the same second)
  std::string URL;     // without any user name or password it held
  std::string NodeName, NodeGUID, Action, ClientGUID;
  std::vector<std::pair<std::string, int>> Tables;  // table and rows; -1 for a table the node did not hold
  int TotalRows() const;
};

// The folder name of a node's snapshots: "<node name>_<node GUID>" with every character that could leave the
// folder or confuse a file system (separators, control characters, a leading dot, ...) replaced by "_". A
// name longer than 120 bytes (a GUID longer than 100) keeps its start and ends in "~" and a hash of the
// whole.
std::string SnapshotNodeFolder(const std::string& nodeName, const std::string& nodeGUID);

// The server as a snapshot names it: url without any user name or password.
std::string SnapshotURL(const std::string& url);

// Why folder may not be sent to the node nodeGUID as its own snapshot: it holds no snapshot.ini, or that
// names another node. Nothing when it is that node's snapshot.
std::optional<std::string> SnapshotNodeProblem(const std::string& folder, const std::string& nodeGUID);

// Writes tables as a new snapshot of node under settings.Root: filled in a temporary folder that is renamed
// into place only when complete, then the oldest beyond settings.Keep are dropped. Logs "Snapshot of <node>
// stored in <folder>" at level 4. Throws std::runtime_error naming the folder when it cannot be written
// (nothing is left behind then).
TSnapshotInfo WriteSnapshot(const TSnapshotSettings& settings, const std::string& url,
                            const TQEL_ServiceData& node, const std::string& action,
                            const std::string& clientGUID, const TNodeTables& tables);

// Removes the snapshot of a write that did not go out after all (the user cancelled it), so the kept
// snapshots are those of real writes. Logs it; a folder that cannot be removed is only logged.
void DropSnapshot(const TSnapshotInfo& info);

// The snapshots of the node nodeGUID on the Common Server url (whatever the node's name was when they were
// taken), newest first, those of one second by their number. Only snapshots whose snapshot.ini names that
// GUID and that server (credentials in the URL aside) are listed; folders that are not complete snapshots
// are skipped.
std::vector<TSnapshotInfo> ListSnapshots(const std::string& root, const std::string& nodeGUID,
                                         const std::string& url);

// What reading a table folder may cost: a folder comes from anyone, so it gets the bounds an answer gets.
struct TTableFileLimits {
  std::size_t MaxFileBytes = std::size_t{DefaultMaxTableFileMB} << 20;  // per <TABLE>.xml
  std::size_t DecodeBudget = DefaultDecodeBudget;  // decoded bytes of packed data, per file (as per answer)
};

// The limits client's INI sets ([CONNECTION] MaxTableFileMB; the decode budget of an answer), or the
// defaults without a client.
TTableFileLimits TableFileLimitsOf(const TQEL8Client* client);

// Reads a snapshot's (or any table folder's) <TABLE>.xml files in structure order, as a file load does: a
// missing file is no page (Failed), an empty file a page without data, a damaged one Damaged with its reason.
// Only regular files are read (a FIFO or device is Damaged, "not a regular file", without waiting); a file
// larger than limits.MaxFileBytes, or whose packed data decodes past limits.DecodeBudget, is Damaged too.
TLoadReport LoadTableFolder(const std::string& folder, const TTableFileLimits& limits = {});

struct TSnapshotResult {
  bool Ok = false;
  std::string Reason;  // why there is no snapshot: the node did not answer, or which table could not be read
  TUserText ShownReason{};  // the same for the window, which shows it in its language
  TSnapshotInfo Info;
  TNodeTables Live;  // what the node held (as far as it was read), for a preview of the write
};

// Reads link.Node's current tables (as a load does, parallelReads in flight) and stores them as a snapshot
// taken before action. The snapshot fails when the node does not answer or when a table of replacing (the
// tables the write will send) cannot be read; a table the node does not hold is no failure unless it is a
// required one. Never throws.
std::unique_ptr<TSnapshotResult> TakeSnapshot(const TNodeLink& link, int parallelReads,
                                              const TSnapshotSettings& settings, const std::string& action,
                                              const std::vector<std::string>& replacing);

}  // namespace qel
