/*
 * Runs the main window: an MDI area that holds the server browser (TListStructForm), the log
 * viewer, the hidden colours window, and the node and fleet-check windows opened from the browser.
 * The constructor sets up the log, the client with its INI file, the saved layout state (FLayout),
 * the job runner and the menus. The first show builds the fixed children and then restores the
 * layout. While the window runs, node windows report their places and columns back into FLayout.
 * Shutdown captures and writes the layout, then stops every worker before the client and the log
 * are destroyed. While a job runs, the actions in FNetworkActions are disabled.
 */
#include "app/ClientForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/AboutForm.h"
#include "app/AddCSForm.h"
#include "app/EditorPropertyForm.h"
#include "app/FleetCheckForm.h"
#include "app/Help.h"
#include "app/Icons.h"
#include "app/JobRunner.h"
#include "app/Language.h"
#include "app/ListStructForm.h"
#include "app/LogForm.h"
#include "app/ScreenFit.h"
#include "app/SelectGroupForm.h"
#include "app/ServerLabel.h"
#include "app/node/StructForm.h"
#include "app/node/TablePage.h"
#include "editor/Snapshot.h"
#include "logging/DataFolders.h"
#include "logging/Log.h"
#include "protocol/CommonServerRegistry.h"
#include "protocol/QEL8Client.h"
#include "protocol/ServerLabels.h"

namespace qel {
namespace {

// The child windows whose places the state file keeps, by role.
const QString kBrowserRole = QStringLiteral("browser");
// These role strings are the keys of FLayout.Children in both RestoreLayout and CaptureLayout, so
// renaming one loses the place remembered under the old key.
const QString kLogRole = QStringLiteral("log");
const QString kOptionsRole = QStringLiteral("options");
// No remembered child window comes back smaller than this: it must stay visible and grabbable.
constexpr QSize kMinChildWindow(160, 90);

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The node a node window shows, by the name of its record (the title strip may say more than the name).
QString NodeNameOf(const TStructForm* form) {
  // Without a record, the title is used instead, so a place remembered under that key may not
  // match the one stored under the record's name.
  return form->ServiceData ? Q(form->ServiceData->FSName) : form->Title();
}

// Closing the browser or the viewer only minimises it; "Default Layout" brings it back.
class TMinimiseOnClose : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Ignoring the close and returning true keeps the sub-window alive. AddChild also turns off
  // delete-on-close, so the minimised window can be shown again later.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      static_cast<QWidget*>(watched)->showMinimized();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Tells the main window when the user resizes a child window.
class TOnResize : public QObject {
 public:
  // The callback runs on every Resize event, including the ones the program causes with
  // setGeometry. The caller has to filter those out itself, as FollowBrowserWidth does with
  // FLayingOut.
  TOnResize(QObject* parent, std::function<void()> resized) : QObject(parent), FResized(std::move(resized)) {}

 protected:
  // The base result is returned, so the resize still reaches the window itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) FResized();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FResized;
};

// The colours window hides on close and on minimise.
class THideOnClose : public QObject {
 public:
  using QObject::QObject;

