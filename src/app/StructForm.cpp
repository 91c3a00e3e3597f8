/*
 * Implements a replication node's window: a Start/Stop toolbar with the node title and server
 * badge, a Settings tab of table pages loaded from the node or a VYL file, and a status bar. Each
 * exchange with a node runs as a background job on the single TJobRunner. While a job is busy,
 * BusyChanged disables the actions and centres a wait panel; each job's answer lambda updates the
 * window afterwards. FTables owns the loaded tables and each TTablePage views one, so pages must
 * go before the tables. Unsent edits are guarded by ConfirmDiscard before loading or closing, and
 * writes pass GuardWrite or ConfirmWrite before any job is started. ChooseFile, ConfirmWrite and
 * ShowError are function members, set here to the real dialogs, that the window calls instead of
 * opening dialogs directly.
 */
#include "app/StructForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <mutex>

#include "app/EditorPropertyForm.h"
#include "app/JobRunner.h"
#include "app/SelectGroupForm.h"
#include "app/node/MemTableModel.h"
#include "app/node/RecordNavigator.h"
#include "app/node/TablePage.h"
#include "editor/LoadSettings.h"
#include "editor/NodeCommand.h"
#include "editor/SaveSettings.h"

namespace qel {
namespace {

// Name filter shared by the open and save file dialogs.
const QString kVylFilter = QStringLiteral("VYL DB FILES (*.VYL)");
const QString kBusy = QStringLiteral("Another action of this window is running: wait for it or cancel it");

QString Caption(int count, const std::string& text) {
  return QString::fromStdString(ProgressCaption(count, text));
}

// A send counts as failed if it was cancelled or if any table failed or was not sent.
bool SaveFailed(const TSaveReport& report) {
  return report.Cancelled || report.FailedCount() > 0 || report.NotSentCount() > 0;
}

}  // namespace

// One function-local mutex shared by every window, so only one settings file loads at a time
// across the application; C++ initialises it once, on first use.
std::mutex& TStructForm::FileLoadMutex() {
  static std::mutex lock;
  return lock;
}

TStructForm::TStructForm(TQEL8Client* client, QWidget* parent)
    : QWidget(parent),
      FClient(client),
      FRunner(new TJobRunner(this, this)),
      FMasterColor(DecodeIniColor(DefaultMasterColor)),
      FSlaveColor(DecodeIniColor(DefaultSlaveColor)) {
  setWindowTitle(QStringLiteral("Replication node"));
  setAttribute(Qt::WA_DeleteOnClose);
  // The default file chooser; the callback gets a path only when one was actually selected.
  ChooseFile = [this](TFileRole role, std::function<void(const QString&)> chosen) {
    ChooseFileWithDialog(role, std::move(chosen));
  };
  ConfirmWrite = ConfirmProtectedWrite;
  ShowError = [this](const QString& text) {
    // The error box is titled with the top-level window's title and deletes itself when closed.
    auto* box = new QMessageBox(QMessageBox::Critical, window()->windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };

  FWork = new QTabWidget(this);
  FWork->setObjectName(QStringLiteral("pcWork"));
  FWork->addTab(BuildSettingsTab(), QStringLiteral("Settings"));
  FWork->addTab(BuildInstallTab(), QStringLiteral("Install"));
  FWork->setCurrentWidget(FSettingsTab);
  SetUpMappingCheck();
  SetUpConnectionEditors();
  SetUpSafety();

  FStatus = new QStatusBar(this);
  FStatus->setObjectName(QStringLiteral("sbCommonServer"));
  FStatus->setSizeGripEnabled(false);
  // CommonServerURL reads this label's text, so the URL is whatever SetCommonServerURL last wrote;
  // the "CS:" text is only the initial value.
  FURL = new QLabel(QStringLiteral("CS:"), FStatus);
  FURL->setToolTip(QStringLiteral("Common Server adress"));
  FURL->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FMessage = new QLabel(FStatus);
  FMessage->setObjectName(QStringLiteral("StatusMessage"));
  FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long outcome (many failed tables) must not widen the window; the whole text is in the tool tip.
  FMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FStatusBadge = new QLabel(FStatus);
  FStatusBadge->setObjectName(QStringLiteral("StatusBadge"));
  // Stays hidden until RefreshServerLabel styles it for a label that shows something.
  FStatusBadge->hide();
  FStatus->addWidget(FStatusBadge);
  FStatus->addWidget(FURL);
  FStatus->addWidget(FMessage, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 0);
  layout->setSpacing(2);
  layout->addWidget(BuildTopPanel());
  layout->addWidget(FWork, 1);
  layout->addWidget(FStatus);

  QWidget* panel = FRunner->Panel();
  panel->setObjectName(QStringLiteral("waitPanel"));
  panel->setFixedSize(314, 67);
  QFont panelFont = panel->font();
  panelFont.setPixelSize(16);
  panel->setFont(panelFont);
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(
      QStringLiteral("#waitPanel { background: palette(window); border: 2px outset palette(mid); }"));
  FRunner->SetPlainCaption(true);
  // Every change of the runner's busy state toggles the window's actions; the wait panel is
  // centred and raised over the tabs while busy.
  connect(FRunner, &TJobRunner::BusyChanged, this, [this](bool) {
    // Read the runner itself: a job started from another job's answer overlaps this signal.
    const bool busy = FRunner->Busy();
    SetActionsEnabled(!busy);
    if (busy) {
      CentreWaitPanel();
      FRunner->Panel()->raise();
    } else if (FCloseAfterJob) {
      // The close is posted instead of called here: the window deletes itself on close, taking the
      // runner that is still emitting this signal with it.
      QTimer::singleShot(0, this, &TStructForm::CloseWindow);
    }
  });
  resize(900, 600);
}

// Cancelling and waiting first ensures no job still reads FTables when the pages and tables are
// destroyed.
TStructForm::~TStructForm() {
  StopJobs();
  // The pages' models listen to the tables: they go first.
  ClearPages();
}

QWidget* TStructForm::BuildTopPanel() {
  auto* top = new QFrame(this);
  top->setObjectName(QStringLiteral("TopPanel"));
  top->setFrameShape(QFrame::Panel);
  top->setFrameShadow(QFrame::Raised);
  FTopToolBar = new QToolBar(top);
  FTopToolBar->setObjectName(QStringLiteral("StructToolBar"));
  FTopToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  FTopToolBar->setIconSize(QSize(32, 32));
  FStopAction = FTopToolBar->addAction(style()->standardIcon(QStyle::SP_MediaStop), QStringLiteral("Stop"));
  FStartAction = FTopToolBar->addAction(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Start"));
  FStopAction->setToolTip(QStringLiteral("Stop replication on this node"));
  FStartAction->setToolTip(QStringLiteral("Start replication on this node"));
  connect(FStopAction, &QAction::triggered, this, &TStructForm::StopClick);
  connect(FStartAction, &QAction::triggered, this, &TStructForm::StartClick);

  FTitle = new QLabel(QStringLiteral("NAME of SERVER"), top);
  FTitle->setObjectName(QStringLiteral("TitlePanel"));
  FTitle->setAlignment(Qt::AlignCenter);
  QFont bold = FTitle->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  FTitle->setFont(bold);
  QPalette green = FTitle->palette();
  green.setColor(QPalette::WindowText, QColor(0, 128, 0));
  FTitle->setPalette(green);

  // The Common Server's environment label (PROD, TEST, ...) stays in sight beside the node's name.
  FTitleBadge = new QLabel(top);
  FTitleBadge->setObjectName(QStringLiteral("TitleBadge"));
  FTitleBadge->hide();

  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(2, 2, 2, 2);
  row->addWidget(FTopToolBar);
  row->addWidget(FTitle, 1);
  row->addWidget(FTitleBadge);
  return top;
}

QWidget* TStructForm::BuildSettingsTab() {
  FSettingsTab = new QWidget(this);
  FSettingsTab->setObjectName(QStringLiteral("tsSettings"));

  FNavigator = new TRecordNavigator(this);
  FSettingsToolBar = new QToolBar(FSettingsTab);
  FSettingsToolBar->setObjectName(QStringLiteral("ToolBar1"));
  FSettingsToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  FSettingsToolBar->addActions(FNavigator->Actions());
  // The row keys work wherever the focus is on this tab, the grid included.
  FSettingsTab->addActions(FNavigator->Actions());
  FSettingsToolBar->addSeparator();
  FCheckMappingAction = FSettingsToolBar->addAction(QStringLiteral("Check Mapping"));
  FPureMappingAction = FSettingsToolBar->addAction(QStringLiteral(" Extract pure mapping..."));
  // A tool button shows the icon text, which drops a trailing ellipsis unless it is set explicitly.
  FPureMappingAction->setIconText(FPureMappingAction->text());
  FPureMappingAction->setToolTip(
      QStringLiteral("Write the mapping and connection tables to a new settings file"));
  connect(FPureMappingAction, &QAction::triggered, this, &TStructForm::PureMappingClick);
  connect(FNavigator, &TRecordNavigator::Failed, this,
          [this](const QString& text) { ShowStatus(text, true); });

  FPages = new QTabWidget(FSettingsTab);
  FPages->setObjectName(QStringLiteral("cxINFO_PC"));
  FPages->setDocumentMode(true);
  FPages->setUsesScrollButtons(true);
  connect(FPages, &QTabWidget::currentChanged, this, &TStructForm::PageChanged);

  FPopup = new QMenu(this);
  FPopup->setObjectName(QStringLiteral("PopupMenu1"));
  FLoadFromFileEntry = FPopup->addAction(QStringLiteral("Load settings from file..."));
  connect(FLoadFromFileEntry, &QAction::triggered, this, &TStructForm::LoadFromFileClick);
  FPopup->addSeparator();
  FMasterEntry = FPopup->addAction(QStringLiteral("Edit master server connection"));
  FSlavesEntry = FPopup->addAction(QStringLiteral("Edit slave servers settings"));
  FSQLEntry = FPopup->addAction(QStringLiteral("Edit MS SQL connections"));
  FPopup->setToolTipsVisible(true);
  // The popup opens both from the tab strip here and from each page's viewport, connected in
  // AddPage.
  FPages->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FPages, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FPopup->popup(FPages->mapToGlobal(at)); });

  auto* info = new QWidget(FSettingsTab);
  info->setObjectName(QStringLiteral("InfoPanel"));
  FLoadFromFileButton = new QPushButton(QStringLiteral("Load settings from file..."), info);
  FLoadFromServerButton = new QPushButton(QStringLiteral("Load settings from server"), info);
  FSaveButton = new QPushButton(QStringLiteral("Save settings on server"), info);
  FExportButton = new QPushButton(QStringLiteral("Export mapping..."), info);
  auto* buttons = new QHBoxLayout(info);
  buttons->setContentsMargins(0, 2, 0, 2);
  for (QPushButton* b : {FLoadFromFileButton, FLoadFromServerButton, FSaveButton, FExportButton}) {
    // Enter in a grid must never send anything to a node.
    b->setAutoDefault(false);
    b->setDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  connect(FLoadFromFileButton, &QPushButton::clicked, this, &TStructForm::LoadFromFileClick);
  connect(FLoadFromServerButton, &QPushButton::clicked, this, &TStructForm::LoadFromServerClick);
  connect(FSaveButton, &QPushButton::clicked, this, &TStructForm::SaveOnServerClick);
  connect(FExportButton, &QPushButton::clicked, this, &TStructForm::ExportMappingClick);

  auto* layout = new QVBoxLayout(FSettingsTab);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(FSettingsToolBar);
  layout->addWidget(FPages, 1);
  layout->addWidget(info);
  return FSettingsTab;
}

void TStructForm::SetTitle(const QString& text) {
  FTitle->setText(text);
}

QString TStructForm::Title() const {
  return FTitle->text();
}

// Changing the server re-reads its label, so both badges follow the new URL.
void TStructForm::SetCommonServerURL(const QString& url) {
  FURL->setText(url);
  RefreshServerLabel();
}

void TStructForm::RefreshServerLabel() {
  // Without a client the label is empty, which hides both badges.
  FServerLabel = FClient != nullptr ? ServerLabelOf(*FClient, CommonServerURL()) : TServerLabel{};
  StyleLabelBadge(FTitleBadge, FServerLabel);
  StyleLabelBadge(FStatusBadge, FServerLabel);
}

QString TStructForm::CommonServerURL() const {
  return FURL->text();
}

void TStructForm::SetColors(const QColor& master, const QColor& slave) {
  FMasterColor = master;
  FSlaveColor = slave;
  // Stored colours apply to pages added later; existing pages' models are recoloured here.
  for (int i = 0; i < FPages->count(); ++i) Page(i)->Model()->SetColors(master, slave);
}

QString TStructForm::StatusText() const {
  return FMessage->text();
}

TTablePage* TStructForm::Page(int index) const {
  return qobject_cast<TTablePage*>(FPages->widget(index));
}

QWidget* TStructForm::WaitPanel() const {
  return FRunner->Panel();
}

// The text is repeated as the tooltip because the label's ignored size policy may cut it.
void TStructForm::ShowStatus(const QString& text, bool error) {
  FStatusError = error;
  FMessage->setText(text);
  FMessage->setToolTip(text);
  QPalette colours = FStatus->palette();
  // Only errors turn red; any other call restores the status bar's own colour, so a later plain
  // message clears an earlier error's red.
  if (error) colours.setColor(QPalette::WindowText, QColor(200, 0, 0));
  FMessage->setPalette(colours);
}

void TStructForm::SetActionsEnabled(bool enabled) {
  FTopToolBar->setEnabled(enabled);
  FWork->setEnabled(enabled);
  FNavigator->SetEnabled(enabled);
  // Once a file has been loaded in this window the context menu's load-from-file entry stays
  // disabled, even when everything else is re-enabled.
  FLoadFromFileEntry->setEnabled(enabled && !FFileEntryUsed);
  // Focus returns to the current page only while the window is active, so a job ending in the
  // background does not pull focus.
  if (enabled && isActiveWindow()) {
    if (TTablePage* page = Page(FPages->currentIndex())) page->setFocus();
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

// The callback holds the runner, not the window, and turns each step's count and text into the
// runner's caption.
std::function<void(int, const std::string&)> TStructForm::Progress() const {
  TJobRunner* runner = FRunner;
  return [runner](int count, const std::string& text) { runner->SetStep(Caption(count, text)); };
}

// Jobs receive this by value; the node is filled in only when ServiceData is set, and the runner's
// cancel flag lets a running job be cancelled.
TNodeLink TStructForm::MakeLink() const {
  TNodeLink link;
  link.Client = FClient;
  link.URL = CommonServerURL().toStdString();
  if (ServiceData) link.Node = *ServiceData;
  link.Cancel = FRunner->CancelFlag();
  return link;
}

// Refuses while a job runs or when there is no client, writing the reason to the status bar as an
// error.
bool TStructForm::CanExchange() {
  if (FRunner->Busy()) {
    ShowStatus(kBusy, true);
    return false;
  }
  if (FClient == nullptr) {
    ShowStatus(QStringLiteral("This window has no Common Server client: nothing can be sent"), true);
    return false;
  }
  return true;
}

void TStructForm::ChooseFileWithDialog(TFileRole role, std::function<void(const QString&)> chosen) {
  // Saving a pure mapping gets a save dialog proposing pure_map.vyl; the table-folder role picks a
  // directory; every other role opens an existing VYL file.
  const bool save = role == TFileRole::frSavePureMapping;
  const QString caption = save                               ? QStringLiteral("Extract pure mapping")
                          : role == TFileRole::frCompareFile ? QStringLiteral("Compare with a settings file")
                          : role == TFileRole::frTableFolder ? QStringLiteral("Compare with a table folder")
                                                             : QStringLiteral("Load settings from file");
  auto* dialog = new QFileDialog(this, caption);
  if (role == TFileRole::frTableFolder) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else if (save) {
    dialog->setNameFilter(kVylFilter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("vyl"));
    dialog->selectFile(QStringLiteral("pure_map.vyl"));
  } else {
    dialog->setNameFilter(kVylFilter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QFileDialog::fileSelected, this, [chosen = std::move(chosen)](const QString& path) {
    // An empty path is never passed on, so callers only see real choices.
    if (!path.isEmpty()) chosen(path);
  });
  dialog->open();
}

// Without unsent edits then runs at once. Otherwise only Yes runs it; No or closing the box drops
// the action. FQuestion remembers the box so closeEvent does not open a second question.
void TStructForm::ConfirmDiscard(const QString& action, std::function<void()> then) {
  if (!HasUnsentEdits()) {
    then();
    return;
  }
  auto* box = new QMessageBox(
      QMessageBox::Question, windowTitle(),
      QStringLiteral("The tables hold changes that were neither saved on the node nor exported.\n"
                     "Discard them and %1?")
          .arg(action),
      QMessageBox::Yes | QMessageBox::No, this);
  box->setObjectName(QStringLiteral("DiscardQuestion"));
  // Keeping the edits is the safe answer for a stray Enter.
  box->setDefaultButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  FQuestion = box;
  connect(box, &QMessageBox::finished, this, [then = std::move(then)](int answer) {
    if (answer == QMessageBox::Yes) then();
  });
  box->open();
}

void TStructForm::LoadFromServerClick() {
  if (!CanExchange()) return;
  ConfirmDiscard(QStringLiteral("load the settings from the server"), [this] { StartLoad(false, {}); });
}

// Only the busy check applies here: loading from a file needs no Common Server client.
void TStructForm::LoadFromFileClick() {
  if (FRunner->Busy()) {
    ShowStatus(kBusy, true);
    return;
  }
  // The order is file choice, then the discard question, then the load, so a cancelled question
  // leaves the tables untouched.
  ChooseFile(TFileRole::frOpenSettings, [this](const QString& path) {
    ConfirmDiscard(QStringLiteral("load the settings file"), [this, path] { StartLoad(true, path); });
  });
}

// The busy check is repeated because the dialogs before this are asynchronous and a job may have
// started meanwhile.
void TStructForm::StartLoad(bool fromFile, const QString& path) {
  if (FRunner->Busy()) {
    ShowStatus(kBusy, true);
    return;
  }
  // CanExchange is called only for its status message; with no client it always refuses.
  if (!fromFile && FClient == nullptr) {
    CanExchange();
    return;
  }
  // The old pages go before the job starts, so a failed or cancelled load leaves the window empty.
  ClearPages();
  ShowStatus({}, false);
  const TNodeLink link = MakeLink();
  // Only the node load uses parallel reads; a file load without a client falls back to 1.
  const int parallel = FClient != nullptr ? FClient->ParallelReads() : 1;
  const std::string file = path.toStdString();
  const auto progress = Progress();
  FRunner->RunTyped<TLoadReport>(
      Caption(0, "please wait"), this,
      [fromFile, file, link, parallel, progress]() -> TLoadReport {
        if (fromFile) {
          const std::lock_guard<std::mutex> lock(FileLoadMutex());
          return LoadFromFile(file, progress, link.Cancel);
        }
        return LoadFromNode(link, parallel, progress);
      },
      [this, fromFile](TJobResult<TLoadReport>& result) {
        // The file entry is disabled even when this load failed, because the flag is set before
        // the result is checked.
        if (fromFile) {
          FFileEntryUsed = true;
          FLoadFromFileEntry->setEnabled(false);
        }
        // When the window is closing after this job, results are dropped instead of building
        // pages.
        if (FCloseAfterJob) return;
        if (!result.Ok()) {
          ShowStatus(QStringLiteral("Loading failed: %1").arg(QString::fromStdString(result.ErrorText())),
                     true);
          return;
        }
        TLoadReport& report = result.Get();
        // Each loaded table moves into FTables via AddPage, and its page is appended in the
        // report's order.
        for (TLoadedTable& loaded : report.Tables) AddPage(loaded.Name, std::move(loaded.Table));
        // What the node held at this load tells a colleague's later changes apart in a write's preview.
        if (fromFile)
          FLoaded.reset();
        else
          KeepLoaded();
        FWork->setCurrentWidget(FSettingsTab);
        if (FPages->count() > 0) FPages->setCurrentIndex(FPages->count() - 1);
        // The status is red when the load was cancelled or any table failed or was damaged.
        ShowStatus(QString::fromStdString(report.Summary()),
                   report.Cancelled || !report.Failed.empty() || !report.Damaged.empty());
      });
}

// The navigator is unbound first so it does not hold a page that is about to be deleted. Pages are
// removed from the last to the first, and the tables are cleared only after every page is gone.
void TStructForm::ClearPages() {
  FNavigator->Bind(nullptr);
  while (FPages->count() > 0) {
    QWidget* page = FPages->widget(FPages->count() - 1);
    FPages->removeTab(FPages->count() - 1);
    delete page;
  }
  FTables.Clear();
}

void TStructForm::AddPage(const std::string& name, std::unique_ptr<TMemDataWithXML> table) {
  // FTables owns the table; the page and its model only refer to it.
  TMemDataWithXML& added = FTables.Add(name, std::move(table));
  auto* page = new TTablePage(added, FMasterColor, FSlaveColor);
  page->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(page, &QWidget::customContextMenuRequested, this,
          [this, page](const QPoint& at) { FPopup->popup(page->viewport()->mapToGlobal(at)); });
  connect(page->Model(), &TMemTableModel::EditRejected, this,
          [this](const QString& text) { ShowStatus(text, true); });
  connect(page, &TTablePage::Failed, this, [this](const QString& text) { ShowStatus(text, true); });
  FPages->addTab(page, QString::fromStdString(name));
}

void TStructForm::PageChanged(int index) {
  FNavigator->Bind(Page(index));
}

bool TStructForm::HasUnsentEdits() const {
  return FTables.HasEdits();
}

void TStructForm::ForgetSent(const std::vector<std::string>& names) {
  FTables.MarkSent(names);
}

// An open cell editor is committed first. Then each table still in edit or insert state is posted
// if modified and cancelled otherwise, so a send sees only posted rows. Post may throw, so every
// caller wraps this in a try block.
void TStructForm::SettleEdits() {
  for (int i = 0; i < FPages->count(); ++i) {
    TTablePage* page = Page(i);
    page->CommitEditor();
    TMemDataWithXML& table = page->Table();
    if (table.State() != TDataSetState::dsEdit && table.State() != TDataSetState::dsInsert) continue;
    if (table.Modified())
      table.Post();
    else
      table.Cancel();
  }
}

// Settles edits, then runs send on the job with the link, the tables and the progress callback.
// Failure is shown as "failure: error", and success goes to done.
void TStructForm::RunSendJob(const QString& failure, TSendFn send,
                             std::function<void(const TSaveReport&)> done) {
  try {
    SettleEdits();
  } catch (const std::exception& e) {
    ShowStatus(QStringLiteral("Nothing was sent: %1").arg(QString::fromStdString(e.what())), true);
    return;
  }
  const TNodeLink link = MakeLink();
  const auto progress = Progress();
  // The job only reads the tables, and the window lets nobody change them while it runs.
  const TNodeTables* tables = &FTables;
  FRunner->RunTyped<TSaveReport>(
      Caption(FTables.Count(), "please wait"), this,
      [link, tables, progress, send = std::move(send)]() { return send(link, *tables, progress); },
      [this, failure, done = std::move(done)](TJobResult<TSaveReport>& result) {
        if (!result.Ok()) {
          ShowStatus(QStringLiteral("%1: %2").arg(failure, QString::fromStdString(result.ErrorText())), true);
          return;
        }
        done(result.Get());
      });
}

void TStructForm::SaveOnServerClick() {
  SaveTables({});
}

void TStructForm::SaveTables(std::function<void()> afterFullSave, const std::string& snapshotAction) {
  // Refuses before anything else when busy, when there is no client, or when no table is loaded.
  if (!CanExchange()) return;
  if (FTables.Count() == 0) {
    ShowStatus(QStringLiteral("Nothing to save: no table is loaded"), true);
    return;
  }
  try {
    SettleEdits();
  } catch (const std::exception& e) {
    ShowStatus(QStringLiteral("Nothing was sent: %1").arg(QString::fromStdString(e.what())), true);
    return;
  }
  // The preview reads the window's own tables: nobody can change them while its dialog is open.
  std::shared_ptr<TNodeTables> outgoing(&FTables, [](TNodeTables*) {});
  // A one-entry list naming this window's node; without ServiceData it holds an empty name and
  // fresh service data.
  TNodeList self;
  self.emplace_back(ServiceData ? ServiceData->FSName : std::string(),
                    ServiceData ? ServiceData : std::make_shared<TQEL_ServiceData>());
  GuardWrite(QStringLiteral("Save settings on server"), snapshotAction, self, outgoing,
             [this, afterFullSave = std::move(afterFullSave)](const QString& note) {
               RunSendJob(
                   QStringLiteral("Saving failed"),
                   [](const TNodeLink& link, const TNodeTables& tables, const TProgressFn& progress) {
                     // PrepareSave runs inside the job, on the tables as settled above.
                     return SaveOnServer(link, PrepareSave(tables), progress);
                   },
                   [this, note, afterFullSave](const TSaveReport& report) {
                     std::vector<std::string> saved;
                     for (const TTableOutcome& outcome : report.Outcomes) {
                       if (outcome.Ok) saved.push_back(outcome.Table);
                     }
                     // An empty list would mean every table: only what the node took is forgotten.
                     if (!saved.empty()) ForgetSent(saved);
                     // Only a complete save refreshes the snapshot and runs afterFullSave.
                     const bool failed = SaveFailed(report);
                     // After a full save the node holds this window's tables.
                     if (!failed) KeepLoaded();
                     ShowStatus(QString::fromStdString(report.Summary("saved")) + note, failed);
                     if (!failed && afterFullSave) afterFullSave();
                   });
             });
}

void TStructForm::ExportMappingClick() {
  if (!CanExchange()) return;
  // Only one export dialog at a time: a second click brings the open one to the front.
  if (FExportDialog != nullptr) {
    FExportDialog->raise();
    return;
  }
  // The selection dialog shares this window's runner.
  auto* dialog = new TSelectGroupForm(FClient, *FRunner, nullptr, true, this);
  FExportDialog = dialog;
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    // The ticked nodes are read before the dialog is scheduled for deletion.
    const TNodeList targets = result == QDialog::Accepted ? dialog->GetSelectFSList() : TNodeList{};
    dialog->deleteLater();
    if (result != QDialog::Accepted) return;
    if (targets.empty()) {
      ShowStatus(QStringLiteral("No node ticked: nothing was exported"), false);
      return;
    }
    // This runs inside the answer of the dialog's own job; the export starts once that job has ended.
    QTimer::singleShot(0, this, [this, targets] {
      // Checked again because the window's state may have changed since the dialog opened.
      if (!CanExchange()) return;
      std::shared_ptr<TNodeTables> outgoing;
      // Written once: the preview shows these packets and the export sends them.
      std::shared_ptr<const std::vector<TTablePacket>> packets;
      try {
        SettleEdits();
        // The packets are prepared once; the preview's tables are rebuilt from them, so the
        // confirmation shows exactly what is sent.
        packets = std::make_shared<const std::vector<TTablePacket>>(PrepareExport(FTables));
        outgoing = TablesOfPackets(*packets);
      } catch (const std::exception& e) {
        ShowStatus(QStringLiteral("Nothing was exported: %1").arg(QString::fromStdString(e.what())), true);
        return;
      }
      GuardWrite(QStringLiteral("Export mapping"), "export", targets, outgoing,
                 [this, targets, packets](const QString& note) { SendExport(targets, packets, note); });
    });
  });
  dialog->PrepareList(CommonServerURL());
  dialog->open();
}

void TStructForm::SendExport(const TNodeList& targets,
                             std::shared_ptr<const std::vector<TTablePacket>> packets, const QString& note) {
  RunSendJob(
      QStringLiteral("Export failed"),
      [targets, packets](const TNodeLink& link, const TNodeTables&, const TProgressFn& progress) {
        return ExportMapping(link, targets, *packets, progress);
      },
      [this, note, nodes = targets.size()](const TSaveReport& report) {
        // No outcome at all means no mapping table was loaded.
        if (report.Outcomes.empty()) {
          ShowStatus(QStringLiteral("Nothing to export: no mapping table is loaded"), true);
          return;
        }
        // A mapping table counts as exported once every chosen node took it. INFO travels only as its
        // mapping version rows, so its other edits stay unsent.
        std::map<std::string, std::size_t> taken;
        for (const TTableOutcome& outcome : report.Outcomes) {
          if (outcome.Ok && outcome.Table != "INFO") ++taken[outcome.Table];
        }
        std::vector<std::string> exported;
        for (const auto& [table, count] : taken) {
          // With 3 nodes chosen, a table that 3 nodes took is forgotten as sent, while one that
          // only 2 took keeps its edits.
          if (count == nodes) exported.push_back(table);
        }
        if (!exported.empty()) ForgetSent(exported);
        ShowStatus(QString::fromStdString(report.Summary("exported")) + note, SaveFailed(report));
      });
}

// Busy is checked before the file dialog and again after a choice, since a job may start while the
// dialog is open.
void TStructForm::PureMappingClick() {
  if (FRunner->Busy()) {
    ShowStatus(kBusy, true);
    return;
  }
  ChooseFile(TFileRole::frSavePureMapping, [this](const QString& path) {
    if (FRunner->Busy()) {
      ShowStatus(kBusy, true);
      return;
    }
    try {
      SettleEdits();
    } catch (const std::exception& e) {
      ShowStatus(QStringLiteral("Pure mapping not written: %1").arg(QString::fromStdString(e.what())), true);
      return;
    }
    const auto progress = Progress();
    const std::string file = path.toStdString();
    const TNodeTables* tables = &FTables;
    FRunner->RunTyped<TPureMappingResult>(
        Caption(FTables.Count(), "please wait"), this,
        [tables, file, progress]() { return SavePureMapping(file, *tables, progress); },
        [this, path](TJobResult<TPureMappingResult>& result) {
          if (!result.Ok()) {
            ShowStatus(QStringLiteral("Pure mapping not written to %1: %2")
                           .arg(path, QString::fromStdString(result.ErrorText())),
                       true);
            return;
          }
          const TPureMappingResult& outcome = result.Get();
          // The job can finish while its result still reports that the file was not written.
          if (!outcome.Ok) {
            ShowStatus(QStringLiteral("Pure mapping not written to %1: %2")
                           .arg(path, QString::fromStdString(outcome.Error)),
                       true);
          } else if (outcome.Pages == 0) {
            ShowStatus(
                QStringLiteral("Pure mapping written to %1 with empty tables: no table is loaded").arg(path),
                true);
          } else {
            ShowStatus(QStringLiteral("Pure mapping written to %1").arg(path), false);
          }
        });
  });
}

void TStructForm::StartClick() {
  SendStartStop(true);
}

void TStructForm::StopClick() {
  SendStartStop(false);
}

void TStructForm::SendStartStop(bool start) {
  if (!CanExchange()) return;
  const QString what = start ? QStringLiteral("Start") : QStringLiteral("Stop");
  // The label is re-read before asking, so the question follows the server's current protection
  // setting.
  RefreshServerLabel();
  // The question names the node by the window title.
  ConfirmWrite(this, FServerLabel, what, {Title()}, [this, start](bool confirmed) {
    if (!confirmed) {
      // A refusal is reported in the normal colour, not as an error.
      ShowStatus(QStringLiteral("Not confirmed: nothing was sent"), false);
      return;
    }
    SendConfirmedStartStop(start);
  });
}

void TStructForm::SendConfirmedStartStop(bool start) {
  // Checked again because the confirmation answer arrives asynchronously.
  if (!CanExchange()) return;
  const TNodeLink link = MakeLink();
  const std::string name = FSrvName->text().toStdString();
  const QString what = start ? QStringLiteral("Start") : QStringLiteral("Stop");
  FRunner->RunTyped<TNodeCommandResult>(
      QStringLiteral("%1: please wait").arg(what), this,
      [link, name, start]() { return start ? StartNode(link, name) : StopNode(link, name); },
      [this, what, name](TJobResult<TNodeCommandResult>& result) {
        if (!result.Ok()) {
          const QString text = QString::fromStdString(result.ErrorText());
          ShowStatus(QStringLiteral("%1: %2").arg(what, text), true);
          // A failed job is shown both in the status bar and in an error box.
          ShowError(text);
          return;
        }
        const TNodeCommandResult& answer = result.Get();
        // No answer means the Common Server did not respond at all.
        if (!answer.Answered) {
          ShowStatus(QStringLiteral("%1: CS server not available").arg(what), true);
          return;
        }
        // The node's own message is shown, in red when its code is not 0.
        ShowStatus(QStringLiteral("%1: %2 answer: message - %3")
                       .arg(what, QString::fromStdString(name), QString::fromStdString(answer.Message)),
                   answer.Code != 0);
      });
}

// Blocks until the runner is idle, so after this no job is running.
void TStructForm::StopJobs() {
  FRunner->Cancel();
  FRunner->WaitForIdle();
}

void TStructForm::CloseWindow() {
  // Inside an MDI area the sub-window is closed, so its frame goes along with this widget.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void TStructForm::closeEvent(QCloseEvent* event) {
  // With unsent edits the close is refused and asked about once; Yes sets FCloseConfirmed and
  // closes again, which skips this branch.
  if (!FCloseConfirmed && HasUnsentEdits()) {
    event->ignore();
    if (FQuestion == nullptr || !FQuestion->isVisible()) {
      ConfirmDiscard(QStringLiteral("close the window"), [this] {
        FCloseConfirmed = true;
        CloseWindow();
      });
    }
    return;
  }
  // While a job runs, the close waits: the job is cancelled once, and BusyChanged closes the
  // window when the runner is idle. FCloseConfirmed keeps that second close from asking about
  // edits again.
  if (FRunner->Busy()) {
    event->ignore();
    FCloseConfirmed = true;
    if (!FCloseAfterJob) {
      FCloseAfterJob = true;
      FRunner->Cancel();
      ShowStatus(QStringLiteral("Cancelling the running action: the window closes when it has stopped"),
                 false);
    }
    return;
  }
  // Closed carries the title and is emitted only for a close that goes ahead.
  emit Closed(Title());
  event->accept();
}

}  // namespace qel
