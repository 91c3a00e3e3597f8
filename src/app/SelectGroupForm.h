// TSelectGroupForm: "Select QEL servers...": the nodes of one Common Server with a tick box each; starts or
// stops the ticked nodes (group mode) or picks export targets (export mode). UI thread only; the network
// work runs through the shared job runner.
#pragma once

#include <QDialog>
#include <QPersistentModelIndex>
#include <string>
#include <vector>

#include "protocol/ServiceData.h"
#include "protocol/Structures.h"

class QPushButton;
class QTableWidget;

namespace qel {

class TQEL8Client;
class TJobRunner;
class TListStructForm;

class TSelectGroupForm : public QDialog {
  Q_OBJECT

 public:
  // browser: where "Start"/"Stop" find the node records of the Common Server item (group mode).
  TSelectGroupForm(TQEL8Client* client, TJobRunner& jobs, TListStructForm* browser, bool exportMode,
                   QWidget* parent = nullptr);

  // Fills the grid with the nodes of the Common Server at url, none ticked; the list is fetched off the UI
  // thread and Loaded() is emitted when the rows are there.
  void PrepareList(const QString& url);
  // The ticked node rows' names in row order.
  std::vector<std::string> GetChecedList() const;
  // Export mode, after the dialog closed with "Export!": the ticked nodes of the list fetched anew.
  TNodeList GetSelectFSList() const { return FSelected; }
  void ColumnWidthAlign();

  QTableWidget* Grid() const { return FGrid; }
  QPushButton* StartButton() const { return FStart; }
  QPushButton* StopButton() const { return FStop; }
  QPushButton* ExportButton() const { return FExport; }
  bool Ticked(int row) const;
  void SetTicked(int row, bool ticked);

 signals:
  void Loaded();
  // A group action finished (after its last request or its cancellation).
  void ActionDone();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectAll();
  void Invert();
  void SendToTicked(TQEL_STRUTURES command);
  void ExportClick();
  void AddRow(const QString& name);

  TQEL8Client* FClient;
  TJobRunner& FJobs;
  TListStructForm* FBrowser;
  QString FWorkURL;  // work_CS_URL
  QTableWidget* FGrid;
  QPushButton* FStart;
  QPushButton* FStop;
  QPushButton* FExport;
  TNodeList FSelected;
  bool FLastPressValid = false;
  quint64 FLastPressTime = 0;
  QPersistentModelIndex FLastPressIndex;
};

}  // namespace qel