 protected:
  // A close is swallowed and turned into a hide. A minimise is let through, but the window is then
  // hidden.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Close) {
      event->ignore();
      window->hide();
      return true;
    }
    if (event->type() == QEvent::WindowStateChange && window->isMinimized()) {
      // The minimised bit is cleared before hiding, so that the next show brings the window back
      // at its normal size rather than as an icon.
      window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
      window->hide();
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// Each window gets two thirds of the area. Offsets step down the diagonal until the next offset
// would push a window out of the area, then wrap round with the modulo. Example: area 900x600,
// step 30 gives size 600x400 and room min(300,200)=200, so positions = 200/30+1 = 7. Offsets run
// 0..180, and the eighth window starts again at 0. A count of 0 or less gives an empty list, and a
// step below 1 is raised to 1.
QList<QRect> CascadeGeometry(const QSize& area, int count, int step) {
  QList<QRect> out;
  if (count <= 0) return out;
  // Large enough to work in, small enough that the title bars of the windows below stay reachable.
  const QSize size(std::max(1, area.width() * 2 / 3), std::max(1, area.height() * 2 / 3));
  step = std::max(1, step);
  const int room = std::min(area.width() - size.width(), area.height() - size.height());
  const int positions = std::max(1, room / step + 1);
  for (int i = 0; i < count; ++i) {
    const int offset = (i % positions) * step;
    out << QRect(QPoint(offset, offset), size);
  }
  return out;
}

// The extension after the last dot is replaced only when that dot lies in the file name, not in a
// folder. "/x/client.bin" gives "/x/client.ini". "/opt/app.d/client" and "client" both just get
// ".ini" appended.
std::string IniPathFor(const std::string& appPath) {
  const auto slash = appPath.find_last_of('/');
  const auto dot = appPath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return appPath + ".ini";
  return appPath.substr(0, dot) + ".ini";
}

// No maximise hint is in the flags, and the size is fixed below, so the user can neither maximise
// nor resize the window.
TClientForm::TClientForm(const std::string& appPath, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
  setWindowTitle(tr("Replication manager"));
  FMdiArea = new QMdiArea(this);
  setCentralWidget(FMdiArea);
  // Messages are opened window-modal without blocking, and each box deletes itself when closed.
  // Callers such as the dialogs' Message signal therefore return at once.
  ShowMessage = [this](const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };

  std::string exePath = appPath;
  // An empty appPath falls back to the path of the running executable.
  if (exePath.empty()) exePath = QCoreApplication::applicationFilePath().toStdString();
  // The folder keeps its trailing slash. With no slash at all, find_last_of gives npos, npos+1
  // wraps to 0, and the folder is empty.
  const std::string folder = exePath.substr(0, exePath.find_last_of('/') + 1);

  // Installed where the user cannot write (/usr/bin, /opt), settings and logs go to the XDG folders.
  const TDataFolders folders = DataFoldersFor(folder);
  // The log is opened before anything below writes to it: the fallback note, the INI messages and
  // the layout warning all go there.
  InitLogIn("log_Client", folders.Logs);
  SetSingleLineLog(true);
  FIniPath = ClientIniPathFor(exePath);
  if (folders.Fallback) WriteLog(0, FallbackNote(folder, FIniPath, folders.Logs), 0);
  FLogFolder = folders.Logs;
  FClient = std::make_unique<TQEL8Client>();
  try {
    // A non-zero result from Init is logged as a newly created INI file.
    if (FClient->Init(FIniPath) != 0) WriteLog(0, "Created  new ini-file", 0);
  } catch (const std::exception& e) {
    // The program must start even when its INI file cannot be written; the administrator sees why.
    WriteErrorLog(e, "Main form", "Read configuration");
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), ShownError(e), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }

  // The layout is the program's own file: a damaged one costs the user the layout, never the start.
  FStatePath = LayoutStatePathFor(Q(FIniPath));
  QString why;
  // An empty result with an empty reason is passed over silently, and FLayout keeps its defaults;
  // only a non-empty reason is logged.
  if (auto state = ReadLayoutState(FStatePath, &why)) {
    FLayout = *state;
  } else if (!why.isEmpty()) {
    WriteLog(2, "[WARNING] Layout state ignored, " + FStatePath.toStdString() + ": " + why.toStdString(), 0);
  }
  // When no desktop program accepts the path, the user is told through ShowMessage rather than
  // left without feedback.
  OpenPath = [this](const QString& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
      ShowMessage(tr("No program of the desktop opened %1").arg(path));
  };

  // The runner's panel takes the stretch of the status bar. BusyChanged switches the network
  // actions off for as long as a job runs.
  FJobs = new TJobRunner(statusBar(), this);
  statusBar()->addWidget(FJobs->Panel(), 1);
  connect(FJobs, &TJobRunner::BusyChanged, this, [this](bool busy) { SetNetworkActionsEnabled(!busy); });
  // CreateActions reads FLayout.ReopenNodeWindows for the check mark, so it has to follow the
  // reading of the layout state.
  CreateActions();

  // Fixed border: the window takes the screen's work area and cannot be resized.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    setGeometry(area);
    setFixedSize(area.size());
  }
}

TClientForm::~TClientForm() {
  // Shutdown guards itself with FShutDown, so after a closeEvent that already ran it, this call
  // does nothing.
  Shutdown();
}

TListStructForm* TClientForm::ListStructForm() const {
  return FListStructForm;
}
TLogForm* TClientForm::LogForm() const {
  return FLogForm;
}
TEditorPropertyFrom* TClientForm::EditorProperty() const {
  return FEditorProperty;
}
TSelectGroupForm* TClientForm::SelectGroupForm() const {
  return FSelectGroupForm;
}

void TClientForm::CreateActions() {
  // The slot may be a member pointer or a lambda. Every action is parented to the main window,
  // which keeps them alive as long as it lives.
  auto action = [this](const QIcon& icon, const QString& text, auto slot) {
    auto* a = new QAction(icon, text, this);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Menu captions carry their accelerators; tool-bar captions keep their text for the action and show the
  // accelerator through the icon text the button displays.
  QAction* exitAction = action(icons::NoEntry(), tr("E&xit"), &QWidget::close);
  QAction* colors = action(icons::Gear(), tr("&Colors"), &TClientForm::ShowColors);
  QAction* addCS = action(icons::GreenPlus(), tr("&Add Common Server"), &TClientForm::AddCommonServerClick);
  QAction* delCS =
      action(icons::OrangeCross(), tr("&Delete Common Server"), &TClientForm::DeleteCommonServerClick);
  QAction* layout = action(icons::Monitor(), tr("&Default Layout"), &TClientForm::DefaultLayoutClick);
  layout->setToolTip(
      tr("Put the windows back in their default places and forget remembered sizes and column "
         "widths"));
  // The toggle writes straight into FLayout. CaptureLayout later fills OpenNodes only while this
  // is on.
  FReopenAction = new QAction(tr("&Reopen node windows at start"), this);
  FReopenAction->setObjectName(QStringLiteral("ReopenNodeWindowsAction"));
  FReopenAction->setCheckable(true);
  FReopenAction->setChecked(FLayout.ReopenNodeWindows);
  connect(FReopenAction, &QAction::toggled, this, [this](bool on) { FLayout.ReopenNodeWindows = on; });
  QAction* cascade = action(QIcon(), tr("&Cascade"), &TClientForm::CascadeSubWindows);
  QAction* tile = action(QIcon(), tr("&Tile"), [this] { FMdiArea->tileSubWindows(); });
  // Does nothing before the first show has created the log viewer. Otherwise it restores and
  // activates the viewer's sub-window before moving focus to its filter.
  QAction* logFilter = action(QIcon(), tr("&Filter the log"), [this] {
    if (FLogForm == nullptr) return;
    if (QMdiSubWindow* sub = SubWindowOf(FLogForm)) {
      sub->showNormal();
      FMdiArea->setActiveSubWindow(sub);
    }
    FLogForm->FocusFilter();
  });
  logFilter->setObjectName(QStringLiteral("LogFilterAction"));
  logFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  QAction* about = action(QIcon(), tr("A&bout"), &TClientForm::ShowAbout);
  QAction* fleet = action(QIcon(), tr("&Fleet check..."), [this] { OpenFleetCheck(); });
  fleet->setObjectName(QStringLiteral("FleetCheckAction"));
  fleet->setToolTip(tr("Check every node of every registered Common Server"));
  // F10 opens the first menu, as on other desktops; the arrows go on from there.
  QAction* menuKey = action(QIcon(), tr("Menu bar"), [this] {
    if (!menuBar()->actions().isEmpty()) menuBar()->setActiveAction(menuBar()->actions().constFirst());
  });
  menuKey->setObjectName(QStringLiteral("MenuBarAction"));
  menuKey->setShortcut(QKeySequence(Qt::Key_F10));
  // Added to the main window so the shortcut works without the menu bar having focus.
  addAction(menuKey);

  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(exitAction);
  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("EditMenu"));
  // The Edit menu is rebuilt each time it is about to open, so it always reflects the node window
  // in front at that moment.
  connect(edit, &QMenu::aboutToShow, this, [this, edit] { FillEditMenu(edit); });
  menuBar()->addMenu(tr("&Settings"))->addAction(colors);
  QMenu* utils = menuBar()->addMenu(tr("&Utils"));
  utils->addAction(addCS);
  utils->addAction(delCS);
  utils->addSeparator();
  utils->addAction(fleet);
  QMenu* window = menuBar()->addMenu(tr("&Window"));
  window->addAction(layout);
  window->addAction(cascade);
  window->addAction(tile);
  window->addSeparator();
  window->addAction(logFilter);
  window->addAction(FReopenAction);

  QAction* manual = action(QIcon(), tr("&Manual"), &TClientForm::ShowManual);
  manual->setObjectName(QStringLiteral("ManualAction"));
  // An application-wide context makes the help key work from child windows and dialogs too, not
  // only from the main window.
  manual->setShortcut(QKeySequence::HelpContents);
  manual->setShortcutContext(Qt::ApplicationShortcut);
  QAction* logFolder = action(QIcon(), tr("Open &log folder"), &TClientForm::OpenLogFolder);
  logFolder->setObjectName(QStringLiteral("OpenLogFolderAction"));
  QAction* snapshots = action(QIcon(), tr("Open &snapshots folder"), &TClientForm::OpenSnapshotsFolder);
  snapshots->setObjectName(QStringLiteral("OpenSnapshotsFolderAction"));
  QAction* settingsFile = action(QIcon(), tr("Show se&ttings file"), &TClientForm::ShowSettingsFile);
  settingsFile->setObjectName(QStringLiteral("ShowSettingsFileAction"));
  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  help->addAction(manual);
  help->addSeparator();
  help->addAction(logFolder);
  help->addAction(snapshots);
  help->addAction(settingsFile);
  help->addSeparator();
  help->addAction(about);
  // The top-level "About" stays where administrators know it; the Help menu holds it too.
  menuBar()->addAction(about);

  FMainToolBar = addToolBar(tr("Main"));
  FMainToolBar->setObjectName(QStringLiteral("MainToolBar"));
  FMainToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  FMainToolBar->setMovable(false);
  // The tool bar shows text under the icon, which is the icon text. Giving it the ampersand puts
  // the accelerator on the button while the action text stays plain.
  const auto toolAction = [&](const QIcon& icon, const QString& text, const QString& accelerated, auto slot) {
    QAction* a = action(icon, text, slot);
    a->setIconText(accelerated);
    return a;
  };
  QAction* addButton =
      toolAction(icons::GreenPlus(), tr("Add CS"), tr("&Add CS"), &TClientForm::AddCommonServerClick);
  QAction* delButton = toolAction(icons::OrangeCross(), tr("Delete CS"), tr("&Delete CS"),
                                  &TClientForm::DeleteCommonServerClick);
  QAction* group = toolAction(icons::Gear(), tr("Group settings"), tr("&Group settings"),
                              &TClientForm::GroupSettingsClick);
  auto* update = new QAction(icons::PageWithGear(), tr("Update qel state"), this);
  update->setEnabled(false);
  FMainToolBar->addAction(addButton);
  FMainToolBar->addAction(delButton);
  FMainToolBar->addAction(group);
  FMainToolBar->addSeparator();
  FMainToolBar->addAction(update);
  // The server list must not change under an action that reads it.
  FNetworkActions = {group, addButton, delButton, addCS, delCS};

  // The break puts the node tool bar on its own row. AddToolBtn adds one text button there for
  // each open node window.
  addToolBarBreak();
  FStructToolBar = addToolBar(tr("Nodes"));
  FStructToolBar->setObjectName(QStringLiteral("StructToolBar"));
  FStructToolBar->setMovable(false);
  FStructToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

QMdiSubWindow* TClientForm::SubWindowOf(QWidget* child) const {
  // A linear search; nullptr when the widget is in no sub-window of the area.
  for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
    if (sub->widget() == child) return sub;
  }
  return nullptr;
}

// With minimiseOnClose, closing only minimises the sub-window, and the filter is owned by that
// sub-window, so both go away together.
QMdiSubWindow* TClientForm::AddChild(QWidget* child, bool minimiseOnClose) {
  QMdiSubWindow* sub = FMdiArea->addSubWindow(child);
  if (minimiseOnClose) {
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->installEventFilter(new TMinimiseOnClose(sub));
  }
  return sub;
}

void TClientForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Children are built and placed only on the first show, from the viewport's real size. Later
  // shows, such as after a minimise, leave the windows where they are.
  if (FFirstShown) return;
  FFirstShown = true;
  SetDefAvailableForms();
  RestoreLayout();
}

