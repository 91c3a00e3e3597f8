// TWriteGuard: one write to one or more nodes on its way, run the same by the node window and by qel8ctl: a
// snapshot of every target first, then per target either the question when it has none or the preview of
// what the write changes, last the protected server's confirmation; the write goes out only when every step
// agreed, and a write called off keeps none of its snapshots. The guard decides what each step needs; its
// caller asks the user (the window) or reads the command line (qel8ctl).
// TakeSnapshots runs on a worker; the other members on the caller's thread, while nobody changes the outgoing
// tables.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/NodeExchange.h"
#include "editor/NodeTables.h"
#include "editor/SaveSettings.h"
#include "editor/Snapshot.h"
#include "editor/WritePreview.h"
#include "protocol/ServerLabels.h"
#include "protocol/ServiceData.h"

namespace qel {

// What the step of one target needs before the write may go on.
enum class TTargetStep {
  tsAskWithoutSnapshot,  // no snapshot could be taken: ask whether to write without one (No is the default)
  tsPreview,             // show the preview; Write goes on, Cancel calls the write off
  tsAgreed,              // nothing to ask: snapshots were skipped, or previews are turned off
};

class TWriteGuard {
 public:
  // caption: the user's name of the write ("Save settings on server", "Export mapping"); snapshotAction: what
  // its snapshots say came next ("save", "export", "install"); outgoing: the tables the write sends.
  TWriteGuard(std::string caption, std::string snapshotAction, TNodeList targets,
              std::shared_ptr<const TNodeTables> outgoing);
  TWriteGuard(const TWriteGuard&) = delete;
  TWriteGuard& operator=(const TWriteGuard&) = delete;

  const std::string& Caption() const { return FCaption; }
  // An export replaces only INFO's mapping version rows, so its previews compare those alone.
  bool Exporting() const { return FSnapshotAction == "export"; }
  const TNodeList& Targets() const { return FTargets; }
  // The name of target index as the node list gives it; TargetNames gives all of them in order.
  const std::string& TargetName(size_t index) const;
  std::vector<std::string> TargetNames() const;
  const TNodeTables& Outgoing() const { return *FOutgoing; }
  // The tables the write replaces on each node: the outgoing tables that hold data and are not left out.
  std::vector<std::string> Replacing() const;
  // Tables the write does not send (a page unreadable when loaded and not changed since): no snapshot, no
  // preview, no request.
  void LeaveOut(std::vector<std::string> tables) { FLeftOut = std::move(tables); }
  const std::vector<std::string>& LeftOut() const { return FLeftOut; }
  bool LeavesOut(const std::string& table) const;

  // Worker. Reads and stores a snapshot of each target in order (step(index, count, node name) before each),
  // stopping once link is cancelled. True when every target has its result, taken or not. Never throws.
  bool TakeSnapshots(const TNodeLink& link, int parallelReads, const TSnapshotSettings& settings,
                     const std::function<void(size_t, size_t, const std::string&)>& step = {});
  // The write goes without snapshots (qel8ctl --no-snapshot): every target's step is tsAgreed.
  void SkipSnapshots() { FSkipped = true; }
  // The result for target index; only after TakeSnapshots returned true.
  TSnapshotResult& Snapshot(size_t index) const { return *FSnapshots.at(index); }

  // What target index needs; confirmWrites: whether the user sees previews ([Safety] ConfirmWrites).
  TTargetStep StepOf(size_t index, bool confirmWrites) const;
  // The preview of the write to target index against what its snapshot read. loaded, what a window loaded
  // from the node ownGUID before the user's edits, marks a colleague's changes, but only on that node (null:
  // no marks). An export's preview cuts the snapshot's INFO to its mapping version rows. Throws what reading
  // the tables throws.
  TWritePreview Preview(size_t index, const TNodeTables* loaded, const std::string& ownGUID);
  // Worker, after TakeSnapshots, while nobody changes the outgoing or loaded tables: computes Preview for
  // every target whose step is tsPreview, so that the caller's thread only shows them (comparing a large
  // table takes seconds). Preview then hands out what was prepared, once. A target whose preview fails is
  // left to Preview, which throws there. Stops early when cancelled is set.
  void PreparePreviews(bool confirmWrites, const TNodeTables* loaded, const std::string& ownGUID,
                       const std::atomic<bool>* cancelled = nullptr);
  // The packets an export sends, built once for its preview and its send; none for a save, which sends every
  // outgoing table.
  void SetPackets(std::vector<TTablePacket> packets) { FPackets = std::move(packets); }
  const std::vector<TTablePacket>& Packets() const { return FPackets; }

  // Target index may be written; the note names its snapshot when it has one.
  void Agree(size_t index);
  // "; the previous settings of N are in snapshot T" per agreed target with a snapshot, for the outcome.
  const std::string& Note() const { return FNote; }
  // Note for the window, which shows it in its language.
  const TUserText& ShownNote() const { return FShownNote; }
  // The write is called off: its snapshots are removed, so the kept ones are those of real writes.
  void Abandon();

 private:
  std::string FCaption;
  std::string FSnapshotAction;
  TNodeList FTargets;
  std::shared_ptr<const TNodeTables> FOutgoing;
  std::vector<TTablePacket> FPackets;
  std::vector<std::string> FLeftOut;
  std::vector<std::unique_ptr<TSnapshotResult>> FSnapshots;
  std::vector<std::optional<TWritePreview>> FPrepared;
  bool FSkipped = false;
  std::string FNote;
  TUserText FShownNote;
};

// What the user must type to confirm a write to nodeNames on a protected server: the node's name for one
// node, the number of nodes for several, and the server's label (its URL when it has none) for no node.
std::string WriteConfirmationText(const std::string& label, const std::string& url,
                                  const std::vector<std::string>& nodeNames);

// Whether a write to nodeNames on the server with settings may go: always on an unprotected server; on a
// protected one only when typed is exactly WriteConfirmationText (no confirmation given refuses).
bool WriteConfirmed(const TServerLabelSettings& settings, const std::string& url,
                    const std::vector<std::string>& nodeNames, const std::optional<std::string>& typed);

}  // namespace qel
