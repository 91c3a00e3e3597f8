/*
 * Window for one replication node: it loads the node's tables from the server, a settings file or
 * a snapshot folder into one tab page per table, lets them be edited, checks or writes the
 * mapping, and sends the tables, an export or a Start/Stop command back through confirmation and
 * preview steps. Slow work runs as jobs of FRunner; while one runs, the window's actions are
 * disabled and the wait panel is centred over it. FParts bundles the callbacks that the helper
 * objects (guarded write, install tab, connection editors, safety actions) share with the form.
 * Open cell edits are settled before anything is sent or checked. Pages are always removed before
 * the session's tables are cleared, because their models listen to those tables.
 */
#include "app/node/StructForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <exception>

#include "app/EditorPropertyForm.h"
#include "app/Icons.h"
#include "app/JobRunner.h"
#include "app/Language.h"
#include "app/SelectGroupForm.h"
#include "app/node/ConnectionEditors.h"
#include "app/node/FindBar.h"
#include "app/node/FormCheckMapping.h"
#include "app/node/GuardedWrite.h"
#include "app/node/InstallPage.h"
#include "app/node/InstallTab.h"
#include "app/node/MemTableModel.h"
#include "app/node/RecordNavigator.h"
#include "app/node/SafetyActions.h"
#include "app/node/TablePage.h"
#include "app/node/WritePreviewForm.h"
#include "editor/NodeTables.h"
#include "editor/ValueRules.h"
#include "logging/Log.h"

namespace qel {
namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The wait panel's step caption, built from a count and a text and then passed through ShownText.
QString Caption(int count, const std::string& text) {
  return ShownText(ProgressCaptionText(count, text));
}

}  // namespace