// DefaultLayoutClick calls this again, so every step either creates once behind a null check or
// re-places what already exists. Nothing is duplicated on a second call.
void TClientForm::SetDefAvailableForms() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    setFixedSize(area.size());
    setGeometry(area);
  }
  if (FEditorProperty == nullptr) {
    // The colours window has no maximise button, starts hidden, and hides again when it reports
    // Done.
    FEditorProperty = new TEditorPropertyFrom;
    FEditorProperty->LoadColors(FIniPath);
    QMdiSubWindow* sub = FMdiArea->addSubWindow(FEditorProperty);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowFlags(sub->windowFlags() & ~Qt::WindowMaximizeButtonHint);
    sub->installEventFilter(new THideOnClose(sub));
    connect(FEditorProperty, &TEditorPropertyFrom::Done, sub, &QWidget::hide);
    sub->hide();
  }
  // On a repeated call, this brings minimised children back to normal before they are re-placed.
  // The colours window stays hidden unless it was already showing.
  ShowAll();
  // The viewport size is read only after ShowAll, so it reflects the area once every child is
  // showing.
  const QSize client = FMdiArea->viewport()->size();
  if (FLogForm == nullptr) {
    FLogForm = new TLogForm;
    AddChild(FLogForm, true);
  }
  QMdiSubWindow* viewer = SubWindowOf(FLogForm);
  viewer->showNormal();
  // The log viewer is 150 high, with its bottom 50 above the viewport's bottom. Example: viewport
  // 1200x800 gives (0, 600, 1195, 150).
  viewer->setGeometry(0, client.height() - 150 - 50, client.width() - 5, 150);
  if (FListStructForm == nullptr) {
    FListStructForm = new TListStructForm(FClient.get(), *FJobs);
    connect(FListStructForm, &TListStructForm::ItemClicked, this, &TClientForm::CreateStructForm);
    connect(FListStructForm, &TListStructForm::ListLoaded, this, &TClientForm::ReopenListed);
    connect(FListStructForm, &TListStructForm::FleetCheckRequested, this,
            [this](const QString& url) { OpenFleetCheck(url); });
    // A server's new label or protection shows in its open node windows at once.
    connect(FListStructForm, &TListStructForm::LabelChanged, this, [this](const QString& url) {
      for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
        auto* node = qobject_cast<TStructForm*>(sub->widget());
        if (node != nullptr && node->CommonServerURL() == url) node->RefreshServerLabel();
      }
    });
    AddChild(FListStructForm, true);
  }
  QMdiSubWindow* browser = SubWindowOf(FListStructForm);
  // The object name also marks that the resize filter is installed, so repeated calls do not stack
  // filters.
  if (browser->objectName().isEmpty()) {
    browser->setObjectName(QStringLiteral("BrowserWindow"));
    browser->installEventFilter(new TOnResize(browser, [this] { FollowBrowserWidth(); }));
  }
  // FLayingOut makes FollowBrowserWidth ignore the resize that this setGeometry triggers.
  FLayingOut = true;
  browser->showNormal();
  // The browser is 225 wide and reaches down to the log viewer's top: 800-150-50 = 600 for an
  // 800-high viewport.
  browser->setGeometry(x(), 0, 225, client.height() - 150 - 50);
  FLayingOut = false;
  FLogForm->FormShow();
  // Example: main width 1200 and a browser of 225x600 give node bounds (225, 0, 965, 590).
  NodeWindowBounds = QRect(browser->width(), 0, width() - browser->width() - 10, browser->height() - 10);
  // The group dialog is created once, after the browser, because it is handed the browser.
  if (FSelectGroupForm == nullptr)
    FSelectGroupForm = new TSelectGroupForm(FClient.get(), *FJobs, FListStructForm, false, this);
}

