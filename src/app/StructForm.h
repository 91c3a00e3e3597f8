// TStructForm: the window of one node, "Replication node": loads the node's settings tables into grids
// (from the node or a settings file), lets the user edit them, sends them back, exports the mapping, writes a
// pure mapping file and starts or stops the node. Every exchange runs as a job of the window's own runner;
// the window only shows state and applies finished results. UI thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/SelectGroupForm.h"
#include "app/ServerLabel.h"
#include "editor/LoadSettings.h"
#include "editor/NodeExchange.h"
#include "editor/NodeTables.h"
#include "editor/SaveSettings.h"
#include "editor/Snapshot.h"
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

class TJobRunner;
class TQEL8Client;
class TRecordNavigator;
class TTablePage;

class TStructForm : public QWidget {
  Q_OBJECT

 public:
  // What a file dialog is asked for.
  enum class TFileRole { frOpenSettings, frSavePureMapping, frCompareFile, frTableFolder };
  // What "Compare with..." compares the window's tables with.
  enum class TCompareSource { csNode, csFile, csSnapshot, csFolder };

  // client: the program's Common Server client (nullptr: no exchange can be made, each action says so).
  explicit TStructForm(TQEL8Client* client = nullptr, QWidget* parent = nullptr);
  ~TStructForm() override;

  // The node record shared with the browser item; requests about this window's node carry its FSGUID.
  TServiceDataPtr ServiceData;

  // The top strip's caption: the node name, by which the main window finds this window's button.
  void SetTitle(const QString& text);
  QString Title() const;
  // The Common Server every request of this window goes to (the status bar's text).
  void SetCommonServerURL(const QString& url);
  QString CommonServerURL() const;
  void SetColors(const QColor& master, const QColor& slave);

  QLineEdit* NameField() const { return FSrvName; }   // "2. Set server name:" (edtSRVNAME)
  QLineEdit* GuidField() const { return FSelfGuid; }  // "Self GUID:" (edtSelfGUID)
  QStatusBar* StatusBar() const { return FStatus; }
  // The last outcome shown in the status bar, and whether it was shown as a failure.
  QString StatusText() const;
  bool StatusIsError() const { return FStatusError; }