// FParts is built from MakeParts, which copies FRunner, so FRunner must be declared before FParts
// in the class: members are initialised in declaration order, whatever order this list shows.
TStructForm::TStructForm(TQEL8Client* client, QWidget* parent)
    : QWidget(parent),
      FSession(client),
      FRunner(new TJobRunner(this, this)),
      FParts(MakeParts()),
      FMasterColor(DecodeIniColor(DefaultMasterColor)),
      FSlaveColor(DecodeIniColor(DefaultSlaveColor)) {
  setWindowTitle(tr("Replication node"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Default hooks for choosing a file, confirming a protected write and showing an error; the rest
  // of the form only calls them through these members.
  ChooseFile = [this](TFileRole role, std::function<void(const QString&)> chosen) {
    OpenNodeFileDialog(this, role, std::move(chosen));
  };
  ConfirmWrite = ConfirmProtectedWrite;
  ShowError = [this](const QString& text) {
    // Opened with open(), not exec(): the box is window-modal, does not block the caller and
    // deletes itself when closed.
    auto* box = new QMessageBox(QMessageBox::Critical, window()->windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };
  // The preview callback calls ShowPreview when a write runs, not now, so assigning ShowPreview
  // below is early enough. The confirm callback refreshes the server label first, so the question
  // names the server currently in the URL field.
  FWrite = new TGuardedWrite(
      FParts,
      [this](const QString& action, const QString& node, const TWritePreview& preview,
             const TNodeTables& live, const TNodeTables& outgoing, std::function<void(bool)> answer) {
        ShowPreview(action, node, preview, live, outgoing, answer);
      },
      [this](const QString& action, const QStringList& nodes, std::function<void(bool)> done) {
        RefreshServerLabel();
        ConfirmWrite(this, FServerLabel, action, nodes, done);
      },
      [this] { return Progress(); }, this);
  ShowPreview = [this](const QString& action, const QString& node, const TWritePreview& preview,
                       const TNodeTables& live, const TNodeTables& outgoing,
                       std::function<void(bool)> answer) {
    auto* dialog = new TWritePreviewForm(action, node, preview, live, outgoing, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // FSafety is created further down; by the time a preview opens, the constructor has finished.
    FSafety->SetDialog(dialog);
    connect(dialog, &QDialog::finished, this,
            [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    dialog->open();
  };

  // The widgets must exist before ConnectActions and the shortcuts below refer to them.
  FUi.Build(this);
  ConnectActions();
  // Keys of the window's main buttons, anywhere in the window; they press the button itself, so a key goes
  // the button's way (the same questions, preview and protection) and does nothing while it is disabled.
  const auto buttonKey = [this](QPushButton* button, const QKeySequence& key, const QString& tip) {
    auto* action = new QAction(this);
    action->setShortcut(key);
    // The action belongs to the form, so with this context its key works wherever the focus is
    // inside the form.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, button, [button] {
      if (button->isEnabled() && button->isVisible()) button->click();
    });
    addAction(action);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText)));
  };
  buttonKey(FUi.LoadFromServer, QKeySequence(Qt::Key_F5), tr("Load every table from the node again"));
  buttonKey(FUi.Save, QKeySequence(Qt::CTRL | Qt::Key_S),
            tr("Send every table to the node, after a preview"));
  // No Ctrl+W here: the node window's frame closes it with that key already, and a second would void both.
  FInstall = new TInstallTab(
      FParts, FUi.Work, FUi.SettingsTab,
      [this](std::function<void()> afterFullSave) { SaveTables(std::move(afterFullSave), "install"); },
      [this] { SendStartStop(true); }, this);
  FUi.Work->addTab(FInstall->Page(), tr("Install"));
  FUi.Work->setCurrentWidget(FUi.SettingsTab);
  // One statement each: the entries must be added in this order, and arguments are evaluated in any order.
  QAction* editMaster = FUi.Popup->addAction(tr("Edit master server connection"));
  QAction* editSlaves = FUi.Popup->addAction(tr("Edit slave servers settings"));
  QAction* editConnections = FUi.Popup->addAction(tr("Edit MS SQL connections"));
  // Parented to the form, which owns and later deletes it; no pointer to it is kept.
  new TConnectionEditors(FParts, FUi.Pages, editMaster, editSlaves, editConnections, this);
  FSafety = new TSafetyActions(
      FParts, FUi.SettingsToolBar, FUi.Popup,
      [this](TSafetyActions::TFileKind kind, std::function<void(const QString&)> chosen) {
        // A settings file to compare with is picked in the compare-file role; any other kind asks
        // for a table folder.
        ChooseFile(kind == TSafetyActions::TFileKind::fkSettingsFile ? TFileRole::frCompareFile
                                                                     : TFileRole::frTableFolder,
                   std::move(chosen));
      },
      [this](const QString& folder) {
        // Loading a snapshot replaces the pages, so unsent edits are asked about first.
        ConfirmDiscard(tr("load the snapshot"), [this, folder] { StartLoad(TLoadSource::lsFolder, folder); });
      },
      [this] { return Title(); }, this);

  TStructFormUi::StyleWaitPanel(FRunner->Panel());
  FRunner->SetPlainCaption(true);
  connect(FRunner, &TJobRunner::BusyChanged, this, [this](bool) {
    // Read the runner itself: a job started from another job's answer overlaps this signal.
    const bool busy = FRunner->Busy();
    SetActionsEnabled(!busy);
    if (busy) {
      CentreWaitPanel();
      FRunner->Panel()->raise();
    } else if (FCloseAfterJob) {
      // Deferred to the event loop, so the close does not run inside the runner's own signal; it
      // is reached once a job cancelled by closeEvent has ended.
      QTimer::singleShot(0, this, &TStructForm::CloseWindow);
    }
  });
  resize(900, 600);
}

TStructForm::~TStructForm() {
  // Cancel, then wait, so no worker still reads the tables when the pages and tables are dropped.
  StopJobs();
  // The pages' models listen to the tables: they go first.
  ClearPages();
}

void TStructForm::ConnectActions() {
  connect(FUi.Stop, &QAction::triggered, this, &TStructForm::StopClick);
  connect(FUi.Start, &QAction::triggered, this, &TStructForm::StartClick);
  connect(FUi.CheckMapping, &QAction::triggered, this, &TStructForm::CheckMappingClick);
  connect(FUi.PureMapping, &QAction::triggered, this, &TStructForm::PureMappingClick);
  connect(FUi.Navigator, &TRecordNavigator::Failed, this,
          [this](const QString& text) { ShowStatus(text, true); });
  connect(FUi.Pages, &QTabWidget::currentChanged, this, &TStructForm::PageChanged);
  connect(FUi.LoadFromFileEntry, &QAction::triggered, this, &TStructForm::LoadFromFileClick);
  connect(FUi.Pages, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FUi.Popup->popup(FUi.Pages->mapToGlobal(at)); });
  connect(FUi.Find, &QAction::triggered, this, [this] {
    FUi.FindBar->SetPage(Page(FUi.Pages->currentIndex()));
    FUi.FindBar->Open();
  });
  connect(FUi.NextPage, &QAction::triggered, this, [this] { StepPage(1); });
  connect(FUi.PriorPage, &QAction::triggered, this, [this] { StepPage(-1); });
  connect(FUi.LoadFromFile, &QPushButton::clicked, this, &TStructForm::LoadFromFileClick);
  connect(FUi.LoadFromServer, &QPushButton::clicked, this, &TStructForm::LoadFromServerClick);
  connect(FUi.Save, &QPushButton::clicked, this, &TStructForm::SaveOnServerClick);
  connect(FUi.Export, &QPushButton::clicked, this, &TStructForm::ExportMappingClick);
}