void TClientForm::ShowAll() {
  for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
    // A colours window the user opened is restored like the others; a hidden one stays hidden.
    if (sub->widget() == FEditorProperty && !sub->isVisible()) continue;  // hidden until asked for
    sub->showNormal();
  }
}

// Only leaf rows that carry a record open a window. Server rows (which have children), the
// NotFoundText placeholder and rows with empty text are ignored. The URL is the parent row's text,
// and a top-level leaf gets an empty URL.
void TClientForm::CreateStructForm() {
  if (FListStructForm == nullptr) return;
  const QTreeWidgetItem* item = FListStructForm->SelectedItem();
  if (item == nullptr) return;
  const TServiceDataPtr record = TListStructForm::RecordOf(item);
  if (item->text(0) == QString::fromLatin1(NotFoundText) || item->text(0).isEmpty() ||
      item->childCount() > 0 || !record) {
    return;
  }
  OpenNodeWindow(item->parent() != nullptr ? item->parent()->text(0) : QString(), record);
}

void TClientForm::OpenNodeWindow(const QString& url, const TServiceDataPtr& record) {
  if (!record) return;
  const QString name = QString::fromStdString(record->FSName);
  // When a button with this name already exists, AddToolBtn triggers it, which raises the existing
  // window, and no second window is made. Windows are therefore told apart by node name alone.
  if (!AddToolBtn(name, QString::fromStdString(record->FSGUID))) return;
  auto* form = new TStructForm(FClient.get());
  form->ServiceData = record;
  // The callback reads FLayout when the page asks, not when the window is made, so later column
  // changes are seen.
  form->RememberedColumns = [this](const QString& table) { return FLayout.Columns.value(table); };
  if (FEditorProperty != nullptr) {
    form->SetColors(FEditorProperty->MasterColor(), FEditorProperty->SlaveColor());
    // The connection's context is the form, so it is dropped when the form is destroyed.
    connect(FEditorProperty, &TEditorPropertyFrom::ColorsChanged, form,
            [this, form] { form->SetColors(FEditorProperty->MasterColor(), FEditorProperty->SlaveColor()); });
  }
  form->SetTitle(name);
  form->NameField()->setText(name);
  form->GuidField()->setText(QString::fromStdString(record->FSGUID));
  // The tool-bar button whose text equals the window's title is removed, which pairs with the
  // title set from the name above.
  connect(form, &TStructForm::Closed, this, [this](const QString& title) {
    for (QAction* button : FStructToolBar->actions()) {
      if (button->text() == title) {
        FStructToolBar->removeAction(button);
        button->deleteLater();
        break;
      }
    }
  });
  QMdiSubWindow* sub = FMdiArea->addSubWindow(form);
  QRect bounds = sub->geometry();
  // Each field of NodeWindowBounds that is not negative overrides the default geometry
  // addSubWindow gave.
  if (NodeWindowBounds.top() >= 0) bounds.moveTop(NodeWindowBounds.top());
  if (NodeWindowBounds.left() >= 0) bounds.moveLeft(NodeWindowBounds.left());
  if (NodeWindowBounds.width() >= 0) bounds.setWidth(NodeWindowBounds.width());
  if (NodeWindowBounds.height() >= 0) bounds.setHeight(NodeWindowBounds.height());
  // Where this node's window was left, else where the last one was; kept inside the area it has now.
  std::optional<QRect> remembered = FLayout.NodePlace(url, name);
  if (!remembered && !FLayout.NodePlaces.isEmpty()) remembered = FLayout.NodePlaces.first().Bounds;
  // A place the user left the window in is kept (inside the area); otherwise, on a small screen the place
  // beside the browser is too short: the window keeps its least size, over the log viewer if need be, rather
  // than squeezing its buttons, and takes the whole area to give its grid room.
  const QRect fitted =
      remembered
          ? ClampToArea(*remembered, QRect(QPoint(0, 0), FMdiArea->viewport()->size()), kMinChildWindow)
          : FitInArea(bounds, sub->minimumSizeHint(), FMdiArea->viewport()->rect());
  // With a remembered place, bounds is made equal to fitted, so the size check below shows the
  // window normally. Only a fitted default place whose size FitInArea changed ends up maximised.
  if (remembered) bounds = fitted;
  sub->setGeometry(fitted);
  // Splitters are matched by object name; unnamed ones, and ones with no saved state, keep their
  // defaults.
  for (QSplitter* split : form->findChildren<QSplitter*>()) {
    if (const auto it = FLayout.Splitters.constFind(split->objectName());
        !split->objectName().isEmpty() && it != FLayout.Splitters.cend())
      split->restoreState(*it);
  }
  // A second Closed handler: it stores the window's place and the column layouts of its pages
  // while the form still exists.
  connect(form, &TStructForm::Closed, this, [this, form] { RememberNodeWindow(form); });
  form->SetCommonServerURL(url);
  // The URL and GUID are captured by value, so each role the form reports reaches the browser row
  // of this node on this server.
  connect(form, &TStructForm::RoleKnown, this,
          [this, url, guid = QString::fromStdString(record->FSGUID)](const QString& role) {
            if (FListStructForm != nullptr) FListStructForm->SetNodeRole(url, guid, role);
          });
  if (fitted.size() != bounds.size())
    sub->showMaximized();
  else
    sub->show();
  FMdiArea->setActiveSubWindow(sub);
}

