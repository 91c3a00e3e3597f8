// TMemData: the in-memory table (typed named columns, a hidden record id first, rows, a cursor, row editing,
// listeners for grids). Single-threaded: used on the UI thread only, it has no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "packets/FieldDef.h"

namespace qel {

class TMemData;

// What the table is doing: closed, browsing, editing an existing row, or holding a new unposted row.
enum class TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// Observer for a grid model. Row numbers count from 0. While display updates are suspended no row
// notification is sent; the first change then sends TableAboutToBeReset and the last resume TableReset.
class TTableListener {
 public:
  virtual ~TTableListener() = default;
  // Columns and rows may all change between this call and TableReset.
  virtual void TableAboutToBeReset() {}
  virtual void TableReset() {}
  virtual void RowAboutToBeInserted(int /*row*/) {}
  virtual void RowInserted(int /*row*/) {}
  virtual void RowAboutToBeRemoved(int /*row*/) {}
  virtual void RowRemoved(int /*row*/) {}
  // Values of the row changed (also while it is being edited: cells show the edit buffer).
  virtual void RowChanged(int /*row*/) {}
  // The cursor moved to another row (-1: no row).
  virtual void CurrentRowChanged(int /*row*/) {}
};

// Hears each row a table operation stores or deletes, also while display updates are suspended, so that an
// edit history can record it. Called before the change; a journal must not change the table from a call.
class TRowJournal {
 public:
  virtual ~TRowJournal() = default;
  // The pending row at row is about to be stored: a new row when inserted, else an edited one whose values
  // before the edit StoredCell still gives (Cell gives those after).
  virtual void RowPosting(int row, bool inserted) = 0;
  // The stored row at row is about to be deleted; a new row being cancelled is not reported.
  virtual void RowDeleting(int row) = 0;
  // Every row was dropped at once (the table was closed, cleared or replaced).
  virtual void Cleared() = 0;
};

// User handlers of the table's lifecycle; an exception from a Before* handler stops that operation.
struct TDataSetEvents {
  std::function<void(TMemData&)> AfterOpen;
  std::function<void(TMemData&)> AfterClose;
  std::function<void(TMemData&)> BeforeInsert;
  std::function<void(TMemData&)> OnNewRecord;
  std::function<void(TMemData&)> BeforePost;
  std::function<void(TMemData&)> AfterPost;
  std::function<void(TMemData&)> BeforeCancel;
  std::function<void(TMemData&)> BeforeDelete;
};

class TMemData {
 public:
  // Name of the hidden auto-numbered column that every table has as column 0.
  static constexpr std::string_view RecIdName = "RecId";

  TMemData();
  virtual ~TMemData();
  TMemData(const TMemData&) = delete;
  TMemData& operator=(const TMemData&) = delete;

  // The table's name (the node window names each table after the settings table it shows).
  std::string Name;
  // User handlers; the hooks decide when they run.
  TDataSetEvents Events;

  // --- Columns (column 0 is RecId) ---
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // Throws EDatabaseError for an index out of range.
  const TFieldDef& Field(int index) const;
  // Index of the column of that name, letter case ignored; -1 when there is none.
  int FindField(std::string_view name) const;
  // As FindField; throws EDatabaseError "<table>: Field '<name>' not found" when there is none.
  int FieldIndex(std::string_view name) const;
  // Adds a column at the end and returns its index; only on a closed table. Throws EDatabaseError for an
  // open table, an empty name or a name already used (letter case ignored).
  int AddField(TFieldDef def);
  // Removes every column but RecId; only on a closed table (throws EDatabaseError otherwise).
  void ClearFields();