// Node and URL are set again on each call, so every caller gets a session aimed at the current
// ServiceData and URL field. Code that reads FSession directly sees whatever was set last.
TNodeSession& TStructForm::Session() {
  FSession.SetNode(ServiceData);
  FSession.SetURL(CommonServerURL().toStdString());
  return FSession;
}

QAction* TStructForm::CompareAction() const {
  return FSafety->CompareAction();
}

QAction* TStructForm::SnapshotAction() const {
  return FSafety->SnapshotAction();
}

QDialog* TStructForm::SafetyDialog() const {
  return FSafety->Dialog();
}

void TStructForm::LoadFromSnapshotClick() {
  FSafety->LoadFromSnapshotClick();
}

void TStructForm::CompareWith(TCompareSource source) {
  // Called only to bring the session's node and URL up to date before the comparison.
  Session();
  FSafety->CompareWith(static_cast<TSafetyActions::TSource>(source));
}

TNodeWindowParts TStructForm::MakeParts() {
  TNodeWindowParts parts;
  // Each callback captures the form; the helpers that receive these parts live no longer than it
  // does, as the form is their Qt parent.
  parts.Session = [this]() -> TNodeSession& { return Session(); };
  parts.Runner = FRunner;
  parts.Window = this;
  parts.ShowStatus = [this](const QString& text, bool error) { ShowStatus(text, error); };
  parts.ShowError = [this](const QString& text) { ShowError(text); };
  parts.SettleEdits = [this] { return Settle(); };
  parts.CanExchange = [this] { return CanExchange(); };
  // Lets helpers drop a job's result once the window has started closing.
  parts.Closing = [this] { return FCloseAfterJob; };
  return parts;
}

QLineEdit* TStructForm::NameField() const {
  return FInstall->Page()->ServerNameField();
}

QLineEdit* TStructForm::GuidField() const {
  return FInstall->Page()->SelfGuidField();
}

// The server is the label if it has one, otherwise the URL's host, otherwise the URL text as
// typed. For example, node "N1" with label "Prod" gives "N1 - Prod". A node with nothing for the
// server gives just "N1", and an empty node gives the fixed caption.
QString WindowTitleFor(const QString& node, const QString& label, const QString& url) {
  if (node.isEmpty()) return QStringLiteral("Replication node");
  QString server = label;
  if (server.isEmpty()) server = QUrl(url).host();
  if (server.isEmpty()) server = url;
  return server.isEmpty() ? node : QStringLiteral("%1 - %2").arg(node, server);
}

void TStructForm::SetTitle(const QString& text) {
  FUi.Title->setText(text);
  UpdateWindowTitle();
}

void TStructForm::UpdateWindowTitle() {
  // Several node windows are told apart in the window list and task switcher by node and server.
  setWindowTitle(WindowTitleFor(Title(), FServerLabel.Text, CommonServerURL()));
}

QString TStructForm::Title() const {
  return FUi.Title->text();
}

void TStructForm::SetCommonServerURL(const QString& url) {
  FUi.URL->setText(url);
  RefreshServerLabel();
}

void TStructForm::RefreshServerLabel() {
  // Without a client the label is empty; both badges and the window title follow it.
  FServerLabel =
      FSession.Client() != nullptr ? ServerLabelOf(*FSession.Client(), CommonServerURL()) : TServerLabel{};
  StyleLabelBadge(FUi.TitleBadge, FServerLabel);
  StyleLabelBadge(FUi.StatusBadge, FServerLabel);
  UpdateWindowTitle();
}

