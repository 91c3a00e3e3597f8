// TSelectGroupForm: "Select QEL servers...": the nodes of one Common Server, under its URL and environment
// label, with a tick box each; starts or stops the ticked nodes (group mode; on a protected server only once
// the user typed what it asks for) and lists what became of each node's request, or picks export targets
// (export mode). UI thread only; the network work runs through the shared job runner.
#pragma once

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/ServerLabel.h"
#include "editor/GroupCommand.h"
#include "protocol/ServiceData.h"
#include "protocol/Structures.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace qel {

class TQEL8Client;
class TJobRunner;
class TListStructForm;
class TElidedLabel;

class TSelectGroupForm : public QDialog {
  Q_OBJECT

 public:
  // browser: where "Start"/"Stop" find the node records of the Common Server item (group mode).
  TSelectGroupForm(TQEL8Client* client, TJobRunner& jobs, TListStructForm* browser, bool exportMode,
                   QWidget* parent = nullptr);
  // Waits for a group action of this dialog still on the worker, which reports into this dialog.
  ~TSelectGroupForm() override;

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
  QPushButton* CancelButton() const { return FCancel; }
  // One line per addressed node ("SLAVE_Kazan: failed — connection refused"), filled as answers come.
  QListWidget* OutcomeList() const { return FOutcomeList; }
  // The summary of the last action ("2 started, 1 failed, 1 not sent"), or why the list could not be loaded,
  // or what a cancel is waiting for.
  QString SummaryText() const;
  // The outcomes of the last group action as it ended (empty before the first).
  const std::vector<TGroupOutcome>& Outcomes() const { return FOutcomes; }
  bool Ticked(int row) const;
  void SetTicked(int row, bool ticked);
  // The environment label of the Common Server the dialog was opened on (hidden when it has none).
  QLabel* ServerBadge() const { return FServerBadge; }

  // How "Start" and "Stop" on a protected server are confirmed; a test may answer in place of the user. The
  // default asks with ConfirmProtectedWrite.
  TConfirmWriteFn ConfirmWrite;

 signals:
  void Loaded();
  // A group action finished (after its last request or its cancellation).
  void ActionDone();

 public slots:
  // Esc and the window's close button. While a group action runs the dialog stays open and the action is
  // cancelled (the first time: no further node is addressed and the answer under way is still awaited;
  // again: that answer is no longer awaited). While a list loads, the load is cancelled and the dialog
  // closes.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class TAction { taNone, taLoad, taGroup, taExport };

  void CancelClick();
  void ShowOutcome(std::size_t index, const TGroupOutcome& outcome);
  void ShowSummary(const QString& text);
  void SelectAll();
  void Invert();
  void SendToTicked(TQEL_STRUTURES command);
  // Sends command to targets (ticked: the ticked names, for the ones not listed any more).
  void SendTo(TQEL_STRUTURES command, const std::vector<std::string>& ticked, const TNodeList& targets);
  void ExportClick();
  void AddRow(const QString& name);

  TQEL8Client* FClient;
  TJobRunner& FJobs;
  QPointer<TJobRunner> FJobsAlive;  // the runner may go before this dialog when the main window closes
  TListStructForm* FBrowser;
  QString FWorkURL;  // work_CS_URL
  QLabel* FServerBadge;
  TElidedLabel* FServerURL;
  QTableWidget* FGrid;
  QPushButton* FStart;
  QPushButton* FStop;
  QPushButton* FExport;
  QPushButton* FCancel;
  TElidedLabel* FStatus;
  QListWidget* FOutcomeList;
  QLabel* FSummary;
  TNodeList FSelected;
  TAction FAction = TAction::taNone;
  TQEL_STRUTURES FCommand = sQEL_START;
  std::vector<TGroupOutcome> FOutcomes;
  // Set by the first cancel of a group action: no further node is addressed.
  std::shared_ptr<std::atomic<bool>> FStopRest;
  bool FLastPressValid = false;
  quint64 FLastPressTime = 0;
  QPersistentModelIndex FLastPressIndex;
};

}  // namespace qel