  // --- Lifecycle ---
  // Opens a closed table with no rows; nothing when open already.
  void Open();
  // Drops every row and any pending edit; nothing when closed already.
  void Close();
  bool Active() const { return FState != TDataSetState::dsInactive; }
  TDataSetState State() const { return FState; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  // Whether rows may be added, changed or deleted now.
  virtual bool CanModify() const { return !FReadOnly; }

  // --- Cursor (posts a modified pending row first, cancels an unmodified one) ---
  int RecordCount() const { return static_cast<int>(FRows.size()); }
  bool IsEmpty() const { return FRows.empty(); }
  // Current row, from 0; -1 when the table is closed or empty.
  int RecNo() const { return FCurrent; }
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  void First();
  void Next();
  void Prior();
  void Last();
  // Makes row the current row; throws EDatabaseError when it does not exist.
  void MoveTo(int row);

  // --- Row editing; each throws EDatabaseError on a closed table, and the modifying ones on a table
  // that cannot be modified ---
  // Adds a new row at the end and starts inserting it.
  void Append();
  // Adds a new row before the current one and starts inserting it.
  void Insert();
  // Starts editing the current row (inserting when the table is empty).
  void Edit();
  // Stores the pending row; throws EDatabaseError when no row is being edited or inserted.
  void Post();
  // Drops the pending edit or the new row; nothing while browsing.
  void Cancel();
  // Deletes the current row (a row being inserted is cancelled instead); throws EDatabaseError when the
  // table is empty.
  void Delete();
  // Whether a value of the pending row was set since editing began.
  bool Modified() const { return FModified; }
  // Whether a row is being edited or inserted.
  bool Editing() const { return FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert; }
  // Settles the pending row as leaving it does: stores it when a value was set, drops it otherwise (a new
  // row untouched goes away); nothing while browsing. Throws what Post throws.
  void PostOrCancelPendingRow();

  // --- Values of the current row (the edit buffer while editing) ---
  // Null for a closed or empty table; throws EDatabaseError for a column out of range.
  const TValue& Value(int col) const;
  bool IsNull(int col) const { return Value(col).index() == 0; }
  // Display text; "" for null.
  std::string AsString(int col) const;
  std::string AsString(std::string_view name) const { return AsString(FieldIndex(name)); }
  // Record id of the current row; 0 when there is none.
  int32_t RecId() const;
  // The record id the last new row got (0 before any): rows above it were added later.
  int32_t LastRecId() const { return FNextRecId - 1; }
  // Gives the new row being inserted the record id it had before it was deleted (an undo brings it back);
  // throws EDatabaseError unless a row is being inserted.
  void RestoreRecId(int32_t id);
  // Setters need edit or insert state (EDatabaseError otherwise) and refuse RecId. A value its column
  // rejects throws EConvertError and leaves the row in edit mode, unchanged.
  void SetAsString(int col, std::string_view text);
  void SetAsString(std::string_view name, std::string_view text) { SetAsString(FieldIndex(name), text); }
  // Stores a value after bringing it into the column's storage (see CoerceValue); a std::string is taken
  // as the column's raw bytes (UTF-16LE for wide memo).
  void SetValue(int col, TValue value);
  // SetValue for a caller that already holds a valid column other than the record id, the edit or insert
  // state, and a value in the column's storage (CoerceValue's result): the packet reader and a checked paste.
  // Checks none of it.
  void StoreValue(int col, TValue&& value);
  void SetNull(int col) { SetValue(col, std::monostate{}); }

  // --- Grid access: any row, without moving the cursor, O(1) ---
  // Throws EDatabaseError for a row or column out of range.
  const TValue& Cell(int row, int col) const;
  std::string CellText(int row, int col) const;
  // As Cell, but the stored value also for the row being edited (its value before the edit).
  const TValue& StoredCell(int row, int col) const;

  // --- Listeners and display updates ---
  // The listener must outlive its registration.
  void AddListener(TTableListener* listener);
  void RemoveListener(TTableListener* listener);
  // Nested; listeners hear nothing until the matching EnableControls, then one reset if anything changed.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FUpdateLock > 0; }

  // The journal told of every stored or deleted row (nullptr: none); it must outlive its registration.
  void SetJournal(TRowJournal* journal) { FJournal = journal; }

  // Replaces columns and rows by those of source (new record ids), as one load: no hooks run for the
  // copied rows. The table ends open on its first row.
  void CopyFrom(const TMemData& source);

 protected:
  // Lifecycle hooks; the base versions run the matching user handler of Events.
  virtual void DoAfterOpen();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoOnNewRecord();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoBeforeDelete();

  // Removes every row at once, running no hook; a pending edit is dropped without a hook.
  void InternalClearRows();

 private:
  using TRow = std::unique_ptr<TValue[]>;

  void CheckActive() const;
  void CheckCanModify() const;
  void CheckEditing() const;
  void CheckField(int col) const;
  void AddNewRow(int position);
  void SetCurrent(int row);
  TRow MakeRow();

  // Notification helpers: sent at once, or folded into one reset while updates are suspended.
  void BeginReset();
  void EndReset();
  void NotifyRowChanged(int row);
  // Runs change, which inserts or removes the row at row, between the listeners' before and after
  // notifications for that row; while updates are suspended the change is folded into one reset instead.
  template <typename TChange>
  void ChangeRows(int row, void (TTableListener::*before)(int), void (TTableListener::*after)(int),
                  TChange&& change);
  // Erases the row at row from the rows, with its notifications.
  void RemoveRow(int row);

  std::vector<TFieldDef> FFields;
  std::vector<TRow> FRows;
  std::vector<TValue> FEditBuffer;  // the row being edited (dsEdit); a new row is edited in place
  TDataSetState FState = TDataSetState::dsInactive;
  int FCurrent = -1;
  int FInsertReturn = -1;  // current row before an insert, restored by Cancel
  bool FBof = true;
  bool FEof = true;
  bool FModified = false;
  bool FReadOnly = false;
  int32_t FNextRecId = 1;

  TRowJournal* FJournal = nullptr;
  std::vector<TTableListener*> FListeners;
  int FUpdateLock = 0;
  bool FResetPending = false;
  bool FCursorMoved = false;
};

// Suspends the display updates of a table (or any source with DisableControls/EnableControls) for a scope,
// also when the scope is left by an exception; listeners then hear one reset at the end.
template <typename TSource>
class TControlsGuard {
 public:
  explicit TControlsGuard(TSource& source) : FSource(source) { FSource.DisableControls(); }
  ~TControlsGuard() { FSource.EnableControls(); }
  TControlsGuard(const TControlsGuard&) = delete;
  TControlsGuard& operator=(const TControlsGuard&) = delete;

 private:
  TSource& FSource;
};

}  // namespace qel