QString TStructForm::CommonServerURL() const {
  return FUi.URL->text();
}

// Stored so that pages added later use them as well; pages already open are recoloured here.
void TStructForm::SetColors(const QColor& master, const QColor& slave) {
  FMasterColor = master;
  FSlaveColor = slave;
  for (int i = 0; i < FUi.Pages->count(); ++i) Page(i)->Model()->SetColors(master, slave);
}

QString TStructForm::StatusText() const {
  return FUi.Message->text();
}

TTablePage* TStructForm::Page(int index) const {
  return qobject_cast<TTablePage*>(FUi.Pages->widget(index));
}

QWidget* TStructForm::WaitPanel() const {
  return FRunner->Panel();
}

void TStructForm::ShowStatus(const QString& text, bool error) {
  // Remembered so that a later stored edit clears only an error message (see AddPage).
  FStatusError = error;
  FUi.Message->setText(text);
  FUi.Message->setToolTip(text);
  // Starts from the status bar's palette, so a normal message also undoes an earlier red one.
  QPalette colours = FUi.Status->palette();
  if (error) colours.setColor(QPalette::WindowText, QColor(200, 0, 0));
  FUi.Message->setPalette(colours);
}

void TStructForm::SetActionsEnabled(bool enabled) {
  FUi.TopToolBar->setEnabled(enabled);
  FUi.Work->setEnabled(enabled);
  FUi.Navigator->SetEnabled(enabled);
  // Loading from a file is offered only once: after a file load has been tried, the entry stays
  // off.
  FUi.LoadFromFileEntry->setEnabled(enabled && !FFileEntryUsed);
  // Focus moves to the page only when the window is active, so another window's focus is not
  // taken.
  if (enabled && isActiveWindow()) {
    if (TTablePage* page = Page(FUi.Pages->currentIndex())) page->setFocus();
  }
}

void TStructForm::CentreWaitPanel() {
  QWidget* panel = FRunner->Panel();
  // Integer halves, dropping the fraction.
  panel->move(width() / 2 - panel->width() / 2, height() / 2 - panel->height() / 2);
}

void TStructForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CentreWaitPanel();
}

// The returned callable captures only the runner, not the form, so a worker job can hold it and
// report its steps.
std::function<void(int, const std::string&)> TStructForm::Progress() const {
  TJobRunner* runner = FRunner;
  return [runner](int count, const std::string& text) { runner->SetStep(Caption(count, text)); };
}

bool TStructForm::CanExchange() {
  // A running job refuses silently; a missing client is explained in the status line.
  if (FParts.Busy()) return false;
  if (FSession.Client() == nullptr) {
    ShowStatus(tr("This window has no Common Server client: nothing can be sent"), true);
    return false;
  }
  return true;
}

void TStructForm::ConfirmDiscard(const QString& action, std::function<void()> then) {
  // With nothing unsent, the action runs at once, before this call returns.
  if (!HasUnsentEdits()) {
    then();
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Question, windowTitle(),
                              tr("The tables hold changes that were neither saved on the node nor exported.\n"
                                 "Discard them and %1?")
                                  .arg(action),
                              QMessageBox::Yes | QMessageBox::No, this);
  box->setObjectName(QStringLiteral("DiscardQuestion"));
  // Keeping the edits is the safe answer for a stray Enter.
  box->setDefaultButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Kept so that closeEvent does not open a second question while this one is showing.
  FQuestion = box;
  connect(box, &QMessageBox::finished, this, [then = std::move(then)](int answer) {
    // Only Yes runs the action; No, Escape and closing the box do nothing.
    if (answer == QMessageBox::Yes) then();
  });
  box->open();
}

void TStructForm::LoadFromServerClick() {
  if (!CanExchange()) return;
  ConfirmDiscard(tr("load the settings from the server"), [this] { StartLoad(TLoadSource::lsNode, {}); });
}

void TStructForm::LoadFromFileClick() {
  // A file load needs no client, so only a running job stops it.
  if (FParts.Busy()) return;
  ChooseFile(TFileRole::frOpenSettings, [this](const QString& path) {
    ConfirmDiscard(tr("load the settings file"), [this, path] { StartLoad(TLoadSource::lsFile, path); });
  });
}