// clear() deletes only the actions the menu owns, such as the hint added below; actions the menu
// does not own are just taken off.
void TClientForm::FillEditMenu(QMenu* edit) {
  // The grid's own actions, of the page in front: they act on that page, keep its keys and its state, and
  // leave the menu when it closes or the page goes.
  edit->clear();
  QMdiSubWindow* sub = FMdiArea->activeSubWindow();
  auto* form = sub != nullptr ? qobject_cast<TStructForm*>(sub->widget()) : nullptr;
  // No active sub-window, a window that is no node window, or a node window with no page all lead
  // to the disabled hint.
  TTablePage* page = form != nullptr ? form->Page(form->Pages()->currentIndex()) : nullptr;
  if (page == nullptr) {
    edit->addAction(tr("No table: open a node window and load its settings"))->setEnabled(false);
    return;
  }
  edit->addActions(page->EditActions());
  edit->addSeparator();
  edit->addAction(form->FindAction());
}

void TClientForm::FollowBrowserWidth() {
  // Ignored while the program itself places the browser, and while the browser is hidden,
  // minimised or maximised, since its geometry then says nothing about where the user put it.
  if (FLayingOut || FListStructForm == nullptr) return;
  QMdiSubWindow* browser = SubWindowOf(FListStructForm);
  if (browser == nullptr || !browser->isVisible() || browser->isMinimized() || browser->isMaximized()) return;
  // Node windows opened later start at the browser's new right edge and keep to the main window.
  const int left = browser->geometry().right() + 1;
  NodeWindowBounds.setLeft(left);
  // right() is left+width-1, hence the +1. Example: a right edge of 299 gives left 300, and a main
  // width of 1200 gives a width of 890. The width never drops below 1.
  NodeWindowBounds.setWidth(std::max(1, width() - left - 10));
}

// Keeps one fleet-check window per URL: an existing one is restored and activated. A new one is
// placed in the node area when that area is known, otherwise it gets two thirds of the viewport.
// Start runs only after the window is shown.
TFleetCheckForm* TClientForm::OpenFleetCheck(const QString& url) {
  for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
    auto* open = qobject_cast<TFleetCheckForm*>(sub->widget());
    if (open == nullptr || open->ServerURL() != url) continue;
    sub->showNormal();
    sub->raise();
    FMdiArea->setActiveSubWindow(sub);
    return open;
  }
  auto* form = new TFleetCheckForm(*FClient, url);
  // Nodes opened from a fleet check go through OpenNodeWindow, so they reuse an open window of the
  // same name.
  connect(form, &TFleetCheckForm::OpenNode, this, &TClientForm::OpenNodeWindow);
  QMdiSubWindow* sub = FMdiArea->addSubWindow(form);
  // Where node windows go: beside the browser, above the log viewer.
  if (NodeWindowBounds.left() >= 0 && NodeWindowBounds.width() > 0 && NodeWindowBounds.height() > 0)
    sub->setGeometry(FitInArea(NodeWindowBounds, sub->minimumSizeHint(), FMdiArea->viewport()->rect()));
  else
    sub->resize(FMdiArea->viewport()->size() * 2 / 3);
  sub->show();
  FMdiArea->setActiveSubWindow(sub);
  form->Start();
  return form;
}

// Returns false after triggering an existing button of the same caption, which raises its window.
// Otherwise it adds a button with the GUID as its tooltip and returns true.
bool TClientForm::AddToolBtn(const QString& caption, const QString& hint) {
  for (QAction* button : FStructToolBar->actions()) {
    if (button->text() == caption) {
      button->trigger();
      return false;
    }
  }
  auto* button = new QAction(caption, FStructToolBar);
  button->setToolTip(hint);
  connect(button, &QAction::triggered, this, [this, button] { ToolButtonDefaultClick(button); });
  FStructToolBar->addAction(button);
  return true;
}

void TClientForm::ToolButtonDefaultClick(QAction* button) {
  // The first window in creation order whose title matches the button is brought forward. A click
  // whose window is gone does nothing.
  for (QMdiSubWindow* sub : FMdiArea->subWindowList(QMdiArea::CreationOrder)) {
    auto* form = qobject_cast<TStructForm*>(sub->widget());
    if (form == nullptr || form->Title() != button->text()) continue;
    sub->showNormal();
    sub->raise();
    FMdiArea->setActiveSubWindow(sub);
    return;
  }
}

