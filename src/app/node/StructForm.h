// TStructForm: the window of one node, "Replication node", a view over a node session: it shows the session's
// tables as grids and its outcomes in the status bar, asks the user what the session's steps need (the
// preview, a missing snapshot, a protected server) and forwards the user's actions; the session decides.
// Every exchange runs as a job of the window's own runner. The Install tab, the connection editors, compare
// and snapshots are parts of their own in this folder. UI thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LayoutState.h"
#include "app/SelectGroupForm.h"
#include "app/ServerLabel.h"
#include "app/node/NodeWindowParts.h"
#include "app/node/StructFormUi.h"
#include "editor/NodeSession.h"
#include "editor/WritePreview.h"
#include "protocol/ServiceData.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolBar;

namespace qel {

class TGuardedWrite;
class TInstallTab;
class TJobRunner;
class TQEL8Client;
class TRecordNavigator;
class TSafetyActions;
class TTablePage;

class TStructForm : public QWidget {
  Q_OBJECT

 public:
  // What a file dialog is asked for.
  using TFileRole = TNodeFileRole;
  // What "Compare with..." compares the window's tables with.
  enum class TCompareSource { csNode, csFile, csSnapshot, csFolder };

  // client: the program's Common Server client (nullptr: no exchange can be made, each action says so).
  explicit TStructForm(TQEL8Client* client = nullptr, QWidget* parent = nullptr);
  ~TStructForm() override;

  // The node record shared with the browser item; requests about this window's node carry its FSGUID.
  TServiceDataPtr ServiceData;

  // The top strip's caption: the node name, by which the main window finds this window's button. The window
  // title becomes "<node> - <server label or host>" (WindowTitleFor).
  void SetTitle(const QString& text);
  QString Title() const;
  // The Common Server every request of this window goes to (the status bar's text).
  void SetCommonServerURL(const QString& url);
  QString CommonServerURL() const;
  void SetColors(const QColor& master, const QColor& slave);

  QLineEdit* NameField() const;  // "2. Set server name:" (edtSRVNAME)
  QLineEdit* GuidField() const;  // "Self GUID:" (edtSelfGUID)
  QStatusBar* StatusBar() const { return FUi.Status; }
  // The last outcome shown in the status bar, and whether it was shown as a failure.
  QString StatusText() const;
  bool StatusIsError() const { return FStatusError; }

  // The session this window shows, its node and Common Server taken from ServiceData and the status bar.
  TNodeSession& Session();
  TNodeTables& Tables() { return FSession.Tables(); }
  // Whether the tables hold changes (deleted rows included) that were neither saved nor exported.
  bool HasUnsentEdits() const { return FSession.HasUnsentEdits(); }
  QTabWidget* WorkTabs() const { return FUi.Work; }
  QTabWidget* Pages() const { return FUi.Pages; }
  TTablePage* Page(int index) const;
  TRecordNavigator* Navigator() const { return FUi.Navigator; }
  TJobRunner& Runner() const { return *FRunner; }
  QWidget* WaitPanel() const;
  QMenu* PopupMenu() const { return FUi.Popup; }
  QAction* LoadFromFileEntry() const { return FUi.LoadFromFileEntry; }
  QPushButton* LoadFromFileButton() const { return FUi.LoadFromFile; }
  QPushButton* LoadFromServerButton() const { return FUi.LoadFromServer; }
  QPushButton* SaveButton() const { return FUi.Save; }
  QPushButton* ExportButton() const { return FUi.Export; }
  QAction* StartAction() const { return FUi.Start; }
  QAction* StopAction() const { return FUi.Stop; }
  QAction* CheckMappingAction() const { return FUi.CheckMapping; }
  QAction* PureMappingAction() const { return FUi.PureMapping; }
  // Ctrl+F: the find bar over the page in front.
  QAction* FindAction() const { return FUi.Find; }
  // The open export selection, while it is open.
  TSelectGroupForm* ExportDialog() const { return FExportDialog; }