  TNodeTables& Tables() { return FTables; }
  // Whether the tables hold changes (deleted rows included) that were neither saved nor exported.
  bool HasUnsentEdits() const;
  QTabWidget* WorkTabs() const { return FWork; }
  QTabWidget* Pages() const { return FPages; }
  TTablePage* Page(int index) const;
  TRecordNavigator* Navigator() const { return FNavigator; }
  TJobRunner& Runner() const { return *FRunner; }
  QWidget* WaitPanel() const;
  QMenu* PopupMenu() const { return FPopup; }
  QAction* LoadFromFileEntry() const { return FLoadFromFileEntry; }
  QPushButton* LoadFromFileButton() const { return FLoadFromFileButton; }
  QPushButton* LoadFromServerButton() const { return FLoadFromServerButton; }
  QPushButton* SaveButton() const { return FSaveButton; }
  QPushButton* ExportButton() const { return FExportButton; }
  QAction* StartAction() const { return FStartAction; }
  QAction* StopAction() const { return FStopAction; }
  QAction* CheckMappingAction() const { return FCheckMappingAction; }
  QAction* PureMappingAction() const { return FPureMappingAction; }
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
  // Reads the Common Server's label and protection again and shows them (title strip and status bar).
  void RefreshServerLabel();
  const TServerLabel& ServerLabel() const { return FServerLabel; }
  QAction* CompareAction() const { return FCompareAction; }
  QAction* SnapshotAction() const { return FSnapshotAction; }
  // The dialog of "Compare with..." or "Load settings from snapshot..." (or the write preview) while it is
  // open.
  QDialog* SafetyDialog() const { return FSafetyDialog; }
  // What this window last loaded from its node, or nullptr after a file or snapshot load.
  const TNodeTables* Loaded() const { return FLoaded.get(); }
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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* BuildTopPanel();
  QWidget* BuildSettingsTab();
  // Each function of the window beyond loading and sending lives in a file of its own under node/ and adds
  // its members to its own block below.
  // --- Install tab (node/StructFormInstall.cpp) ---
  QWidget* BuildInstallTab();
  // pcWorkChange: entering the tab fills its fields from the tables, or goes back to Settings when a
  // required table is missing.
  void InstallTabEntered();
  // "Generate...": the connection-string editor on the Connection field, once a connection name is given.
  void InstallGenerateClick();
  // "Install": all or nothing over the tables; then "Save settings?", and after a good save "Start server?".
  void InstallClick();
  void SaveAfterInstall();
  void AskStartAfterInstall();
  // A Yes/No question with No as the default; yes runs on Yes.
  void AskInstallQuestion(const QString& name, const QString& title, const QString& text,
                          std::function<void()> yes);
  class TInstallPage* FInstallPage = nullptr;
  // --- Mapping check (node/StructFormCheck.cpp) ---
  void SetUpMappingCheck();
  // "Check Mapping": posts pending edits, checks the window's tables and opens the report window; an INFO
  // that cannot be read shows its error instead.
  void CheckMappingClick();
  // --- Connection editors (node/StructFormConnections.cpp) ---
  void SetUpConnectionEditors();
  // The context-menu editors of the current row of MASTER_CONNECTIONS, SLAVES and DB_CONNECTIONS; each asks
  // for its page when another one is active.
  void EditMasterConnection();
  void EditSlave();
  void EditDBConnection();
  // The table of the active page when its caption is exactly name, its pending edit stored; else nullptr
  // after the "Please, select ..." message (or the reason the row cannot be edited).
  TMemDataWithXML* ConnectionTable(const char* name);
  // Opens dialog window-modally; Save stores through write, which the table may refuse (logged under module
  // and action, then shown in the dialog, which stays open).
  void OpenConnectionDialog(class TConnectionDialog* dialog, TMemDataWithXML* table, const char* module,
                            const char* action, std::function<void()> write);
  // --- Safety around writes (node/StructFormSafety.cpp) ---
  void SetUpSafety();
  TSnapshotSettings SnapshotSettings() const;
  // [Safety] ConfirmWrites of the client's INI file (default on): whether writes show their preview first.
  bool ConfirmWrites() const;
  // Remembers the tables as the node holds them (after a load from the node or a full save).
  void KeepLoaded();
  // One write on its way: the snapshots of its targets, then per target the question when there is none or
  // the preview, then Go with a note naming the snapshots.
  struct TWriteGuard {
    QString Action;
    bool Exporting = false;
    TNodeList Targets;
    std::shared_ptr<TNodeTables> Outgoing;
    std::vector<std::shared_ptr<TSnapshotResult>> Snapshots;
    QString Note;
    std::function<void(QString)> Go;
  };
  // Takes a snapshot of every target (one job), then asks about each in turn; go runs only when every target
  // was agreed to, with the note for the status bar. outgoing: what the write sends, for the preview.
  void GuardWrite(const QString& action, const std::string& snapshotAction, TNodeList targets,
                  std::shared_ptr<TNodeTables> outgoing, std::function<void(QString)> go);
  void AskBeforeWrite(std::shared_ptr<TWriteGuard> guard, size_t index);
  // The write was called off: its snapshots are not kept.
  void DropSnapshots(const TWriteGuard& guard);
  // Lists the node's snapshots, newest first, and calls back with the folder the user chose.
  void ChooseSnapshot(std::function<void(const QString&)> chosen);
  void StartFolderLoad(const QString& folder);
  // Reads the other side of a compare as a job and opens the compare window over it.
  void LoadForCompare(const QString& label, std::function<TLoadReport()> load);
  std::unique_ptr<TNodeTables> FLoaded;
  QAction* FCompareAction = nullptr;
  QAction* FSnapshotAction = nullptr;
  QPointer<QDialog> FSafetyDialog;
  // --- end of the function blocks ---
  // Settings files are read through one shared default connection, which serves one load at a time; node
  // windows run their jobs on separate workers, so their file loads queue here.
  static std::mutex& FileLoadMutex();
  void ChooseFileWithDialog(TFileRole role, std::function<void(const QString&)> chosen);

