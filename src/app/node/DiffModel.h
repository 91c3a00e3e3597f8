// TDiffModel: a read-only grid over one table's diff, for the write preview and the compare window: a row per
// differing row (and, when asked, per equal row), its kind first, changed cells as "old → new" and coloured
// (tints over the palette's base, text chosen to read on them).
// Cells are read from the two tables when drawn, so a large diff costs no copy of them. UI thread only; the
// diff and both tables must stay unchanged while shown: after changing them, call Show again (or Clear
// first).
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <vector>

#include "editor/TableDiff.h"

class QTableView;

namespace qel {

// Gives a grid over a TDiffModel the look of the node window's grids: whole rows selected, the selection
// visible also without focus, one line per row; Tab leaves the grid instead of walking its cells.
void SetUpDiffGrid(QTableView& grid);
// Sizes the grid's columns to what they show, each between 10 and 45 average characters (longer values are
// cut; their tooltip holds them).
void FitDiffColumns(QTableView& grid);

class TDiffModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // How rows are worded and ordered. A write: before is the node, after what is sent ("Added", "Removed",
  // "Changed"), rows in the diff's order, key columns first, then the columns that change. A compare: before
  // is this window ("here"), after the other side ("Only in other", "Only here", "Changed", "Equal"), the
  // window's rows in its order with the other side's extra rows after them, columns in the table's order.
  enum class TStyle : uint8_t { dsWrite, dsCompare };
  enum class TKind : uint8_t { dkAdded, dkRemoved, dkChanged, dkEqual };

  // Extra roles: KindRole gives the row's TKind as an int, ChangedRole whether the cell differs between
  // the sides, ConflictRole whether the row is marked as changed on the node since the load.
  static constexpr int KindRole = Qt::UserRole + 1;
  static constexpr int ChangedRole = Qt::UserRole + 2;
  static constexpr int ConflictRole = Qt::UserRole + 3;

  static QString ConflictText();

  explicit TDiffModel(TStyle style, QObject* parent = nullptr);

  // Shows diff of before and after (either may be null: a table that side lacks). changedOnNode, parallel
  // to diff->Rows, marks rows (may be null: none). withEqual also lists the rows both sides hold alike
  // (compare style only). A null diff shows nothing.
  void Show(const TTableDiff* diff, const TMemData* before, const TMemData* after,
            const std::vector<bool>* changedOnNode = nullptr, bool withEqual = false);
  void Clear() { Show(nullptr, nullptr, nullptr); }
  bool WithEqual() const { return FWithEqual; }

  // The index into the diff's rows of a grid row; -1 for an equal row or a row out of range.
  int DiffRow(int row) const;
  // The grid row showing the diff's row diffRow; -1 when it is not shown.
  int GridRow(int diffRow) const;
  // The table column shown in grid column (1 and up; column 0 is the kind), "" for the kind column.
  QString ColumnName(int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct TEntry {
    TKind Kind = TKind::dkEqual;
    int Diff = -1;  // index into FDiff->Rows, -1 for an equal row
    int Before = -1;
    int After = -1;
  };
  struct TColumn {
    int Index = 0;    // into FDiff->Columns
    int Before = -1;  // field of the before table, -1 when it lacks the column
    int After = -1;
    bool Key = false;
    bool Secret = false;  // scrambled password: never shown
  };

  QString KindText(const TEntry& entry) const;
  bool CellChanged(const TEntry& entry, const TColumn& column) const;
  QString SideText(const TMemData* table, int row, int field, bool secret) const;
  QString CellText(const TEntry& entry, const TColumn& column) const;
  QString CellTip(const TEntry& entry, const TColumn& column) const;
  bool Conflict(const TEntry& entry) const;
  // The cell's colour as it looks on white (invalid: none, the palette's base shows).
  QColor Tint(const TEntry& entry, bool conflictMark, bool changedCell) const;

  TStyle FStyle;
  const TTableDiff* FDiff = nullptr;
  const TMemData* FBefore = nullptr;
  const TMemData* FAfter = nullptr;
  const std::vector<bool>* FChangedOnNode = nullptr;
  bool FWithEqual = false;
  std::vector<TEntry> FEntries;
  std::vector<int> FGridOfDiff;  // per diff row, the grid row showing it (-1: none)
  std::vector<TColumn> FColumns;
  QIcon FWarning;
};

}  // namespace qel