void TClientForm::AddCommonServerClick() {
  // The dialog is modal and deletes itself when closed. A registration reloads the browser tree
  // through Init.
  auto* dialog = new TAddCSForm(*FClient, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  connect(dialog, &TAddCSForm::Message, this, [this](const QString& text) { ShowMessage(text); });
  connect(dialog, &TAddCSForm::Registered, this, [this] {
    if (FListStructForm != nullptr) FListStructForm->Init();
  });
  dialog->open();
}

void TClientForm::DeleteCommonServerClick() {
  // The buttons are disabled while a job runs; this also holds for any other way in.
  if (FListStructForm == nullptr || FJobs->Busy()) return;
  const QTreeWidgetItem* item = FListStructForm->SelectedItem();
  if (item == nullptr || item->childCount() == 0) return;
  const std::string url = item->text(0).toStdString();
  try {
    // Read before the deletion forgets them: Undo gives them back.
    const TServerLabelSettings label = ReadServerLabel(*FClient, url);
    // A false result from RemoveCommonServer ends the click with no reload and no undo offer. Any
    // exception is shown to the user.
    if (!RemoveCommonServer(*FClient, url)) return;
    FListStructForm->Init();
    OfferUndoDelete(url, label);
  } catch (const std::exception& e) {
    ShowMessage(ShownError(e));
  }
}

QPushButton* TClientForm::UndoDeleteButton() const {
  // The undo button is the first push button inside the current offer; nullptr when no offer is
  // showing.
  return FUndoDelete != nullptr ? FUndoDelete->findChild<QPushButton*>() : nullptr;
}

void TClientForm::OfferUndoDelete(const std::string& url, const TServerLabelSettings& label) {
  // Deleting the previous offer also drops the undo connection it holds, so only the last deletion
  // can be undone.
  delete FUndoDelete;  // one offer at a time: the last deletion
  auto* offer = new QWidget(statusBar());
  offer->setObjectName(QStringLiteral("UndoDelete"));
  auto* text = new TElidedLabel(offer);
  text->SetFullText(tr("Common Server %1 deleted").arg(QString::fromStdString(url)));
  // Wide enough to name the server; a long URL is shortened in the middle, its tooltip holds it whole.
  text->setMinimumWidth(std::min(420, text->fontMetrics().horizontalAdvance(text->text()) + 8));
  text->setMaximumWidth(420);
  auto* undo = new QPushButton(tr("U&ndo"), offer);
  undo->setToolTip(tr("Register the Common Server again with its label and protection"));
  auto* row = new QHBoxLayout(offer);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(text);
  row->addWidget(undo);
  statusBar()->addPermanentWidget(offer);
  FUndoDelete = offer;
  // The constant is in seconds, hence the factor 1000 for the millisecond timer. The timer's
  // context is the offer, so an offer deleted earlier does not fire it.
  QTimer::singleShot(UndoDeleteSeconds * 1000, offer, &QObject::deleteLater);
  // URL and label are captured by value, and the offer removes itself first. The browser is
  // reloaded even when re-adding failed, so the tree shows what is actually registered.
  connect(undo, &QPushButton::clicked, this, [this, offer, url, label] {
    offer->deleteLater();
    try {
      AddCommonServer(*FClient, url);
      WriteServerLabel(*FClient, url, label);
    } catch (const std::exception& e) {
      ShowMessage(ShownError(e));
    }
    if (FListStructForm != nullptr) FListStructForm->Init();
  });
}

void TClientForm::GroupSettingsClick() {
  if (FListStructForm == nullptr || FSelectGroupForm == nullptr) return;
  const QTreeWidgetItem* item = FListStructForm->SelectedItem();
  if (item == nullptr) return;
  // A leaf row is no server, so the user is asked to pick a server row instead.
  if (item->childCount() == 0) {
    ShowMessage(tr("Please, Select Common server!"));
    return;
  }
  FSelectGroupForm->PrepareList(item->text(0));
  FSelectGroupForm->open();
}

void TClientForm::ShowColors() {
  if (FEditorProperty == nullptr) return;
  QMdiSubWindow* sub = SubWindowOf(FEditorProperty);
  // show() undoes the hide from THideOnClose, and showNormal() undoes any minimise left over.
  sub->show();
  sub->showNormal();
  sub->raise();
  FMdiArea->setActiveSubWindow(sub);
}

void TClientForm::ShowAbout() {
  auto* about = new TAboutForm(this);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->SetDetails(
      AboutDetails({QCoreApplication::applicationDirPath(), Q(FIniPath), FStatePath, LogFolder(),
                    SnapshotsFolder(), ManualPath(QCoreApplication::applicationDirPath())}));
  about->open();
}

void TClientForm::DefaultLayoutClick() {
  // ResetLayout forgets the remembered places. SetDefAvailableForms re-places the fixed children,
  // and the splitters go back to the states RestoreLayout recorded at the first show.
  FLayout.ResetLayout();
  SetDefAvailableForms();
  for (QSplitter* split : findChildren<QSplitter*>()) {
    if (const auto it = FDefaultSplitters.constFind(split->objectName()); it != FDefaultSplitters.cend())
      split->restoreState(*it);
  }
  // Open node windows keep their places (as the default layout always did); their columns go back to the
  // default widths.
  for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
    auto* node = qobject_cast<TStructForm*>(sub->widget());
    if (node == nullptr) continue;
    for (int i = 0; i < node->Pages()->count(); ++i) {
      if (TTablePage* page = node->Page(i)) page->SetRememberedColumns({});
    }
  }
}