void TStructForm::StartLoad(TLoadSource source, const QString& path) {
  // Checked again: this often runs from an answered question, and a job may have started
  // meanwhile.
  if (FParts.Busy()) return;
  if (source == TLoadSource::lsNode && FSession.Client() == nullptr) {
    // Called only for its message about the missing client.
    CanExchange();
    return;
  }
  // The old pages and tables go before the job starts, so a failed load leaves the window empty.
  ClearPages();
  ShowStatus({}, false);
  // Link, path, count and progress are copied into the worker's lambda, so the worker does not
  // read the form.
  const TNodeLink link = Session().Link(FRunner->CancelFlag());
  const int parallel = FSession.ParallelReads();
  const std::string file = path.toStdString();
  const auto progress = Progress();
  const QString caption =
      source == TLoadSource::lsFolder ? tr("Loading the snapshot ...") : Caption(0, "please wait");
  FRunner->RunTyped<TLoadReport>(
      caption, this,
      [source, file, link, parallel, progress] {
        return TNodeSession::Fetch(source, link, parallel, file, progress);
      },
      [this, source, path](TJobResult<TLoadReport>& result) {
        if (source == TLoadSource::lsFile) {
          // Set before the result is checked, so a failed file load also uses up the entry.
          FFileEntryUsed = true;
          FUi.LoadFromFileEntry->setEnabled(false);
        }
        if (FCloseAfterJob) return;
        if (!result.Ok()) {
          ShowStatus(tr("Loading failed: %1").arg(ShownError(result.ErrorPtr())), true);
          return;
        }
        TLoadReport& report = result.Get();
        // One page per table that the session adopted from the report.
        for (TMemDataWithXML* table : FSession.Adopt(report, source)) AddPage(*table);
        FUi.Work->setCurrentWidget(FUi.SettingsTab);
        // A cancelled load, or any failed or damaged table, shows the summary in red; the hint
        // about sending a snapshot back appears only when none of these happened.
        const bool bad = report.Cancelled || !report.Failed.empty() || !report.Damaged.empty();
        if (source == TLoadSource::lsFolder) {
          if (FUi.Pages->count() > 0) FUi.Pages->setCurrentIndex(FUi.Pages->count() - 1);
          ShowStatus(tr("%1 from snapshot %2%3")
                         .arg(LoadSummaryText(report), path,
                              bad ? QString() : tr("; \"Save settings on server\" sends it back")),
                     bad);
          return;
        }
        if (FUi.Pages->count() > 0) FUi.Pages->setCurrentIndex(FUi.Pages->count() - 1);
        ShowStatus(LoadSummaryText(report), bad);
        // The node list does not say which node is the master; the node's own INFO table does.
        if (source == TLoadSource::lsNode) emit RoleKnown(Q(NodeRoleOf(FSession.Tables())));
      });
}

void TStructForm::ClearPages() {
  // The navigator is unbound first so it does not keep a page that is about to be deleted.
  FUi.Navigator->Bind(nullptr);
  // Pages are removed from the end and deleted before FSession.Clear, because their models listen
  // to the tables.
  while (FUi.Pages->count() > 0) {
    QWidget* page = FUi.Pages->widget(FUi.Pages->count() - 1);
    FUi.Pages->removeTab(FUi.Pages->count() - 1);
    delete page;
  }
  FSession.Clear();
}

void TStructForm::AddPage(TMemDataWithXML& table) {
  auto* page = new TTablePage(table, FMasterColor, FSlaveColor, FSession.History(table));
  if (RememberedColumns) page->SetRememberedColumns(RememberedColumns(Q(table.Name)));
  // What the table held when it arrived decides which values its columns take (see TValueRules).
  auto rules = std::make_shared<const TValueRules>(TValueRules::Of(table));
  page->SetCellCheck([rules](int col, std::string_view text, TValue& stored) {
    return rules->RefusalText(col, text, &stored);
  });
  page->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(page, &QWidget::customContextMenuRequested, this, [this, page](const QPoint& at) {
    // The window's entries first, then what works on the page's cells.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    menu->addActions(FUi.Popup->actions());
    menu->addSeparator();
    menu->addActions(page->EditActions());
    menu->popup(page->viewport()->mapToGlobal(at));
  });
  connect(page->Model(), &TMemTableModel::EditRejected, this,
          [this](const QString& text) { ShowStatus(text, true); });
  // A stored edit ends what a refused one showed.
  connect(page->Model(), &QAbstractItemModel::dataChanged, this, [this] {
    if (FStatusError && !FParts.Busy()) ShowStatus({}, false);
  });
  // An undo, redo or revert tells the tab only while its step is under way: once it is done (or dropped as
  // failed), the tab's mark and the counts are read again.
  connect(page, &TTablePage::Failed, this, [this, page](const QString& text) {
    ShowStatus(text, true);
    ShowRows(page);
  });
  connect(page, &TTablePage::Done, this, [this, page](const QString& text) {
    ShowStatus(text, false);
    ShowRows(page);
  });
  connect(page, &TTablePage::ShownChanged, this, [this, page] { ShowRows(page); });
  connect(page->Model(), &TMemTableModel::TableStateChanged, this, [this, page] { ShowRows(page); });
  // The tab is added last, after every connection is in place.
  FUi.Pages->addTab(page, Q(table.Name));
}

