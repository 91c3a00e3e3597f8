// The fleet check window ("Fleet check"): every node of one Common Server, or of all registered ones, read
// and checked off the UI thread; a row per node filled as its check ends, the findings across nodes below, a
// summary, CSV export. The run is one job of the window's TJobRunner; widgets and the model belong to the UI
// thread only.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor/FleetCheck.h"
#include "editor/FleetReportText.h"
#include "protocol/ServiceData.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace qel {

class TJobRunner;
class TQEL8Client;

inline constexpr int DefaultFleetParallel = 8;
inline constexpr int MaxFleetParallel = 64;

// [CONNECTION] FleetParallel of the client INI file at iniPath: nodes checked at a time, clamped to
// 1..MaxFleetParallel; DefaultFleetParallel when the file or key is missing or holds no integer.
int FleetParallelSetting(const std::string& iniPath);

// The grid's rows: one per listed node, in list order, with its state. Columns: status, node, role,
// MVERSION, errors, warnings, server, first problem. UI thread only.
class TFleetNodeModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { fcStatus, fcName, fcRole, fcVersion, fcErrors, fcWarnings, fcServer, fcProblem, fcCount };
  // What the grid sorts by: the status by severity (errors first), counts as numbers, texts as shown.
  static constexpr int SortRole = Qt::UserRole + 1;
  // The row's TFleetRowState as an int, in every column.
  static constexpr int StateRole = Qt::UserRole + 2;

  explicit TFleetNodeModel(QObject* parent = nullptr);

  // Replaces the rows with nodes, each in state.
  void Reset(const std::vector<TFleetNode>& nodes, TFleetRowState state);
  // Replaces row's node and state; nothing for a row out of range.
  void SetNode(int row, const TFleetNode& node, TFleetRowState state);
  // Changes a row's state only; nothing for a row out of range.
  void SetState(int row, TFleetRowState state);
  // The findings across nodes: a checked row without a problem of its own shows the first one naming it
  // (in italics) as its first problem. Reset forgets them.
  void SetFindings(const std::vector<TFleetFinding>& findings);
  const TFleetNode& Node(int row) const { return FRows[static_cast<size_t>(row)].Node; }
  TFleetRowState State(int row) const { return FRows[static_cast<size_t>(row)].State; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // The row's first problem: its own, else the first finding across nodes naming it (second: true).
  std::pair<QString, bool> Problem(const TFleetNode& node) const;

  struct TRow {
    TFleetNode Node;
    TFleetRowState State = TFleetRowState::Waiting;
  };
  std::vector<TRow> FRows;
  std::map<std::string, QString> FFindingOf;  // node name -> first finding across nodes naming it
  // Good, warning, error, checking, not checked yet, not checked.
  QIcon FIcons[6];
};

class TFleetCheckForm : public QWidget {
  Q_OBJECT

 public:
  // Checks the nodes of the Common Server url, or of every server the client lists when url is empty. client
  // must outlive the window, or Stop be called before it goes. Nothing runs until Start.
  TFleetCheckForm(TQEL8Client& client, const QString& url, QWidget* parent = nullptr);
  // Cancels a run still going and waits for its worker.
  ~TFleetCheckForm() override;

  // The Common Server the window checks; "" for every registered one.
  QString ServerURL() const { return FUrl; }
  // Starts a run ("Check again"), reading FleetParallel from the client's INI file and ParallelReads from
  // the client; false (saying why in the status line) while a run is going or when there is no Common
  // Server to check.
  bool Start();
  // Cancel: no further node starts, the exchanges under way are abandoned.
  void CancelClick();
  // "Save as CSV...": asks for a file through ChooseFile and writes FleetReportCsv of the last run there
  // (replacing the file whole or not at all); a failure goes to ShowError and the status line.
  void SaveCsvClick();
  // Cancels a run still going and waits for its worker (the window or the program is closing).
  void Stop();
  // From Start until the run's end has been shown.
  bool Running() const;

  // The last run's report once it ended, or the nodes so far while it runs.
  const TFleetReport& Report() const { return FReport; }
  QString StatusText() const;
  // The servers whose node list could not be fetched, one line each ("" when every list came).
  QString NotListedText() const;
  QTableView* Grid() const { return FGrid; }
  TFleetNodeModel* Model() const { return FModel; }
  QSortFilterProxyModel* SortModel() const { return FSort; }
  QListWidget* FindingList() const { return FFindings; }
  QProgressBar* Progress() const { return FProgress; }
  QPushButton* CancelButton() const { return FCancel; }
  QPushButton* AgainButton() const { return FAgain; }
  QPushButton* SaveButton() const { return FSave; }

  // Asks for the CSV file and calls back with its path; not called back when the user cancels. The default
  // opens a non-blocking file dialog; a test may replace it.
  std::function<void(std::function<void(const QString&)>)> ChooseFile;
  // Shows an error the user must see (the default opens a message box without blocking); replaceable.
  std::function<void(const QString&)> ShowError;

 signals:
  // Double click or Enter on a node row: open that node's window (the node list's record of the node).
  void OpenNode(const QString& url, const qel::TServiceDataPtr& record);
  // A run ended (finished, cancelled or failed) and the window shows its outcome.
  void RunEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Listed(const TFleetReport& listed);
  void NodeChecked(int index, const TFleetNode& node, int done);
  void Done(const TFleetReport& report, const std::string& error);
  // Marks the nodes now in flight: nodes start in list order, so those below done + parallel that are not
  // done yet.
  void MarkStarted(int done);
  void UpdateProgress(int done, int total);
  void SetStatus(const QString& text, bool error);
  void ShowNotListed(const std::vector<std::string>& servers);
  void FindingSelected();
  void Activated(const QModelIndex& index);
  void UpdateButtons();

  TQEL8Client& FClient;
  QString FUrl;
  TJobRunner* FRunner;
  uint64_t FRunId = 0;  // the run whose steps the window takes; a step of an earlier one is dropped
  TFleetReport FReport;
  int FParallel = DefaultFleetParallel;
  int FStarted = 0;  // rows marked as started in this run
  bool FHaveReport = false;
  TFleetNodeModel* FModel;
  QSortFilterProxyModel* FSort;
  QTableView* FGrid;
  QListWidget* FFindings;
  QLabel* FFindingsCaption;
  QProgressBar* FProgress;
  QPushButton* FCancel;
  QPushButton* FAgain;
  QPushButton* FSave;
  QLabel* FStatus;
  QLabel* FNotListed;
};

}  // namespace qel