void TClientForm::RestoreLayout() {
  // Default splitter states are recorded before any saved state is applied, and only for names not
  // seen yet, so DefaultLayoutClick always returns to the program's own defaults.
  for (QSplitter* split : findChildren<QSplitter*>()) {
    if (!split->objectName().isEmpty() && !FDefaultSplitters.contains(split->objectName()))
      FDefaultSplitters.insert(split->objectName(), split->saveState());
  }
  // The main window keeps its fixed border and takes a whole work area: what is remembered is which screen's,
  // and only a screen that is still there (else the default layout's stays).
  if (const QScreen* screen =
          FLayout.MainWindow.isNull() ? nullptr : QGuiApplication::screenAt(FLayout.MainWindow.center());
      screen != nullptr && screen != QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    setFixedSize(area.size());
    setGeometry(area);
  }
  if (!FLayout.MainWindowState.isEmpty()) restoreState(FLayout.MainWindowState);
  const QRect area(QPoint(0, 0), FMdiArea->viewport()->size());
  const QList<std::pair<QString, QWidget*>> children = {
      {kBrowserRole, FListStructForm}, {kLogRole, FLogForm}, {kOptionsRole, FEditorProperty}};
  for (const auto& [role, widget] : children) {
    QMdiSubWindow* sub = widget != nullptr ? SubWindowOf(widget) : nullptr;
    const auto it = FLayout.Children.constFind(role);
    if (sub == nullptr || it == FLayout.Children.cend()) continue;
    // Each remembered child place is clamped into the viewport, at least kMinChildWindow in size.
    sub->setGeometry(ClampToArea(it->Bounds, area, kMinChildWindow));
    // A child remembered as minimised is minimised only if it is visible, so a hidden colours
    // window stays hidden.
    if (it->Minimised && sub->isVisible()) sub->showMinimized();
  }
  for (QSplitter* split : findChildren<QSplitter*>()) {
    if (const auto it = FLayout.Splitters.constFind(split->objectName());
        !split->objectName().isEmpty() && it != FLayout.Splitters.cend())
      split->restoreState(*it);
  }
  // The servers of nodes waiting to reopen are added to the remembered expanded servers, so that
  // expanding them loads the lists ReopenListed waits for.
  QStringList servers = FLayout.ExpandedServers;
  if (FLayout.ReopenNodeWindows) {
    FReopenPending = FLayout.OpenNodes;
    for (const TOpenNode& node : FReopenPending) {
      if (!servers.contains(node.Url)) servers << node.Url;
    }
  }
  if (FListStructForm == nullptr) return;
  QTreeWidget* tree = FListStructForm->StructTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* server = tree->topLevelItem(i);
    // Expanding loads the server's node list, as a click would.
    if (server->childCount() > 0 && servers.contains(server->text(0))) server->setExpanded(true);
  }
}

// Takes the pending entries for this URL out of FReopenPending, walking backwards so that takeAt
// does not shift entries still to be visited; prepend keeps their original order. Each entry is
// opened from the first child row whose record has the remembered name, and entries with no match
// are dropped.
void TClientForm::ReopenListed(const QString& url) {
  if (FReopenPending.isEmpty() || FListStructForm == nullptr) return;
  QList<TOpenNode> wanted;
  for (qsizetype i = FReopenPending.size() - 1; i >= 0; --i) {
    if (FReopenPending[i].Url == url) wanted.prepend(FReopenPending.takeAt(i));
  }
  QTreeWidget* tree = FListStructForm->StructTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* server = tree->topLevelItem(i);
    if (server->text(0) != url) continue;
    // A node the new list no longer has stays closed: its record is what a window needs.
    for (const TOpenNode& node : wanted) {
      for (int c = 0; c < server->childCount(); ++c) {
        const TServiceDataPtr record = TListStructForm::RecordOf(server->child(c));
        if (record && Q(record->FSName) == node.Node) {
          OpenNodeWindow(url, record);
          break;
        }
      }
    }
  }
}

void TClientForm::RememberNodeWindow(TStructForm* form) {
  // A place is stored only for a window in its normal state, since the geometry of a minimised or
  // maximised one is not where the user left it.
  if (QMdiSubWindow* sub = SubWindowOf(form); sub != nullptr && !sub->isMinimized() && !sub->isMaximized())
    FLayout.RememberNodePlace(form->CommonServerURL(), NodeNameOf(form), sub->geometry());
  for (int i = 0; i < form->Pages()->count(); ++i) {
    // Column layouts are stored per table name, so they are shared by every window that shows the
    // same table.
    if (const TTablePage* page = form->Page(i))
      FLayout.RememberColumns(Q(page->Table().Name), page->ColumnLayout());
  }
}

void TClientForm::CaptureLayout() {
  // Before the first show, FLayout still holds what was read at start, and it is kept unchanged.
  if (!FFirstShown) return;
  FLayout.MainWindow = geometry();
  FLayout.MainWindowState = saveState();
  const QList<std::pair<QString, QWidget*>> children = {
      {kBrowserRole, FListStructForm}, {kLogRole, FLogForm}, {kOptionsRole, FEditorProperty}};
  for (const auto& [role, widget] : children) {
    QMdiSubWindow* sub = widget != nullptr ? SubWindowOf(widget) : nullptr;
    if (sub == nullptr) continue;
    // A minimised window's geometry is its icon's: the place it had before stays the one to come back to.
    if (sub->isMinimized() || sub->isMaximized()) {
      // A minimised or maximised child only updates the flag of an entry that already exists:
      // maximised counts as not minimised, and the stored place stays.
      if (FLayout.Children.contains(role)) FLayout.Children[role].Minimised = sub->isMinimized();
      continue;
    }
    FLayout.Children.insert(role, {sub->geometry(), false});
  }
  for (QSplitter* split : findChildren<QSplitter*>()) {
    if (!split->objectName().isEmpty()) FLayout.Splitters.insert(split->objectName(), split->saveState());
  }
  if (FListStructForm != nullptr) {
    // Expanded servers and open nodes are rebuilt from scratch, so servers that were collapsed and
    // windows that were closed are forgotten.
    FLayout.ExpandedServers.clear();
    QTreeWidget* tree = FListStructForm->StructTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* server = tree->topLevelItem(i);
      if (server->childCount() > 0 && server->isExpanded()) FLayout.ExpandedServers << server->text(0);
    }
  }
  FLayout.OpenNodes.clear();
  for (QMdiSubWindow* sub : FMdiArea->subWindowList(QMdiArea::CreationOrder)) {
    auto* node = qobject_cast<TStructForm*>(sub->widget());
    if (node == nullptr) continue;
    RememberNodeWindow(node);
    // Open nodes are listed in creation order, and only while reopening at start is switched on.
    if (FLayout.ReopenNodeWindows) FLayout.OpenNodes.append({node->CommonServerURL(), NodeNameOf(node)});
  }
}

