// TTablePage: one table page of the node window: a grid over its table's model, columns 30 characters wide,
// the selection visible also without focus, and the grid's current row kept equal to the table's cursor so
// the record navigator and the grid agree. UI thread only; the table must outlive the page.
#pragma once

#include <QColor>
#include <QTableView>

#include "packets/MemDataWithXML.h"

namespace qel {

class TMemTableModel;

class TTablePage : public QTableView {
  Q_OBJECT

 public:
  TTablePage(TMemDataWithXML& table, const QColor& master, const QColor& slave, QWidget* parent = nullptr);

  TMemTableModel* Model() const { return FModel; }
  TMemDataWithXML& Table() const;
  // Gives every column the width of 30 average characters of the grid's font.
  void SetGridWidths();
  // Stores what an open cell editor holds (as leaving the cell would) and closes it.
  void CommitEditor();
  // Closes an open cell editor without storing its text.
  void DiscardEditor();

 signals:
  // Moving the cursor failed (a pending row could not be stored); message says why.
  void Failed(const QString& message);

 private:
  void ViewRowChanged(const QModelIndex& current);
  void TableRowChanged(int row);
  // Makes row the grid's current row without moving the table.
  void FollowRow(int row);
  void FollowTable();

  TMemTableModel* FModel;
  bool FSyncing = false;
};

}  // namespace qel