void TStructForm::ShowRows(TTablePage* page) {
  const int index = FUi.Pages->indexOf(page);
  if (index < 0) return;
  const int shown = page->ShownRows();
  const int total = page->Table().RecordCount();
  const QString name = Q(page->Table().Name);
  // For example, 3 of 10 rows shown for table ITEMS gives "ITEMS (3/10)"; with every row shown,
  // the tab keeps just the name.
  FUi.Pages->setTabText(index,
                        shown == total ? name : QStringLiteral("%1 (%2/%3)").arg(name).arg(shown).arg(total));
  // A mark on the tab while the table holds changes its history could take back (unsaved); the caption stays
  // the table's name.
  const bool changed = page->History() != nullptr && page->History()->CanUndo();
  // The icon and tooltip are touched only when the mark has to appear or go.
  if (changed != !FUi.Pages->tabIcon(index).isNull()) {
    FUi.Pages->setTabIcon(index, changed ? icons::ChangedMark() : QIcon());
    FUi.Pages->setTabToolTip(index, changed ? tr("Changed since it was loaded or saved") : QString());
  }
  // The row count in the status bar describes the current page only.
  if (index != FUi.Pages->currentIndex()) return;
  // For example, a filter showing 3 of 10 rows gives "3 of 10 rows shown"; with 2 deleted rows, ";
  // 2 deleted, not yet saved" is added.
  QString rows = shown == total ? (total == 1 ? tr("1 row") : tr("%1 rows").arg(total))
                                : tr("%1 of %2 rows shown").arg(shown).arg(total);
  // Deleted rows leave the grid at once; until the save sends it, the count says what Undo can bring back.
  if (const int deleted = page->History() != nullptr ? page->History()->DeletedRows() : 0; deleted > 0)
    rows += tr("; %1 deleted, not yet saved").arg(deleted);
  FUi.Rows->setText(rows);
}

void TStructForm::StepPage(int step) {
  const int count = FUi.Pages->count();
  if (count == 0) return;
  // Adding count keeps the index from going negative: with 4 pages, step -1 from page 0 gives (0 -
  // 1 + 4) % 4 = 3.
  FUi.Pages->setCurrentIndex((FUi.Pages->currentIndex() + step + count) % count);
  if (TTablePage* page = Page(FUi.Pages->currentIndex())) page->setFocus();
}

void TStructForm::PageChanged(int index) {
  // With no page (index -1), the navigator and find bar are unbound and the row count is cleared.
  FUi.Navigator->Bind(Page(index));
  FUi.FindBar->SetPage(Page(index));
  if (TTablePage* page = Page(index))
    ShowRows(page);
  else
    FUi.Rows->clear();
}

// Commits each page's open cell editor, then the session's pending edits. It returns "" on
// success, otherwise the error text shown to the user.
QString TStructForm::Settle() {
  try {
    for (int i = 0; i < FUi.Pages->count(); ++i) Page(i)->CommitEditor();
    FSession.SettleEdits();
    return {};
  } catch (const std::exception& e) {
    return ShownError(e);
  }
}

bool TStructForm::SettleEdits(const QString& prefix) {
  const QString failure = Settle();
  if (!failure.isEmpty()) ShowStatus(QStringLiteral("%1: %2").arg(prefix, failure), true);
  return failure.isEmpty();
}

void TStructForm::SaveOnServerClick() {
  SaveTables({});
}