  // Asks for a file and calls back with the chosen path; not called back when the user cancels. The default
  // opens a non-blocking file dialog; a test may replace it.
  std::function<void(TFileRole, std::function<void(const QString&)>)> ChooseFile;
  // Shows an error the user must see (the default opens a message box without blocking); replaceable.
  std::function<void(const QString&)> ShowError;
  // Shows what a write will change on node and calls answer(true) to write, answer(false) to send nothing.
  // The default opens the preview dialog without blocking; a test may replace it. The tables outlive the
  // answer.
  std::function<void(const QString& action, const QString& node, const TWritePreview& preview,
                     const TNodeTables& live, const TNodeTables& outgoing, std::function<void(bool)> answer)>
      ShowPreview;
  // Asks before a write to a protected Common Server (the default types-the-node's-name question); a test may
  // answer in place of the user.
  TConfirmWriteFn ConfirmWrite;
  // The column widths and order last left for a table of that name (none when unset or empty); each new page
  // takes them.
  std::function<TColumnLayout(const QString& table)> RememberedColumns;
  // Reads the Common Server's label and protection again and shows them (title strip and status bar).
  void RefreshServerLabel();
  const TServerLabel& ServerLabel() const { return FServerLabel; }
  QAction* CompareAction() const;
  QAction* SnapshotAction() const;
  // The dialog of "Compare with..." or "Load settings from snapshot..." (or the write preview) while it is
  // open.
  QDialog* SafetyDialog() const;
  // What this window last loaded from its node, or nullptr after a file or snapshot load.
  const TNodeTables* Loaded() const { return FSession.Loaded(); }
  void LoadFromSnapshotClick();
  void CompareWith(TCompareSource source);

  void LoadFromServerClick();
  void LoadFromFileClick();
  void SaveOnServerClick();
  void ExportMappingClick();
  void PureMappingClick();
  void StartClick();
  void StopClick();
  // Cancels the running action and waits for its work to end (the program is shutting down).
  void StopJobs();

 signals:
  // Emitted when the window closes, with the text of its top strip.
  void Closed(const QString& title);
  // A load from the node told its role (INFO SELF: "MASTER", "SLAVE", or "" when the node names none).
  void RoleKnown(const QString& role);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ConnectActions();
  // What the window's parts share; their callbacks call back into this window.
  TNodeWindowParts MakeParts();

  bool CanExchange();
  // Runs then at once, or after the user agreed to drop the edits the tables hold.
  void ConfirmDiscard(const QString& action, std::function<void()> then);
  void StartLoad(TLoadSource source, const QString& path);
  void ClearPages();
  void AddPage(TMemDataWithXML& table);
  void PageChanged(int index);
  // The page's tab and the status bar say how many of its table's rows the filters show.
  void ShowRows(TTablePage* page);
  // Makes the page step pages on (back when negative, wrapping) the current one.
  void StepPage(int step);
  // Closes the grids' editors and settles the pending rows: "" when done, else why a row cannot be stored.
  QString Settle();
  // Settle, showing prefix and the reason in the status bar on failure; false then.
  bool SettleEdits(const QString& prefix);
  // Sends every table to the node; afterFullSave runs only when every table was accepted. snapshotAction
  // names the write in its snapshot ("save", "install").
  void SaveTables(std::function<void()> afterFullSave, const std::string& snapshotAction = "save");
  // Start or Stop, once a protected server's write was confirmed.
  void SendStartStop(bool start);
  void SendConfirmedStartStop(bool start);
  void CheckMappingClick();
  void ShowStatus(const QString& text, bool error);
  void SetActionsEnabled(bool enabled);
  void CentreWaitPanel();
  void CloseWindow();
  void UpdateWindowTitle();
  std::function<void(int, const std::string&)> Progress() const;

  TNodeSession FSession;
  TJobRunner* FRunner;
  TNodeWindowParts FParts;  // what the window's parts share, made once
  QColor FMasterColor;
  QColor FSlaveColor;

  TStructFormUi FUi;
  TServerLabel FServerLabel;
  bool FStatusError = false;
  QPointer<TSelectGroupForm> FExportDialog;
  QPointer<QMessageBox> FQuestion;  // the unsaved-edits question while it exists
  TInstallTab* FInstall = nullptr;
  TSafetyActions* FSafety = nullptr;
  TGuardedWrite* FWrite = nullptr;

  bool FFileEntryUsed = false;  // the context entry "Load settings from file..." is off for good
  bool FCloseConfirmed = false;
  bool FCloseAfterJob = false;
};

// "<node> - <label>" for a labelled Common Server, "<node> - <host>" otherwise (the URL itself when it names
// no host), "Replication node" before the node is known.
QString WindowTitleFor(const QString& node, const QString& label, const QString& url);

}  // namespace qel
