// TClientForm: the main window, "Replication manager": owns the shared log, the Common Server client, the job
// runner for network actions and every child window (browser, log viewer, colours, node windows). UI thread
// only.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <string>

#include "app/LayoutState.h"
#include "protocol/ServerLabels.h"
#include "protocol/ServiceData.h"

class QAction;
class QMdiArea;
class QPushButton;
class QMdiSubWindow;
class QMessageBox;
class QToolBar;
class QMenu;

namespace qel {

class TQEL8Client;
class TJobRunner;
class TListStructForm;
class TLogForm;
class TEditorPropertyFrom;
class TFleetCheckForm;
class TSelectGroupForm;
class TStructForm;

class TClientForm : public QMainWindow {
  Q_OBJECT

 public:
  // appPath: the executable path the INI file and the Logs folder are derived from (the running executable
  // when empty). Never fails: a log or INI file that cannot be used leaves the program without them.
  explicit TClientForm(const std::string& appPath = {}, QWidget* parent = nullptr);
  ~TClientForm() override;

  TQEL8Client& Client() { return *FClient; }
  QMdiArea* MdiArea() const { return FMdiArea; }
  const std::string& IniPath() const { return FIniPath; }
  TJobRunner& Jobs() { return *FJobs; }
  TListStructForm* ListStructForm() const;
  TLogForm* LogForm() const;
  TEditorPropertyFrom* EditorProperty() const;
  TSelectGroupForm* SelectGroupForm() const;
  QToolBar* StructToolBar() const { return FStructToolBar; }
  QMdiSubWindow* SubWindowOf(QWidget* child) const;

  // Opens the node window of the item selected in the browser, or brings the open one forward.
  void CreateStructForm();
  // Opens the window of record, a node listed by the Common Server at url, or brings the open one forward
  // (node windows are told apart by the node's name). Nothing for a null record.
  void OpenNodeWindow(const QString& url, const TServiceDataPtr& record);
  // "Fleet check...": opens and starts a fleet check of the Common Server url (of every registered one when
  // empty), or brings forward the window already open for the same servers.
  TFleetCheckForm* OpenFleetCheck(const QString& url = {});
  // Adds a node button; false (after clicking the existing one) when a button has that caption already.
  bool AddToolBtn(const QString& caption, const QString& hint);
  void ToolButtonDefaultClick(QAction* button);
  void SetDefAvailableForms();
  void ShowAll();
  // "Cascade": every shown window at two thirds of the work area, each one title bar lower and to the right
  // of the one below it; the active window ends on top.
  void CascadeSubWindows();
  void AddCommonServerClick();
  // Deletes the selected Common Server without a question, then offers "Undo" in the status bar for
  // UndoDeleteSeconds; Undo registers the URL again with its label and protection.
  void DeleteCommonServerClick();
  // The status bar's "Undo" of the last deletion while it is offered, else nullptr.
  QPushButton* UndoDeleteButton() const;
  static constexpr int UndoDeleteSeconds = 10;
  void GroupSettingsClick();
  void ShowColors();
  void ShowAbout();
  // "Default Layout" of the Window menu: SetDefAvailableForms, and every remembered size, place and column
  // width forgotten (the grids of open node windows back to their default widths, splitters to theirs).
  void DefaultLayoutClick();
  // The state file beside the INI file, what it holds now (the last read, or what closing will write), and
  // the "Reopen node windows at start" entry of the Window menu.
  const QString& StatePath() const { return FStatePath; }
  const TLayoutState& Layout() const { return FLayout; }
  QAction* ReopenAction() const { return FReopenAction; }
  // Takes what the windows show now into Layout() (the main window, its children, splitters, the open
  // servers, node windows and their columns). Nothing before the first show.
  void CaptureLayout();
  // CaptureLayout, then writes the state file; a failure is logged once, never shown.
  void SaveLayout();
  // The Help menu's entries: the manual (F1), the folders in use, the INI file.
  void ShowManual();
  void OpenLogFolder();
  void OpenSnapshotsFolder();
  void ShowSettingsFile();
  // The folder of the log series and of the snapshots (with a trailing "/"), as the program uses them.
  QString LogFolder() const;
  QString SnapshotsFolder() const;
  // Opens a folder or file with the desktop's program; a test may replace it. The default reports a failure
  // through ShowMessage.
  std::function<void(const QString& path)> OpenPath;

  // Where messages of the window go; a test may replace it (the default shows a message box).
  std::function<void(const QString&)> ShowMessage;
  QRect NodeWindowBounds{-1, -1, -1, -1};  // left, top, width, height; negative: the node window's default

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateActions();
  QMdiSubWindow* AddChild(QWidget* child, bool minimiseOnClose);
  void Shutdown();
  void SetNetworkActionsEnabled(bool enabled);
  // Puts the windows where the state file says, once, after the default layout of the first show.
  void RestoreLayout();
  void RememberNodeWindow(TStructForm* form);
  // Opens the node windows of the state file whose server's node list has just arrived.
  void ReopenListed(const QString& url);
  void OfferUndoDelete(const std::string& url, const TServerLabelSettings& label);
  // The browser's right edge is where node windows opened later begin.
  void FollowBrowserWidth();
  // Fills the Edit menu with the actions of the grid in front (a line saying there is none otherwise).
  void FillEditMenu(QMenu* edit);

  QMdiArea* FMdiArea = nullptr;
  std::unique_ptr<TQEL8Client> FClient;
  TJobRunner* FJobs = nullptr;
  std::string FIniPath;
  bool FShutDown = false;
  bool FFirstShown = false;
  QToolBar* FMainToolBar = nullptr;
  QToolBar* FStructToolBar = nullptr;
  QList<QAction*> FNetworkActions;
  QPointer<TListStructForm> FListStructForm;
  QPointer<TLogForm> FLogForm;
  QPointer<TEditorPropertyFrom> FEditorProperty;
  QPointer<TSelectGroupForm> FSelectGroupForm;
  QPointer<QMessageBox> FQuitQuestion;  // the unsaved-edits question while it is open
  QPointer<QWidget> FUndoDelete;        // the status bar's offer to undo the last deletion
  bool FLayingOut = false;              // SetDefAvailableForms places the browser itself
  bool FQuitConfirmed = false;
  QString FStatePath;
  TLayoutState FLayout;
  QMap<QString, QByteArray> FDefaultSplitters;  // as the windows built them, for "Default Layout"
  QAction* FReopenAction = nullptr;
  QList<TOpenNode> FReopenPending;  // node windows to reopen once their server's list arrives
  std::string FLogFolder;
};

// The places of count cascaded windows in an area: two thirds of its width and height each, the n-th offset
// by n steps down and right, starting over at the top left when the next one would leave the area.
QList<QRect> CascadeGeometry(const QSize& area, int count, int step);

// The INI path of an executable: its path with the extension replaced by ".ini".
std::string IniPathFor(const std::string& appPath);

}  // namespace qel