void TStructForm::SaveTables(std::function<void()> afterFullSave, const std::string& snapshotAction) {
  if (!CanExchange()) return;
  // Order matters: client and busy check, at least one table, settled edits, then the plan.
  // Anything that fails before FWrite->Run leaves the node untouched.
  if (FSession.Tables().Count() == 0) {
    ShowStatus(tr("Nothing to save: no table is loaded"), true);
    return;
  }
  if (!SettleEdits(tr("Nothing was sent"))) return;
  std::shared_ptr<TWriteGuard> guard;
  try {
    // Planning may throw; the message then says that nothing was sent.
    guard = Session().PlanSave(snapshotAction);
  } catch (const std::exception& e) {
    ShowStatus(tr("Nothing was sent: %1").arg(ShownError(e)), true);
    return;
  }
  FWrite->Run(std::move(guard), std::move(afterFullSave));
}

void TStructForm::ExportMappingClick() {
  if (!CanExchange()) return;
  // Only one export dialog at a time: a second click raises the open one.
  if (FExportDialog != nullptr) {
    FExportDialog->raise();
    return;
  }
  auto* dialog = new TSelectGroupForm(FSession.Client(), *FRunner, nullptr, true, this);
  FExportDialog = dialog;
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    // The ticked nodes are read before the dialog is scheduled for deletion.
    const TNodeList targets = result == QDialog::Accepted ? dialog->GetSelectFSList() : TNodeList{};
    dialog->deleteLater();
    if (result != QDialog::Accepted) return;
    if (targets.empty()) {
      ShowStatus(tr("No node ticked: nothing was exported"), false);
      return;
    }
    // This runs inside the answer of the dialog's own job; the export starts once that job has ended.
    QTimer::singleShot(0, this, [this, targets] {
      if (!CanExchange()) return;
      if (!SettleEdits(tr("Nothing was exported"))) return;
      // The packets of a large mapping take seconds to build: a job, which reads the tables while the
      // window lets nobody change them.
      const TNodeTables* tables = &FSession.Tables();
      // Copied for the worker, like the targets.
      const std::vector<std::string> leftOut = FSession.UnreadableUnchanged();
      FRunner->RunTyped<std::shared_ptr<TWriteGuard>>(
          tr("Preparing the export ..."), this,
          [tables, leftOut, targets] { return TNodeSession::BuildExport(*tables, leftOut, targets); },
          [this](TJobResult<std::shared_ptr<TWriteGuard>>& built) {
            if (FCloseAfterJob) return;
            if (!built.Ok()) {
              ShowStatus(tr("Nothing was exported: %1").arg(ShownError(built.ErrorPtr())), true);
              return;
            }
            // The snapshots are a job of their own, once this one has ended.
            QTimer::singleShot(0, this, [this, guard = built.Get()] {
              if (FCloseAfterJob || !CanExchange()) return;
              // Each of the three stages starts from the event loop, so no job is started from
              // inside another job's answer.
              FWrite->Run(guard, {});
            });
          });
    });
  });
  dialog->PrepareList(CommonServerURL());
  dialog->open();
}

void TStructForm::PureMappingClick() {
  if (FParts.Busy()) return;
  ChooseFile(TFileRole::frSavePureMapping, [this](const QString& path) {
    // Checked again because the chooser answers later and a job may have started since.
    if (FParts.Busy()) return;
    if (!SettleEdits(tr("Pure mapping not written"))) return;
    const auto progress = Progress();
    const std::string file = path.toStdString();
    const TNodeTables* tables = &FSession.Tables();
    FRunner->RunTyped<TPureMappingResult>(
        QString(), this, [tables, file, progress]() { return SavePureMapping(file, *tables, progress); },
        [this, path](TJobResult<TPureMappingResult>& result) {
          const TPureMappingResult outcome =
              result.Ok() ? result.Get() : TPureMappingResult{false, result.ErrorText(), 0};
          if (!outcome.Ok) {
            ShowStatus(tr("Pure mapping not written to %1: %2").arg(path, Q(outcome.Error)), true);
          } else if (outcome.Pages == 0) {
            ShowStatus(tr("Pure mapping written to %1 with empty tables: no table is loaded").arg(path),
                       true);
          } else {
            ShowStatus(tr("Pure mapping written to %1").arg(path), false);
          }
        });
  });
}

