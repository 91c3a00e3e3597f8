/*
 * Guards a write to one or more nodes: before writing it snapshots each target's current settings,
 * then decides per target whether to preview, ask or go ahead, and finally records or drops those
 * snapshots. The order of calls is TakeSnapshots first, since StepOf, Preview and Agree all read
 * the snapshot of a target index. PreparePreviews can compute previews ahead of time and checks an
 * atomic cancel flag between targets; Preview hands out each prepared result once and computes it
 * afresh otherwise. Agree builds the note that names the snapshots, and Abandon drops every
 * snapshot that was taken and clears that note.
 */
#include "editor/WriteGuard.h"

#include <algorithm>
#include <utility>

#include "text/Translatable.h"

namespace qel {

TWriteGuard::TWriteGuard(std::string caption, std::string snapshotAction, TNodeList targets,
                         std::shared_ptr<const TNodeTables> outgoing)
    : FCaption(std::move(caption)),
      FSnapshotAction(std::move(snapshotAction)),
      FTargets(std::move(targets)),
      FOutgoing(std::move(outgoing)) {}

const std::string& TWriteGuard::TargetName(size_t index) const {
  const auto& [name, node] = FTargets.at(index);
  // A target carries a name and an optional node; when the node is present, its FSName is
  // preferred over the stored name.
  return node ? node->FSName : name;
}

std::vector<std::string> TWriteGuard::TargetNames() const {
  std::vector<std::string> names;
  for (size_t i = 0; i < FTargets.size(); ++i) names.push_back(TargetName(i));
  return names;
}

std::vector<std::string> TWriteGuard::Replacing() const {
  std::vector<std::string> names;
  for (int i = 0; i < FOutgoing->Count(); ++i) {
    const TMemDataWithXML& table = FOutgoing->Table(i);
    if (table.Active() && !LeavesOut(table.Name)) names.push_back(table.Name);
  }
  return names;
}

bool TWriteGuard::LeavesOut(const std::string& table) const {
  return std::find(FLeftOut.begin(), FLeftOut.end(), table) != FLeftOut.end();
}

bool TWriteGuard::TakeSnapshots(const TNodeLink& link, int parallelReads, const TSnapshotSettings& settings,
                                const std::function<void(size_t, size_t, const std::string&)>& step) {
  FSnapshots.clear();
  const std::vector<std::string> replacing = Replacing();
  for (size_t i = 0; i < FTargets.size(); ++i) {
    if (link.Cancelled()) break;
    // Each target gets its own copy of the link with that target's node, so the caller's link is
    // left unchanged.
    TNodeLink target = link;
    if (FTargets[i].second) target.Node = *FTargets[i].second;
    if (step) step(i, FTargets.size(), target.Node.FSName);
    FSnapshots.push_back(TakeSnapshot(target, parallelReads, settings, FSnapshotAction, replacing));
  }
  // True only when no cancellation stopped the loop, so every target has a snapshot entry, though
  // some of those entries may not be Ok.
  return FSnapshots.size() == FTargets.size();
}

TTargetStep TWriteGuard::StepOf(size_t index, bool confirmWrites) const {
  // Skipping takes precedence: with FSkipped set, every target goes ahead without preview, even
  // one without a good snapshot.
  if (FSkipped) return TTargetStep::tsAgreed;
  if (!Snapshot(index).Ok) return TTargetStep::tsAskWithoutSnapshot;
  return confirmWrites ? TTargetStep::tsPreview : TTargetStep::tsAgreed;
}

void TWriteGuard::PreparePreviews(bool confirmWrites, const TNodeTables* loaded, const std::string& ownGUID,
                                  const std::atomic<bool>* cancelled) {
  FPrepared.clear();
  FPrepared.resize(FTargets.size());
  for (size_t i = 0; i < FTargets.size(); ++i) {
    // A cancellation leaves the remaining previews unprepared; Preview then computes them on
    // demand.
    if (cancelled != nullptr && cancelled->load()) return;
    if (StepOf(i, confirmWrites) != TTargetStep::tsPreview) continue;
    try {
      FPrepared[i] = Preview(i, loaded, ownGUID);
    } catch (...) {
      // Preview, asked again on the caller's thread, reports it.
    }
  }
}

TWritePreview TWriteGuard::Preview(size_t index, const TNodeTables* loaded, const std::string& ownGUID) {
  // A prepared preview is moved out and reset, so asking for the same index again computes a new
  // one.
  if (index < FPrepared.size() && FPrepared[index]) {
    TWritePreview prepared = std::move(*FPrepared[index]);
    FPrepared[index].reset();
    return prepared;
  }
  TSnapshotResult& snapshot = Snapshot(index);
  // The loaded tables are compared only when the target is the node whose GUID equals ownGUID;
  // other targets are compared against their live snapshot alone.
  const bool own = loaded != nullptr && FTargets[index].second && FTargets[index].second->FSGUID == ownGUID;
  // When exporting, this changes the snapshot's live tables in place before they are compared.
  if (Exporting()) KeepMappingVersionRows(snapshot.Live);
  TWritePreview preview = PreviewWrite(own ? loaded : nullptr, snapshot.Live, *FOutgoing);
  std::erase_if(preview.Tables, [this](const TPreviewTable& table) { return LeavesOut(table.Diff.Name); });
  return preview;
}

void TWriteGuard::Agree(size_t index) {
  if (FSkipped || !Snapshot(index).Ok) return;
  // Each agreed target appends its own "; the previous settings of ... are in snapshot ..."
  // clause, so several targets build one combined note.
  FShownNote =
      TUserText("%1%2", FShownNote,
                TUserText(QEL_TRANSLATABLE("qel::editor", "; the previous settings of %1 are in snapshot %2"),
                          TargetName(index), Snapshot(index).Info.Time));
  FNote = FShownNote.English();
}

void TWriteGuard::Abandon() {
  for (const auto& snapshot : FSnapshots)
    if (snapshot && snapshot->Ok) DropSnapshot(snapshot->Info);
  FNote.clear();
  FShownNote = {};
}

std::string WriteConfirmationText(const std::string& label, const std::string& url,
                                  const std::vector<std::string>& nodeNames) {
  if (nodeNames.size() == 1) return nodeNames.front();
  // With several nodes the text to type is their count, for example "3"; with none, it is the
  // label, or the URL when there is no label.
  if (nodeNames.size() > 1) return std::to_string(nodeNames.size());
  return label.empty() ? url : label;
}

bool WriteConfirmed(const TServerLabelSettings& settings, const std::string& url,
                    const std::vector<std::string>& nodeNames, const std::optional<std::string>& typed) {
  if (!settings.Protected) return true;
  // Only a protected server needs the typed text, and it must match exactly, with letter case
  // kept; no typed text means the write is not confirmed.
  return typed && *typed == WriteConfirmationText(settings.Label, url, nodeNames);
}

}  // namespace qel
