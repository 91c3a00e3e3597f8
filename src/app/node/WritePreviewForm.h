// TWritePreviewForm: what a write will change on a node, asked before it goes out: per table the rows that
// will be added, removed and changed (old → new), unchanged tables folded away, rows someone else changed on
// the node since the window loaded them marked. "Write" accepts, "Cancel" (the default button) rejects.
// UI thread only; the preview and the tables must outlive the dialog.
#pragma once

#include <QDialog>
#include <QString>

#include "editor/NodeTables.h"
#include "editor/WritePreview.h"

class QLabel;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace qel {

class TDiffModel;
class TDiffView;

class TWritePreviewForm : public QDialog {
  Q_OBJECT

 public:
  // action: the caption of what writes ("Save settings on server"); nodeName: the node written to; live:
  // what the node holds now (the preview's before side); outgoing: what the write sends.
  // The dialog keeps a copy of preview; live and outgoing must outlive it.
  TWritePreviewForm(const QString& action, const QString& nodeName, const TWritePreview& preview,
                    const TNodeTables& live, const TNodeTables& outgoing, QWidget* parent = nullptr);

  // "Save settings on server: 2 tables change on SLAVE_Kazan (1 row changed by someone else since you
  // loaded it)" or "Nothing changes on SLAVE_Kazan".
  QString SummaryText() const;
  // Shows the rows of the table of that name (exact case); false when the write does not send it.
  bool SelectTable(const QString& name);
  // The table whose rows are shown; "" when none is (nothing selected, or the unchanged group).
  QString CurrentTable() const;
  // What the grid's caption says about the shown table.
  QString DetailText() const;

  QTreeWidget* TableList() const { return FList; }
  QTableView* RowGrid() const { return FGrid; }
  TDiffModel* RowModel() const { return FModel; }
  QPushButton* WriteButton() const { return FWrite; }
  QPushButton* CancelButton() const { return FCancel; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillList();
  void ShowItem(QTreeWidgetItem* item);

  const TWritePreview FPreview;  // a copy: the caller's preview may go before the dialog does
  const TNodeTables& FLive;
  const TNodeTables& FOutgoing;
  QLabel* FSummary;
  TDiffView* FView;
  // The view's parts.
  QTreeWidget* FList;
  QLabel* FDetail;
  QTableView* FGrid;
  TDiffModel* FModel;
  QPushButton* FWrite;
  QPushButton* FCancel;
};

}  // namespace qel