void TStructForm::CheckMappingClick() {
  // A running save or export reads these tables on its worker.
  if (FParts.Busy()) return;
  // The check reads what the grids show, a row being typed into included.
  if (!SettleEdits(tr("Mapping not checked"))) return;
  TMappingReport report;
  try {
    // Runs on the UI thread, without a job.
    report = FSession.CheckMapping();
  } catch (const std::exception& e) {
    // INFO that cannot be read ends the check: its error is shown in place of the report.
    ShowStatus(tr("Mapping not checked: %1").arg(ShownError(e)), true);
    // The error also appears in a box, in place of the report form.
    ShowError(ShownError(e));
    return;
  }
  ShowStatus(report.HasError ? tr("Mapping checked: the report holds errors") : tr("Mapping checked"),
             report.HasError);
  auto* form = new TFormCheckMapping(this);
  form->SetReport(ShownReportText(report));
  form->open();
}

void TStructForm::StartClick() {
  SendStartStop(true);
}

void TStructForm::StopClick() {
  SendStartStop(false);
}

void TStructForm::SendStartStop(bool start) {
  if (!CanExchange()) return;
  // The log's words too, so these stay untranslated; the status line below uses tr.
  const QString what = start ? QStringLiteral("Start") : QStringLiteral("Stop");  // the log's words too
  RefreshServerLabel();
  // The confirmation answers later; a refusal sends nothing.
  ConfirmWrite(this, FServerLabel, what, {Title()}, [this, start](bool confirmed) {
    if (!confirmed) {
      ShowStatus(tr("Not confirmed: nothing was sent"), false);
      return;
    }
    SendConfirmedStartStop(start);
  });
}

void TStructForm::SendConfirmedStartStop(bool start) {
  // Checked again because time has passed while the question was open.
  if (!CanExchange()) return;
  const TNodeLink link = Session().Link(FRunner->CancelFlag());
  // The name sent with the command is the one in the install page's server name field.
  const std::string name = FInstall->Page()->ServerNameField()->text().toStdString();
  const QString what = start ? tr("Start") : tr("Stop");
  FRunner->RunTyped<TNodeCommandResult>(
      tr("%1: please wait").arg(what), this,
      [link, name, start]() { return TNodeSession::StartStop(link, start, name); },
      [this, what, name](TJobResult<TNodeCommandResult>& result) {
        if (!result.Ok()) {
          const QString text = ShownError(result.ErrorPtr());
          ShowStatus(QStringLiteral("%1: %2").arg(what, text), true);
          ShowError(text);
          return;
        }
        const TNodeCommandResult& answer = result.Get();
        // An error-free job can still have had no answer from the Common Server.
        if (!answer.Answered) {
          ShowStatus(tr("%1: CS server not available").arg(what), true);
          return;
        }
        // A non-zero code shows the node's answer in red.
        ShowStatus(tr("%1: %2 answer: message - %3").arg(what, Q(name), Q(answer.Message)), answer.Code != 0);
      });
}

void TStructForm::StopJobs() {
  // Cancel only sets the request; WaitForIdle holds the caller until the job has ended.
  FRunner->Cancel();
  FRunner->WaitForIdle();
}

void TStructForm::CloseWindow() {
  // Inside an MDI frame, the frame is closed, so the frame goes along with the form.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

// Unsent edits are asked about first; a running job is then cancelled and the close repeated once
// it has ended; only then is the window closed. For example, closing with edits during a load asks
// the question; Yes sets FCloseConfirmed and closes again, which cancels the load; when the runner
// goes idle, CloseWindow runs and this time the close is accepted.
void TStructForm::closeEvent(QCloseEvent* event) {
  if (!FCloseConfirmed && HasUnsentEdits()) {
    event->ignore();
    // A repeated close while the question is open does not stack a second question.
    if (FQuestion == nullptr || !FQuestion->isVisible()) {
      ConfirmDiscard(tr("close the window"), [this] {
        FCloseConfirmed = true;
        CloseWindow();
      });
    }
    return;
  }
  if (FRunner->Busy()) {
    event->ignore();
    // Set here too, so the repeated close after the job does not ask about the edits again.
    FCloseConfirmed = true;
    if (!FCloseAfterJob) {
      FCloseAfterJob = true;
      FRunner->Cancel();
      ShowStatus(tr("Cancelling the running action: the window closes when it has stopped"), false);
    }
    return;
  }
  // Emitted only when the close is accepted, with the node's title.
  emit Closed(Title());
  event->accept();
}

}  // namespace qel
