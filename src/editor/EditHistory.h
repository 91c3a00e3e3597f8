// TEditHistory: the undo and redo history of one table since it was loaded or last sent: cell edits, new rows
// and deleted rows, grouped into steps (a paste is one step). Undo and redo change only the table, through
// its own operations, so the change log and the next save see them as any edit; nothing reaches a node by
// itself. Records compactly (a few bytes per change beyond the changed values). UI thread only, as the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "packets/MemData.h"

namespace qel {

// What a step did, for the Edit menu's "Undo <what>".
enum class TEditKind : uint8_t { ekEdit, ekNewRow, ekDelete, ekPaste, ekRevert, ekCopy };

class TEditHistory : private TRowJournal {
 public:
  // Becomes table's journal; the table must outlive the history.
  explicit TEditHistory(TMemData& table);
  ~TEditHistory() override;
  TEditHistory(const TEditHistory&) = delete;
  TEditHistory& operator=(const TEditHistory&) = delete;

  TMemData& Table() const { return FTable; }
  // Everything the table records between BeginStep and the matching EndStep is one step of that kind
  // (nested: the outermost counts). A change outside any step is a step of its own.
  void BeginStep(TEditKind kind);
  void EndStep();
  bool CanUndo() const { return !FUndo.Steps.empty(); }
  bool CanRedo() const { return !FRedo.Steps.empty(); }
  // The kind of the step Undo (Redo) would revert; ekEdit when there is none.
  TEditKind UndoKind() const;
  TEditKind RedoKind() const;
  // Reverts the last step (repeats the last reverted one); false when there is none. Settles a pending row
  // first. Throws what the table throws; a step that failed part-way is dropped from the history.
  bool Undo();
  bool Redo();
  // Forgets every step: what the table holds now is the new starting point (it was sent).
  void Forget();

  // --- What changed since the starting point (the marks of the grid) ---
  // Whether the row was added since (a new row, unsaved).
  bool IsNewRow(int row) const;
  // The value the cell held at the starting point when it differs now, else nullptr (unchanged, or a new
  // row).
  const TValue* Original(int row, int col) const;
  // Puts the starting point's values back into the cell (col >= 1) or the whole row (col 0); a new row is
  // deleted. One step of the history; false when there was nothing to put back. Throws what the table throws.
  bool Revert(int row, int col);
  // Undoes every step: the table as it was at the starting point. False when there was nothing to undo.
  bool RevertAll();
  // Rows of the starting point deleted since (an undo brings them back).
  int DeletedRows() const { return static_cast<int>(FDeleted.size()); }
  // Bytes the history holds, for the benchmarks.
  std::size_t Footprint() const;

 private:
  struct TStack {
    std::vector<char> Data;  // the records of every step, one after another
    struct TStep {
      uint32_t Begin;  // offset of the step's first record in Data
      TEditKind Kind;
    };
    std::vector<TStep> Steps;
    void Clear();
  };

  void RowPosting(int row, bool inserted) override;
  void RowDeleting(int row) override;
  void Cleared() override;

  // The stack records go to now: the undo stack, or the redo stack while a step is being undone.
  TStack& Target();
  // Opens the step a record goes to: the open outer step, or one of kind single for a lone change.
  void OpenRecord(TEditKind single);
  bool Replay(TStack& from, TStack& to);

  int32_t RecIdOf(int row) const;
  // The first change of a cell since the starting point keeps the value it had.
  void KeepOriginals(int row);

  TMemData& FTable;
  // Per record id of a row that existed at the starting point: the cells that changed since, with the values
  // they had.
  std::unordered_map<int32_t, std::vector<std::pair<int, TValue>>> FOriginal;
  std::unordered_set<int32_t> FDeleted;  // record ids of starting-point rows deleted since
  int32_t FBaseline = 0;                 // the last record id at the starting point: rows above it are new
  bool FBaselineSet = false;
  TStack FUndo;
  TStack FRedo;
  int FDepth = 0;
  TEditKind FKind = TEditKind::ekEdit;
  bool FStepOpen = false;     // the current outermost step has a record
  TStack* FReplay = nullptr;  // set while Undo or Redo applies a step: the stack its inverse goes to
};

// Holds one history step open for a scope, also when the scope is left by an exception.
class TEditStep {
 public:
  TEditStep(TEditHistory* history, TEditKind kind) : FHistory(history) {
    if (FHistory) FHistory->BeginStep(kind);
  }
  ~TEditStep() {
    if (FHistory) FHistory->EndStep();
  }
  TEditStep(const TEditStep&) = delete;
  TEditStep& operator=(const TEditStep&) = delete;

 private:
  TEditHistory* FHistory;
};

}  // namespace qel
