// TTablePage: one table page of the node window: a grid over its table's model as a database tool has it
// (a filter row under the column names, a header click sorts the view, cell and range selection, copy and
// paste as tab-separated text, undo and redo of the table's history), the selection visible also without
// focus, and the grid's current row kept equal to the table's cursor so the record navigator and the grid
// agree. UI thread only; the table (and its history) must outlive the page.
#pragma once

#include <QColor>
#include <QList>
#include <QTableView>
#include <functional>

#include "app/LayoutState.h"
#include "editor/GridPaste.h"
#include "packets/MemDataWithXML.h"

class QAction;

namespace qel {

class TEditHistory;
class TFilterHeader;
class TGridProxy;
class TMemTableModel;

class TTablePage : public QTableView {
  Q_OBJECT

 public:
  // history: the table's undo history (nullptr: the page offers no undo).
  TTablePage(TMemDataWithXML& table, const QColor& master, const QColor& slave,
             TEditHistory* history = nullptr, QWidget* parent = nullptr);

  TMemTableModel* Model() const { return FModel; }
  TGridProxy* Proxy() const { return FProxy; }
  TFilterHeader* FilterHeader() const { return FHeader; }
  TMemDataWithXML& Table() const;
  TEditHistory* History() const { return FHistory; }
  // The rules a typed or pasted value must pass besides its column's conversion (none by default).
  void SetCellCheck(TCellCheck check);
  // Gives each column the default width, then the width and place remembered for it (SetRememberedColumns).
  void SetGridWidths();
  // The widths and order the user left this table's columns in: they win over the default width now and
  // after every reload; a column they do not name keeps the default, a name the table lacks is ignored.
  void SetRememberedColumns(const TColumnLayout& layout);
  // The columns as shown now: names in visual order with their widths.
  TColumnLayout ColumnLayout() const;
  // Stores what an open cell editor holds (as leaving the cell would) and closes it.
  void CommitEditor();
  // Closes an open cell editor without storing its text.
  void DiscardEditor();
  // The table row a grid index shows (-1 for none).
  int TableRow(const QModelIndex& index) const;
  // Rows shown (after the filters) and rows in the table.
  int ShownRows() const;

  // Copy, Copy with headers, Paste, Paste as new rows, Undo, Redo, Revert cell/row/table, Clear filters: for
  // the context menu; their keys work in the grid.
  QList<QAction*> EditActions() const { return FEditActions; }
  // The selected cells as tab-separated text and as an HTML table, to the clipboard.
  void CopySelection(bool headers);
  // The clipboard's tab-separated text into the cells from the current one (asNewRows: appended as rows, from
  // the current column); all or nothing. Reports through Failed or Done.
  void Paste(bool asNewRows);
  // Pastes text as Paste does (the clipboard's text).
  void PasteText(const QString& text, bool asNewRows);
  void Undo();
  void Redo();
  // Puts back the loaded (or last saved) value of the current cell, or of its whole row (a new row goes).
  void Revert(bool cellOnly);
  // Undoes every change since the table was loaded or saved.
  void RevertTable();
  // Empties every filter field and shows every row, the current row kept.
  void ClearFilters();

 signals:
  // Moving the cursor failed, or a paste, undo or filter was refused; message says why.
  void Failed(const QString& message);
  // An edit action worked; message says what it did.
  void Done(const QString& message);
  // The rows shown changed (a filter, a reload).
  void ShownChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A new palette (a dark desktop, a theme switch) re-tints the rows.
  void changeEvent(QEvent* event) override;

 private:
  // Runs an undo, redo or revert of the history: the editor's text dropped first, the actions and the view
  // brought up to date after; a change that throws is said with failure (its %1 the reason). False when it
  // failed or changed nothing.
  bool ChangeThroughHistory(const std::function<bool()>& change, const QString& failure);
  void ViewRowChanged(const QModelIndex& current);
  void TableRowChanged(int row);
  // Makes table row the grid's current row without moving the table.
  void FollowRow(int row);
  void FollowTable();
  void ApplyFilter(int column, const QString& pattern);
  void MakeEditActions();
  void UpdateEditActions();

  TMemTableModel* FModel;
  TGridProxy* FProxy;
  TFilterHeader* FHeader;
  TEditHistory* FHistory;
  TCellCheck FCheck;
  TColumnLayout FRemembered;
  QList<QAction*> FEditActions;
  QList<QAction*> FRevertActions;
  QAction* FUndoAction = nullptr;
  QAction* FRedoAction = nullptr;
  bool FSyncing = false;
};

}  // namespace qel