void TClientForm::SaveLayout() {
  if (!FFirstShown) return;
  CaptureLayout();
  QString why;
  // A failed write is only logged: closing carries on without the layout.
  if (!WriteLayoutState(FStatePath, FLayout, &why))
    WriteLog(2, "[WARNING] Layout state not saved, " + FStatePath.toStdString() + ": " + why.toStdString(),
             0);
}

QString TClientForm::LogFolder() const {
  return Q(FLogFolder);
}

QString TClientForm::SnapshotsFolder() const {
  QString root = Q(ReadSnapshotSettings(FIniPath).Root);
  // A trailing slash is added so the folder reads as a folder; an empty root stays empty.
  if (!root.isEmpty() && !root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
  return root;
}

void TClientForm::ShowManual() {
  const QString path = ManualPath(QCoreApplication::applicationDirPath());
  // An empty path from ManualPath means no manual was found, and the user is told which file was
  // looked for.
  if (path.isEmpty()) {
    ShowMessage(tr("The manual is not installed (%1 was looked for beside the program and in the shared data "
                   "folders).")
                    .arg(QString::fromLatin1(kManualFile)));
    return;
  }
  OpenPath(path);
}

void TClientForm::OpenLogFolder() {
  OpenPath(LogFolder());
}

void TClientForm::OpenSnapshotsFolder() {
  const QString folder = SnapshotsFolder();
  // The first snapshot makes the folder; until then there is nothing to show but where it will be.
  if (!QFileInfo(folder).isDir()) {
    ShowMessage(tr("No snapshot has been taken yet; snapshots will be kept in %1").arg(folder));
    return;
  }
  OpenPath(folder);
}

void TClientForm::ShowSettingsFile() {
  // The folder, not the file: opening an INI file would start an editor that may rewrite it under the
  // program.
  OpenPath(QFileInfo(Q(FIniPath)).absolutePath());
}

void TClientForm::SetNetworkActionsEnabled(bool enabled) {
  // The tree stays usable: the browser queues its own loads and marks only the server it waits for.
  for (QAction* a : FNetworkActions) a->setEnabled(enabled);
}

void TClientForm::CascadeSubWindows() {
  QList<QMdiSubWindow*> windows;
  // Stacking order runs from the bottom up, and hidden or minimised windows are left out of the
  // cascade.
  for (QMdiSubWindow* sub : FMdiArea->subWindowList(QMdiArea::StackingOrder)) {
    if (sub->isVisible() && !sub->isMinimized()) windows << sub;
  }
  if (windows.isEmpty()) return;
  const QSize area = FMdiArea->viewport()->size();
  // The step is the title bar height of the first window, but never less than 20.
  const int step = std::max(
      20, windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()));
  const QList<QRect> places = CascadeGeometry(area, static_cast<int>(windows.size()), step);
  // Bottom of the stack first, so the window the user worked in ends on top, last in the cascade.
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* sub = windows[i];
    if (sub->isMaximized()) sub->showNormal();
    QRect place = places[i];
    // A window is never made smaller than its minimum size, even where this makes it stick out of
    // the cascade's area.
    place.setSize(place.size().expandedTo(sub->minimumSize()));
    sub->setGeometry(place);
    sub->raise();
  }
  FMdiArea->setActiveSubWindow(windows.last());
}

// Windows holding unsent edits stop the close and raise one question. While that question is open,
// further close attempts are ignored. Yes sets FQuitConfirmed and closes again after the box has
// finished; No leaves everything open.
void TClientForm::closeEvent(QCloseEvent* event) {
  QStringList unsent;
  for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
    if (auto* node = qobject_cast<TStructForm*>(sub->widget()); node != nullptr && node->HasUnsentEdits())
      unsent << node->Title();
  }
  if (!FQuitConfirmed && !unsent.isEmpty()) {
    event->ignore();
    if (FQuitQuestion != nullptr) return;
    auto* box = new QMessageBox(
        QMessageBox::Question, windowTitle(),
        tr("These node windows hold changes that were neither saved on the node nor exported:\n"
           "%1\n\nQuit and discard them?")
            .arg(unsent.join(QStringLiteral(", "))),
        QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("QuitQuestion"));
    // A stray Enter on the default button keeps the edits.
    box->setDefaultButton(QMessageBox::No);  // a stray Enter keeps the edits
    box->setAttribute(Qt::WA_DeleteOnClose);
    FQuitQuestion = box;
    connect(box, &QMessageBox::finished, this, [this](int answer) {
      if (answer != QMessageBox::Yes) return;
      FQuitConfirmed = true;
      // A queued close runs the closeEvent again once the box is done, and FQuitConfirmed then
      // skips the question.
      QTimer::singleShot(0, this, &QWidget::close);
    });
    box->open();
    return;
  }
  Shutdown();
  event->accept();
}

// Runs once. The layout is saved while the windows still exist. All workers are then cancelled or
// stopped and awaited, before the refresh hook is dropped and the client is destroyed. The log
// closes last, so everything before it can still write to it.
void TClientForm::Shutdown() {
  if (FShutDown) return;
  FShutDown = true;
  SaveLayout();
  // A worker may still be waiting for a Common Server: stop it before the client goes away. Node windows
  // run their own workers on the same client.
  FJobs->Cancel();
  for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
    if (auto* node = qobject_cast<TStructForm*>(sub->widget())) node->StopJobs();
    if (auto* fleet = qobject_cast<TFleetCheckForm*>(sub->widget())) fleet->Stop();
  }
  FJobs->WaitForIdle();
  SetLogRefreshHook({});
  FClient.reset();
  DoneLog();
}

}  // namespace qel