  TNodeLink MakeLink() const;
  bool CanExchange();
  // Runs then at once, or after the user agreed to drop the edits the tables hold.
  void ConfirmDiscard(const QString& action, std::function<void()> then);
  void StartLoad(bool fromFile, const QString& path);
  void ClearPages();
  void AddPage(const std::string& name, std::unique_ptr<TMemDataWithXML> table);
  void PageChanged(int index);
  // The named tables reached their nodes: their changes are no longer the user's to lose.
  void ForgetSent(const std::vector<std::string>& names);
  // Stores every pending row that was typed into and drops untouched new rows, so packets hold what the
  // user sees.
  void SettleEdits();
  using TSendFn = std::function<TSaveReport(const TNodeLink&, const TNodeTables&, const TProgressFn&)>;
  // Posts pending edits, then runs send over the window's tables as a job; done gets the report, a job that
  // raised shows failure and the error in the status bar.
  void RunSendJob(const QString& failure, TSendFn send, std::function<void(const TSaveReport&)> done);
  // Sends every table to the node as one job; afterFullSave runs only when every table was accepted.
  // snapshotAction names the write in its snapshot ("save", "install").
  void SaveTables(std::function<void()> afterFullSave, const std::string& snapshotAction = "save");
  // Sends the mapping export's packets to targets once GuardWrite agreed; note goes after the status bar's
  // summary.
  void SendExport(const TNodeList& targets, std::shared_ptr<const std::vector<TTablePacket>> packets,
                  const QString& note);
  // Start or Stop, once a protected server's write was confirmed.
  void SendStartStop(bool start);
  void SendConfirmedStartStop(bool start);
  void ShowStatus(const QString& text, bool error);
  void SetActionsEnabled(bool enabled);
  void CentreWaitPanel();
  void CloseWindow();
  std::function<void(int, const std::string&)> Progress() const;

  TQEL8Client* FClient;
  TNodeTables FTables;
  TJobRunner* FRunner;
  QColor FMasterColor;
  QColor FSlaveColor;

  QLabel* FTitle = nullptr;
  QToolBar* FTopToolBar = nullptr;
  QAction* FStartAction = nullptr;
  QAction* FStopAction = nullptr;
  QTabWidget* FWork = nullptr;
  QWidget* FSettingsTab = nullptr;
  QToolBar* FSettingsToolBar = nullptr;
  TRecordNavigator* FNavigator = nullptr;
  QAction* FCheckMappingAction = nullptr;
  QAction* FPureMappingAction = nullptr;
  QTabWidget* FPages = nullptr;
  QMenu* FPopup = nullptr;
  QAction* FLoadFromFileEntry = nullptr;
  QAction* FMasterEntry = nullptr;  // "Edit master server connection"
  QAction* FSlavesEntry = nullptr;  // "Edit slave servers settings"
  QAction* FSQLEntry = nullptr;     // "Edit MS SQL connections"
  QPushButton* FLoadFromFileButton = nullptr;
  QPushButton* FLoadFromServerButton = nullptr;
  QPushButton* FSaveButton = nullptr;
  QPushButton* FExportButton = nullptr;
  QLineEdit* FSrvName = nullptr;
  QLineEdit* FSelfGuid = nullptr;
  QStatusBar* FStatus = nullptr;
  QLabel* FURL = nullptr;
  QLabel* FTitleBadge = nullptr;
  QLabel* FStatusBadge = nullptr;
  TServerLabel FServerLabel;
  QLabel* FMessage = nullptr;
  bool FStatusError = false;
  QPointer<TSelectGroupForm> FExportDialog;
  QPointer<QMessageBox> FQuestion;  // the unsaved-edits question while it exists

  bool FFileEntryUsed = false;  // the context entry "Load settings from file..." is off for good
  bool FCloseConfirmed = false;
  bool FCloseAfterJob = false;
};

}  // namespace qel
