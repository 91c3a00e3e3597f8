// TCompareForm: this window's tables against another node's (or a file's, a snapshot's, a table folder's),
// table by table: counts of rows only in the other side, only here and changed; the chosen table as one grid
// of both sides' rows matched by key; and copying chosen rows or a whole table into the window's tables,
// where the change log records them for the next save. UI thread only; the window's tables must outlive
// the dialog and change only through it while it is open.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "editor/NodeTables.h"
#include "editor/TableDiff.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace qel {

class TDiffModel;
class TDiffView;

class TCompareForm : public QDialog {
  Q_OBJECT

 public:
  // window: the node window's tables (the "here" side, changed by the copy buttons); other: the side
  // compared with, owned by the dialog; the labels name both sides in the dialog.
  TCompareForm(TNodeTables& window, std::unique_ptr<TNodeTables> other, const QString& thisLabel,
               const QString& otherLabel, QWidget* parent = nullptr);
  ~TCompareForm() override;

  // How many rows the copy buttons changed in the window's tables so far.
  int CopiedRows() const { return FCopied; }
  // Shows the table of that name (exact case); false when neither side holds it.
  bool SelectTable(const QString& name);
  // The shown table's name, "" when none is.
  QString CurrentTable() const;
  // The diff of the shown table as it is now (null when none is shown).
  const TTableDiff* CurrentDiff() const;
  // What the status line says: the outcome of the last copy, or why one was refused.
  QString StatusText() const;

  QTreeWidget* TableList() const { return FList; }
  QTableView* RowGrid() const { return FGrid; }
  TDiffModel* RowModel() const { return FModel; }
  QCheckBox* OnlyDifferencesBox() const { return FOnlyDifferences; }
  QPushButton* CopySelectedButton() const { return FCopySelected; }
  QPushButton* CopyTableButton() const { return FCopyTable; }
  QPushButton* CloseButton() const { return FClose; }

  // Copies the selected differing rows of the shown table into the window's table (the copy button).
  void CopySelectedClick();
  // Makes the shown table of the window equal to the other side's (the copy button).
  void CopyTableClick();

 signals:
  // Rows of table were copied into the window's table (rows: how many changed).
  void RowsCopied(const QString& table, int rows);

 private:
  // The shown table's index into FDiffs, -1 for none.
  int CurrentIndex() const;
  void ShowCurrent(int keepRow = -1);
  void UpdateItem(int index);
  void UpdateButtons();
  void UpdateHeadline();
  // The diff rows behind the selected grid rows, -1 for a row both sides hold alike.
  std::vector<int> SelectedDiffRows() const;
  // Copies the diff rows rows (nullopt: the whole table) of table index and shows the outcome.
  void Copy(int index, const std::optional<std::vector<int>>& rows);
  TMemDataWithXML* WindowTable(const std::string& name) const;
  const TMemData* OtherTable(const std::string& name) const;
  void SetStatus(const QString& text, bool error);

  TNodeTables& FWindow;
  std::unique_ptr<TNodeTables> FOther;
  QString FThisLabel;
  QString FOtherLabel;
  std::vector<TTableDiff> FDiffs;
  int FCopied = 0;
  QLabel* FHeadline;
  TDiffView* FView;
  // The view's parts.
  QTreeWidget* FList;
  QLabel* FDetail;
  QTableView* FGrid;
  TDiffModel* FModel;
  QCheckBox* FOnlyDifferences;
  QLabel* FStatus;
  QPushButton* FCopySelected;
  QPushButton* FCopyTable;
  QPushButton* FClose;
};

}  // namespace qel
