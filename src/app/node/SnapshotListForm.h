// TSnapshotListForm: "Load settings from snapshot...": a node's snapshots, newest first (time, the action
// that followed, tables, rows, folder), to pick the one whose tables are loaded into the window. Loading
// writes nothing, so "Load" is the default button. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "editor/Snapshot.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace qel {

class TSnapshotListForm : public QDialog {
  Q_OBJECT

 public:
  // list: the snapshots in the order shown (ListSnapshots gives them newest first).
  explicit TSnapshotListForm(const std::vector<TSnapshotInfo>& list, QWidget* parent = nullptr);

  // The folder of the snapshot chosen by "Load" (or a double click); "" before that or after "Cancel".
  QString ChosenFolder() const { return FChosen; }
  // How a snapshot's time stamp is shown: "2024-05-01_12-30-05_2" as "2024-05-01 12:30:05 (2)"; text of
  // another shape as it is.
  static QString TimeText(const QString& stamp);

  QTreeWidget* List() const { return FList; }
  QLabel* EmptyNote() const { return FEmpty; }
  QPushButton* LoadButton() const { return FLoad; }
  QPushButton* CancelButton() const { return FCancel; }

  void accept() override;

 private:
  QTreeWidget* FList;
  QLabel* FEmpty;
  QPushButton* FLoad;
  QPushButton* FCancel;
  QString FChosen;
};

}  // namespace qel
