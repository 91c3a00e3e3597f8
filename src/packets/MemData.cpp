/*
 * Implements an in-memory table whose rows are arrays of values, one per column, with column 0
 * holding the record id. A cursor with Bof/Eof flags moves over the rows, and an edit/insert state
 * machine governs changes. Editing an existing row works on a copied buffer that Post moves back
 * into the row; a new row goes into the rows at once and is edited in place, so Cancel removes it.
 * Row insertions, removals, value changes and bulk changes notify listeners at once, or, while
 * DisableControls is in effect, are folded into one reset that the outermost EnableControls sends.
 * Cursor moves and new rows first settle any pending row, and the journal hears stores, deletes
 * and clears before they happen.
 */
#include "packets/MemData.h"

#include <algorithm>

#include "packets/Errors.h"
#include "packets/FieldValue.h"
#include "text/Ascii.h"

namespace qel {
namespace {

// Value returns this by reference when there is no current row, so it must outlive every caller; a
// namespace-scope constant does.
const TValue kNull{};

}  // namespace

TMemData::TMemData() {
  // The record id column exists from construction; ClearFields keeps it and SetValue refuses to
  // write it.
  FFields.push_back(TFieldDef{std::string(RecIdName), TFieldType::ftAutoInc, 0, 0});
}

TMemData::~TMemData() = default;

const TFieldDef& TMemData::Field(int index) const {
  CheckField(index);
  return FFields[static_cast<std::size_t>(index)];
}

int TMemData::FindField(std::string_view name) const {
  for (std::size_t i = 0; i < FFields.size(); ++i)
    if (AsciiEqualNoCase(FFields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

int TMemData::FieldIndex(std::string_view name) const {
  const int i = FindField(name);
  if (i < 0) {
    // With Name "Orders" and name "Qty" the message reads "Orders: Field 'Qty' not found"; with an
    // empty Name it reads "Field 'Qty' not found".
    throw EDatabaseError((Name.empty() ? std::string() : Name + ": ") + "Field '" + std::string(name) +
                         "' not found");
  }
  return i;
}

int TMemData::AddField(TFieldDef def) {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
  if (def.Name.empty()) throw EDatabaseError("Field name missing");
  if (FindField(def.Name) >= 0) throw EDatabaseError("Duplicate field name '" + def.Name + "'");
  // The table is closed, so there are no rows whose width could disagree with the new column
  // count; listeners still hear a reset because the columns changed.
  BeginReset();
  FFields.push_back(std::move(def));
  EndReset();
  return FieldCount() - 1;
}

void TMemData::ClearFields() {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
  // When only RecId is left there is nothing to remove, so no reset is sent.
  if (FFields.size() == 1) return;
  BeginReset();
  FFields.resize(1);
  EndReset();
}

void TMemData::Open() {
  if (Active()) return;
  BeginReset();
  FState = TDataSetState::dsBrowse;
  // An open table starts with no current row, and both flags set mark it empty.
  SetCurrent(-1);
  FBof = FEof = true;
  EndReset();
  DoAfterOpen();
}

void TMemData::Close() {
  if (!Active()) return;
  // The journal is told before the rows go, as TRowJournal requires.
  if (FJournal) FJournal->Cleared();
  BeginReset();
  FEditBuffer.clear();
  FRows.clear();
  FState = TDataSetState::dsInactive;
  FModified = false;
  SetCurrent(-1);
  FBof = FEof = true;
  EndReset();
  DoAfterClose();
}

void TMemData::First() {
  CheckActive();
  PostOrCancelPendingRow();
  // On an empty table the cursor goes to -1 and both flags end true.
  SetCurrent(FRows.empty() ? -1 : 0);
  FBof = true;
  FEof = FRows.empty();
}

void TMemData::Last() {
  CheckActive();
  PostOrCancelPendingRow();
  // On an empty table RecordCount() - 1 is -1, which means no row, and Bof is then set too.
  SetCurrent(RecordCount() - 1);
  FEof = true;
  FBof = FRows.empty();
}

void TMemData::Next() {
  CheckActive();
  // Settling may cancel a new row and shift rows, so the bound below uses the count after
  // settling.
  PostOrCancelPendingRow();
  // At the last row the cursor stays put and only Eof is set: with 3 rows and current 2, 3 < 3
  // fails.
  if (FCurrent + 1 < RecordCount()) {
    SetCurrent(FCurrent + 1);
    FBof = FEof = false;
  } else {
    FEof = true;
  }
}

void TMemData::Prior() {
  CheckActive();
  PostOrCancelPendingRow();
  if (FCurrent > 0) {
    SetCurrent(FCurrent - 1);
    FBof = FEof = false;
  } else {
    FBof = true;
  }
}

void TMemData::MoveTo(int row) {
  CheckActive();
  PostOrCancelPendingRow();
  if (row < 0 || row >= RecordCount()) throw EDatabaseError("Record not found");
  SetCurrent(row);
  FBof = FEof = false;
}

void TMemData::Append() {
  CheckActive();
  PostOrCancelPendingRow();
  CheckCanModify();
  DoBeforeInsert();
  AddNewRow(RecordCount());
}

void TMemData::Insert() {
  CheckActive();
  PostOrCancelPendingRow();
  CheckCanModify();
  DoBeforeInsert();
  // On an empty table FCurrent is -1, so the new row goes to position 0.
  AddNewRow(std::max(FCurrent, 0));
}

void TMemData::AddNewRow(int position) {
  TRow row = MakeRow();
  ChangeRows(position, &TTableListener::RowAboutToBeInserted, &TTableListener::RowInserted, [&] {
    FRows.insert(FRows.begin() + position, std::move(row));
    // Remembers the row Cancel returns to, shifted when the new row lands at or above it.
    // Inserting at 2 with current 2 gives 3; appending at 5 with current 1 gives 1.
    FInsertReturn = FCurrent >= position ? FCurrent + 1 : FCurrent;
  });
  // No edit buffer is used in insert state; the new row is edited in place in FRows.
  FState = TDataSetState::dsInsert;
  FModified = false;
  SetCurrent(position);
  FBof = FEof = false;
  DoOnNewRecord();
}

TMemData::TRow TMemData::MakeRow() {
  // Every cell but the id starts as a default-constructed TValue, the null that IsNull tests.
  TRow row(new TValue[FFields.size()]);
  // Ids count up from 1 and MakeRow never reuses one, which LastRecId relies on.
  row[0] = int64_t{FNextRecId++};
  return row;
}

void TMemData::Edit() {
  CheckActive();
  // A second Edit leaves the buffer alone, so values already typed are kept.
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
  if (FRows.empty()) {
    Insert();
    return;
  }
  CheckCanModify();
  const TRow& row = FRows[static_cast<std::size_t>(FCurrent)];
  // The stored row keeps its old values while editing, which StoredCell and the journal's
  // RowPosting rely on.
  FEditBuffer.assign(row.get(), row.get() + FFields.size());
  FState = TDataSetState::dsEdit;
  FModified = false;
}

void TMemData::Post() {
  CheckEditing();
  DoBeforePost();
  // Called before the buffer is moved back, so StoredCell still gives the values from before the
  // edit.
  if (FJournal) FJournal->RowPosting(FCurrent, FState == TDataSetState::dsInsert);
  if (FState == TDataSetState::dsEdit) {
    TRow& row = FRows[static_cast<std::size_t>(FCurrent)];
    // Only an edit needs moving; an inserted row already holds its values.
    std::move(FEditBuffer.begin(), FEditBuffer.end(), row.get());
    FEditBuffer.clear();
  }
  FState = TDataSetState::dsBrowse;
  FModified = false;
  NotifyRowChanged(FCurrent);
  DoAfterPost();
}

void TMemData::Cancel() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  DoBeforeCancel();
  if (FState == TDataSetState::dsInsert) {
    const int row = FCurrent;
    RemoveRow(row);
    // Undoes the shift made by the removal. For an insert at 2 with FInsertReturn 3, removing row
    // 2 gives 2, the row that was current before the insert.
    const int back = FInsertReturn > row ? FInsertReturn - 1 : FInsertReturn;
    // The clamp keeps the cursor on an existing row even when FInsertReturn is -1, as after an
    // insert into an empty table.
    SetCurrent(FRows.empty() ? -1 : std::clamp(back, 0, RecordCount() - 1));
    FBof = FEof = FRows.empty();
  } else {
    FEditBuffer.clear();
    NotifyRowChanged(FCurrent);
  }
  FState = TDataSetState::dsBrowse;
  FModified = false;
}

void TMemData::Delete() {
  CheckActive();
  // A new row is cancelled, not deleted, so the journal never reports it.
  if (FState == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  CheckCanModify();
  if (FRows.empty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  DoBeforeDelete();
  // A pending edit of this row is dropped without running the BeforeCancel hook.
  if (FJournal) FJournal->RowDeleting(FCurrent);
  FEditBuffer.clear();
  FState = TDataSetState::dsBrowse;
  FModified = false;
  const int row = FCurrent;
  RemoveRow(row);
  // The cursor keeps its index, which now holds the next row; deleting the last of 3 rows gives
  // min(2, 1) = 1.
  SetCurrent(FRows.empty() ? -1 : std::min(row, RecordCount() - 1));
  FBof = FEof = FRows.empty();
}

const TValue& TMemData::Value(int col) const {
  CheckField(col);
  if (FCurrent < 0) return kNull;
  // Only edit state reads the buffer; insert state reads the new row in FRows.
  if (FState == TDataSetState::dsEdit) return FEditBuffer[static_cast<std::size_t>(col)];
  return FRows[static_cast<std::size_t>(FCurrent)][static_cast<std::size_t>(col)];
}

std::string TMemData::AsString(int col) const {
  // Goes through Value, so while editing the text shows the buffered value.
  return ValueToText(FFields[static_cast<std::size_t>(col)], Value(col));
}

int32_t TMemData::RecId() const {
  if (FCurrent < 0) return 0;
  // MakeRow and RestoreRecId store the id as int64_t; it is narrowed to int32_t here.
  return static_cast<int32_t>(std::get<int64_t>(FRows[static_cast<std::size_t>(FCurrent)][0]));
}

void TMemData::RestoreRecId(int32_t id) {
  if (FState != TDataSetState::dsInsert) throw EDatabaseError("Dataset not in insert mode");
  // In insert state FCurrent is the new row, which is edited in place.
  FRows[static_cast<std::size_t>(FCurrent)][0] = int64_t{id};
}

void TMemData::SetAsString(int col, std::string_view text) {
  CheckField(col);
  // When TextToValue throws, nothing is stored and the state stays unchanged.
  SetValue(col, TextToValue(FFields[static_cast<std::size_t>(col)], text));
}

void TMemData::SetValue(int col, TValue value) {
  CheckField(col);
  CheckEditing();
  if (col == 0) throw EDatabaseError("Field '" + FFields[0].Name + "' cannot be modified");
  // Coercing before choosing the target means a rejected value leaves the row unchanged.
  TValue stored = CoerceValue(FFields[static_cast<std::size_t>(col)], std::move(value));
  TValue& target = FState == TDataSetState::dsEdit
                       ? FEditBuffer[static_cast<std::size_t>(col)]
                       : FRows[static_cast<std::size_t>(FCurrent)][static_cast<std::size_t>(col)];
  target = std::move(stored);
  FModified = true;
  // Sent while editing too, so grids show the buffered value.
  NotifyRowChanged(FCurrent);
}

void TMemData::StoreValue(int col, TValue&& value) {
  // Same tail as SetValue, without its checks or coercion.
  TValue& target = FState == TDataSetState::dsEdit
                       ? FEditBuffer[static_cast<std::size_t>(col)]
                       : FRows[static_cast<std::size_t>(FCurrent)][static_cast<std::size_t>(col)];
  target = std::move(value);
  FModified = true;
  NotifyRowChanged(FCurrent);
}

const TValue& TMemData::Cell(int row, int col) const {
  CheckField(col);
  if (row < 0 || row >= RecordCount()) throw EDatabaseError("Record not found");
  // The row under edit shows its buffered values.
  if (row == FCurrent && FState == TDataSetState::dsEdit) return FEditBuffer[static_cast<std::size_t>(col)];
  return FRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

const TValue& TMemData::StoredCell(int row, int col) const {
  CheckField(col);
  if (row < 0 || row >= RecordCount()) throw EDatabaseError("Record not found");
  return FRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

std::string TMemData::CellText(int row, int col) const {
  return ValueToText(FFields[static_cast<std::size_t>(col)], Cell(row, col));
}

void TMemData::AddListener(TTableListener* listener) {
  // Null and already-registered listeners are ignored, so each listener hears a call once.
  if (listener && std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
    FListeners.push_back(listener);
}

void TMemData::RemoveListener(TTableListener* listener) {
  // Removing a listener that was never added does nothing.
  FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}

void TMemData::DisableControls() {
  ++FUpdateLock;
}

void TMemData::EnableControls() {
  // An unmatched call at 0 does nothing, and inner calls only count down: after two
  // DisableControls, the first EnableControls leaves the lock at 1 and returns.
  if (FUpdateLock == 0 || --FUpdateLock > 0) return;
  const bool reset = FResetPending;
  const bool moved = FCursorMoved;
  // The flags are cleared before listeners run, so changes made from a listener are tracked anew.
  FResetPending = false;
  FCursorMoved = false;
  if (reset)
    for (auto* l : FListeners) l->TableReset();
  if (reset || moved)
    for (auto* l : FListeners) l->CurrentRowChanged(FCurrent);
}

void TMemData::CopyFrom(const TMemData& source) {
  if (&source == this) return;
  // Close, the column changes, Open and the loading below all fold into one reset, sent when the
  // guard ends, even on an exception.
  const TControlsGuard guard(*this);
  Close();
  ClearFields();
  // Starts at 1 to skip the source's RecId; MakeRow gives each copied row a new id.
  for (int i = 1; i < source.FieldCount(); ++i) AddField(source.Field(i));
  Open();
  BeginReset();
  FRows.reserve(source.FRows.size());
  for (int r = 0; r < source.RecordCount(); ++r) {
    TRow row = MakeRow();
    // Cell copies a source row under edit with its buffered values.
    for (std::size_t c = 1; c < FFields.size(); ++c) row[c] = source.Cell(r, static_cast<int>(c));
    FRows.push_back(std::move(row));
  }
  EndReset();
  // Still under the guard, so this move is only recorded and reported with the final reset.
  First();
}

// Each hook runs its handler only when one is set. A Before hook is called before any state
// changes, so its exception aborts the operation cleanly.
void TMemData::DoAfterOpen() {
  if (Events.AfterOpen) Events.AfterOpen(*this);
}
void TMemData::DoAfterClose() {
  if (Events.AfterClose) Events.AfterClose(*this);
}
void TMemData::DoBeforeInsert() {
  if (Events.BeforeInsert) Events.BeforeInsert(*this);
}
void TMemData::DoOnNewRecord() {
  if (Events.OnNewRecord) Events.OnNewRecord(*this);
}
void TMemData::DoBeforePost() {
  if (Events.BeforePost) Events.BeforePost(*this);
}
void TMemData::DoAfterPost() {
  if (Events.AfterPost) Events.AfterPost(*this);
}
void TMemData::DoBeforeCancel() {
  if (Events.BeforeCancel) Events.BeforeCancel(*this);
}
void TMemData::DoBeforeDelete() {
  if (Events.BeforeDelete) Events.BeforeDelete(*this);
}

void TMemData::InternalClearRows() {
  // With no rows and no edit buffer in use there is nothing to clear.
  if (FRows.empty() && FState != TDataSetState::dsEdit) return;
  if (FJournal) FJournal->Cleared();
  BeginReset();
  FEditBuffer.clear();
  FRows.clear();
  // A closed table stays closed; an open one ends browsing.
  if (Active()) FState = TDataSetState::dsBrowse;
  FModified = false;
  SetCurrent(-1);
  FBof = FEof = true;
  EndReset();
}

void TMemData::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TMemData::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

void TMemData::CheckEditing() const {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
    throw EDatabaseError("Dataset not in edit or insert mode");
}

void TMemData::CheckField(int col) const {
  if (col < 0 || col >= FieldCount()) throw EDatabaseError("Field index out of range");
}

// Moving away from a pending row keeps what the user typed and drops a row left untouched.
void TMemData::PostOrCancelPendingRow() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  // A throw from Post stops the calling cursor operation before the cursor moves.
  if (FModified) {
    Post();
  } else {
    Cancel();
  }
}

void TMemData::SetCurrent(int row) {
  if (row == FCurrent) return;
  FCurrent = row;
  if (FUpdateLock > 0) {
    // While locked the move is only recorded; EnableControls then sends one CurrentRowChanged.
    FCursorMoved = true;
  } else {
    for (auto* l : FListeners) l->CurrentRowChanged(row);
  }
}

void TMemData::BeginReset() {
  if (FUpdateLock > 0) {
    // Only the first change under the lock sends TableAboutToBeReset; later ones join the same
    // reset.
    if (!FResetPending) {
      FResetPending = true;
      for (auto* l : FListeners) l->TableAboutToBeReset();
    }
    return;
  }
  for (auto* l : FListeners) l->TableAboutToBeReset();
}

void TMemData::EndReset() {
  // Under the lock the matching TableReset comes from the outermost EnableControls.
  if (FUpdateLock > 0) return;
  for (auto* l : FListeners) l->TableReset();
}

template <typename TChange>
void TMemData::ChangeRows(int row, void (TTableListener::*before)(int), void (TTableListener::*after)(int),
                          TChange&& change) {
  // No per-row notifications while locked; the change becomes part of the pending reset.
  if (FUpdateLock > 0) {
    BeginReset();
    change();
    return;
  }
  for (auto* l : FListeners) (l->*before)(row);
  change();
  for (auto* l : FListeners) (l->*after)(row);
}

void TMemData::RemoveRow(int row) {
  ChangeRows(row, &TTableListener::RowAboutToBeRemoved, &TTableListener::RowRemoved,
             [&] { FRows.erase(FRows.begin() + row); });
}

void TMemData::NotifyRowChanged(int row) {
  // Row -1 means no current row, so there is nothing to report.
  if (row < 0) return;
  if (FUpdateLock > 0) {
    BeginReset();
    return;
  }
  for (auto* l : FListeners) l->RowChanged(row);
}

}  // namespace qel
