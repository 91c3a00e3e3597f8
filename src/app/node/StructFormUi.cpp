/*
 * Builds the node window's widget tree into the pointer fields of a TStructFormUi and lays it out,
 * without connecting any of it. Build creates the Work tab widget and fills it with the Settings
 * tab first, then stacks the top panel, Work and the status bar in one vertical layout on the
 * window. Each helper sets its own group of fields and returns the widget that Build places.
 * StyleWaitPanel only restyles a panel it is given. OpenNodeFileDialog sets up a self-deleting
 * file dialog whose mode depends on the role, and calls back only with a chosen path.
 */
#include "app/node/StructFormUi.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/Icons.h"
#include "app/Palette.h"
#include "app/node/FindBar.h"
#include "app/node/RecordNavigator.h"
#include "app/node/TablePage.h"

namespace qel {
namespace {

// Sets TopToolBar, Stop, Start, Title and TitleBadge. Only the title has stretch in the row, so it
// takes all spare width and the tool bar and badge keep their size hints.
QWidget* BuildTopPanel(TStructFormUi& ui, QWidget* window) {
  auto* top = new QFrame(window);
  top->setObjectName(QStringLiteral("TopPanel"));
  top->setFrameShape(QFrame::Panel);
  top->setFrameShadow(QFrame::Raised);
  ui.TopToolBar = new QToolBar(top);
  ui.TopToolBar->setObjectName(QStringLiteral("StructToolBar"));
  ui.TopToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ui.TopToolBar->setIconSize(QSize(32, 32));
  ui.Stop = ui.TopToolBar->addAction(icons::Stop(), QCoreApplication::translate("qel::TStructForm", "Stop"));
  ui.Start =
      ui.TopToolBar->addAction(icons::Start(), QCoreApplication::translate("qel::TStructForm", "Start"));
  ui.Stop->setToolTip(QCoreApplication::translate("qel::TStructForm", "Stop replication on this node"));
  ui.Start->setToolTip(QCoreApplication::translate("qel::TStructForm", "Start replication on this node"));

  // The title starts with placeholder text.
  ui.Title = new QLabel(QCoreApplication::translate("qel::TStructForm", "NAME of SERVER"), top);
  ui.Title->setObjectName(QStringLiteral("TitlePanel"));
  ui.Title->setAlignment(Qt::AlignCenter);
  QFont bold = ui.Title->font();
  bold.setBold(true);
  // The size is scaled from the inherited font, so 9 pt becomes 11.7 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  ui.Title->setFont(bold);
  QPalette green = ui.Title->palette();
  // Large bold text: 3:1 keeps it readable on a dark window too.
  green.setColor(QPalette::WindowText,
                 ReadableTextOn(green.color(QPalette::Window), QColor(0, 128, 0), kGlyphContrast));
  ui.Title->setPalette(green);

  // The Common Server's environment label (PROD, TEST, ...) stays in sight beside the node's name.
  ui.TitleBadge = new QLabel(top);
  ui.TitleBadge->setObjectName(QStringLiteral("TitleBadge"));
  // It stays hidden while it has nothing to show, so it takes no room in the row.
  ui.TitleBadge->hide();

  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(2, 2, 2, 2);
  row->addWidget(ui.TopToolBar);
  row->addWidget(ui.Title, 1);
  row->addWidget(ui.TitleBadge);
  return top;
}

QWidget* BuildSettingsTab(TStructFormUi& ui, QWidget* window) {
  ui.SettingsTab = new QWidget(window);
  ui.SettingsTab->setObjectName(QStringLiteral("tsSettings"));

  // The navigator is parented to the window rather than the tab. Its actions are shared by the
  // tool bar and the tab.
  ui.Navigator = new TRecordNavigator(window);
  ui.SettingsToolBar = new QToolBar(ui.SettingsTab);
  ui.SettingsToolBar->setObjectName(QStringLiteral("ToolBar1"));
  ui.SettingsToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ui.SettingsToolBar->addActions(ui.Navigator->Actions());
  // The row keys work wherever the focus is on this tab, the grid included.
  ui.SettingsTab->addActions(ui.Navigator->Actions());
  ui.SettingsToolBar->addSeparator();
  ui.CheckMapping =
      ui.SettingsToolBar->addAction(QCoreApplication::translate("qel::TStructForm", "Check Mapping"));
  ui.CheckMapping->setObjectName(QStringLiteral("btnCheckMApping"));
  ui.CheckMapping->setToolTip(QCoreApplication::translate(
      "qel::TStructForm", "Check the loaded tables for the gaps that keep the node from replicating"));
  ui.PureMapping = ui.SettingsToolBar->addAction(
      QCoreApplication::translate("qel::TStructForm", " Extract pure mapping..."));
  // A tool button shows the icon text, which drops a trailing ellipsis unless it is set explicitly.
  ui.PureMapping->setIconText(ui.PureMapping->text());
  ui.PureMapping->setToolTip(QCoreApplication::translate(
      "qel::TStructForm", "Write the mapping and connection tables to a new settings file"));

  ui.FindBar = new TFindBar(ui.SettingsTab);
  // Each tab action has the WidgetWithChildrenShortcut context, so its keys fire only while the
  // focus is inside the Settings tab. Ctrl+PgDn on another Work tab then does not turn these
  // pages. The actions are not connected here.
  const auto tabAction = [&](const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, ui.SettingsTab);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ui.SettingsTab->addAction(action);
    return action;
  };
  ui.Find = tabAction(QCoreApplication::translate("qel::TStructForm", "&Find..."), {QKeySequence::Find});
  ui.NextPage = tabAction(QCoreApplication::translate("qel::TStructForm", "Next page"),
                          {QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
  ui.PriorPage = tabAction(QCoreApplication::translate("qel::TStructForm", "Previous page"),
                           {QKeySequence(Qt::CTRL | Qt::Key_PageUp)});

  // There is one tab per table page. Scroll buttons keep many tabs reachable in a narrow window.
  ui.Pages = new QTabWidget(ui.SettingsTab);
  ui.Pages->setObjectName(QStringLiteral("cxINFO_PC"));
  ui.Pages->setDocumentMode(true);
  ui.Pages->setUsesScrollButtons(true);

  // The context menu holds the load entry and a separator. Because Pages uses a CustomContextMenu
  // policy, it emits customContextMenuRequested instead of showing a default menu, and something
  // else must connect that to Popup.
  ui.Popup = new QMenu(window);
  ui.Popup->setObjectName(QStringLiteral("PopupMenu1"));
  ui.LoadFromFileEntry =
      ui.Popup->addAction(QCoreApplication::translate("qel::TStructForm", "Load settings from file..."));
  ui.Popup->addSeparator();
  ui.Popup->setToolTipsVisible(true);
  ui.Pages->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* info = new QWidget(ui.SettingsTab);
  info->setObjectName(QStringLiteral("InfoPanel"));
  // Accelerators clear of the main window's menus and tool bar (F, S, U, W, B, A, D, G).
  ui.LoadFromFile =
      new QPushButton(QCoreApplication::translate("qel::TStructForm", "Load settings from f&ile..."), info);
  ui.LoadFromServer =
      new QPushButton(QCoreApplication::translate("qel::TStructForm", "Load settings from se&rver"), info);
  ui.Save =
      new QPushButton(QCoreApplication::translate("qel::TStructForm", "Sa&ve settings on server"), info);
  ui.Export = new QPushButton(QCoreApplication::translate("qel::TStructForm", "E&xport mapping..."), info);
  auto* buttons = new QHBoxLayout(info);
  buttons->setContentsMargins(0, 2, 0, 2);
  // The same rule applies to all four buttons, which are placed left to right with a stretch after
  // them.
  for (QPushButton* b : {ui.LoadFromFile, ui.LoadFromServer, ui.Save, ui.Export}) {
    // Enter in a grid must never send anything to a node.
    b->setAutoDefault(false);
    b->setDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);

  // The tab stacks the tool bar, the find bar, the pages (which take all spare height) and the
  // button row.
  auto* layout = new QVBoxLayout(ui.SettingsTab);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(ui.SettingsToolBar);
  layout->addWidget(ui.FindBar);
  layout->addWidget(ui.Pages, 1);
  layout->addWidget(info);
  return ui.SettingsTab;
}

// The badge sits left of the URL, and the message takes the remaining width. Rows is a permanent
// widget, so it stays at the right edge and temporary status messages do not cover it.
QStatusBar* BuildStatusBar(TStructFormUi& ui, QWidget* window) {
  ui.Status = new QStatusBar(window);
  ui.Status->setObjectName(QStringLiteral("sbCommonServer"));
  ui.Status->setSizeGripEnabled(false);
  ui.URL = new QLabel(QCoreApplication::translate("qel::TStructForm", "CS:"), ui.Status);
  ui.URL->setToolTip(QCoreApplication::translate("qel::TStructForm", "Common Server adress"));
  ui.URL->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ui.Message = new QLabel(ui.Status);
  ui.Message->setObjectName(QStringLiteral("StatusMessage"));
  ui.Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long outcome (many failed tables) must not widen the window; the whole text is in the tool tip.
  ui.Message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ui.StatusBadge = new QLabel(ui.Status);
  ui.StatusBadge->setObjectName(QStringLiteral("StatusBadge"));
  ui.StatusBadge->hide();
  ui.Status->addWidget(ui.StatusBadge);
  ui.Status->addWidget(ui.URL);
  ui.Status->addWidget(ui.Message, 1);
  ui.Rows = new QLabel(ui.Status);
  ui.Rows->setObjectName(QStringLiteral("RowsShown"));
  ui.Status->addPermanentWidget(ui.Rows);
  return ui.Status;
}

}  // namespace

// BuildSettingsTab runs before the top panel is built because addTab needs its widget. The
// vertical order is still top panel, Work, status bar.
void TStructFormUi::Build(QWidget* window) {
  Work = new QTabWidget(window);
  Work->setObjectName(QStringLiteral("pcWork"));
  Work->addTab(BuildSettingsTab(*this, window), QCoreApplication::translate("qel::TStructForm", "Settings"));

  auto* layout = new QVBoxLayout(window);
  // There is no bottom margin, so the status bar sits on the window's lower edge.
  layout->setContentsMargins(2, 2, 2, 0);
  layout->setSpacing(2);
  layout->addWidget(BuildTopPanel(*this, window));
  layout->addWidget(Work, 1);
  layout->addWidget(BuildStatusBar(*this, window));
}

// The style sheet selects #waitPanel, so it only applies while the object name set here is kept. A
// plain QWidget paints a style sheet background only with WA_StyledBackground set. The size is
// fixed at 314 by 67 pixels and the font at 16 px.
void TStructFormUi::StyleWaitPanel(QWidget* panel) {
  panel->setObjectName(QStringLiteral("waitPanel"));
  panel->setFixedSize(314, 67);
  QFont panelFont = panel->font();
  panelFont.setPixelSize(16);
  panel->setFont(panelFont);
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(
      QStringLiteral("#waitPanel { background: palette(window); border: 2px outset palette(mid); }"));
}

// The caption follows the role, and any role not listed gets "Load settings from file". The
// settings filter is used by every role except the table folder.
void OpenNodeFileDialog(QWidget* parent, TNodeFileRole role, std::function<void(const QString&)> chosen) {
  const QString settingsFilter = QCoreApplication::translate("qel::TStructForm", "VYL DB FILES (*.VYL)");
  const bool save = role == TNodeFileRole::frSavePureMapping;
  const QString caption =
      save ? QCoreApplication::translate("qel::TStructForm", "Extract pure mapping")
      : role == TNodeFileRole::frCompareFile
          ? QCoreApplication::translate("qel::TStructForm", "Compare with a settings file")
      : role == TNodeFileRole::frTableFolder
          ? QCoreApplication::translate("qel::TStructForm", "Compare with a table folder")
          : QCoreApplication::translate("qel::TStructForm", "Load settings from file");
  auto* dialog = new QFileDialog(parent, caption);
  // The folder role picks a directory and has no name filter. The save role accepts a file that
  // does not exist yet and offers pure_map.vyl. Every other role must pick an existing file.
  if (role == TNodeFileRole::frTableFolder) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else if (save) {
    dialog->setNameFilter(settingsFilter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets .vyl, so "map" is saved as "map.vyl".
    dialog->setDefaultSuffix(QStringLiteral("vyl"));
    dialog->selectFile(QStringLiteral("pure_map.vyl"));
  } else {
    dialog->setNameFilter(settingsFilter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  // No pointer to the dialog is kept, so it deletes itself when closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The connection uses parent as its context, so it is dropped if parent is destroyed first.
  // fileSelected comes only on accept, and the empty check keeps an empty path from reaching
  // chosen.
  QObject::connect(dialog, &QFileDialog::fileSelected, parent,
                   [chosen = std::move(chosen)](const QString& path) {
                     if (!path.isEmpty()) chosen(path);
                   });
  // open() shows the dialog window-modal and returns at once, so this function returns before any
  // choice is made.
  dialog->open();
}

}  // namespace qel
