#include "app/node/StructForm.h"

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
#include <exception>

#include "app/EditorPropertyForm.h"
#include "app/JobRunner.h"
#include "app/SelectGroupForm.h"
#include "app/node/ConnectionEditors.h"
#include "app/node/FormCheckMapping.h"
#include "app/node/GuardedWrite.h"
#include "app/node/InstallPage.h"
#include "app/node/InstallTab.h"
#include "app/node/MemTableModel.h"
#include "app/node/RecordNavigator.h"
#include "app/node/SafetyActions.h"
#include "app/node/TablePage.h"
#include "app/node/WritePreviewForm.h"
#include "logging/Log.h"

namespace qel {
namespace {

const QString kVylFilter = QStringLiteral("VYL DB FILES (*.VYL)");

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

QString Caption(int count, const std::string& text) {
  return Q(ProgressCaption(count, text));
}

}  // namespace

TStructForm::TStructForm(TQEL8Client* client, QWidget* parent)
    : QWidget(parent),
      FSession(client),
      FRunner(new TJobRunner(this, this)),
      FParts(MakeParts()),
      FMasterColor(DecodeIniColor(DefaultMasterColor)),
      FSlaveColor(DecodeIniColor(DefaultSlaveColor)) {
  setWindowTitle(QStringLiteral("Replication node"));
  setAttribute(Qt::WA_DeleteOnClose);
  ChooseFile = [this](TFileRole role, std::function<void(const QString&)> chosen) {
    ChooseFileWithDialog(role, std::move(chosen));
  };
  ConfirmWrite = ConfirmProtectedWrite;
  ShowError = [this](const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, window()->windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };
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
    FSafety->SetDialog(dialog);
    connect(dialog, &QDialog::finished, this,
            [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    dialog->open();
  };

  FWork = new QTabWidget(this);
  FWork->setObjectName(QStringLiteral("pcWork"));
  FWork->addTab(BuildSettingsTab(), QStringLiteral("Settings"));
  FInstall = new TInstallTab(
      FParts, FWork, FSettingsTab,
      [this](std::function<void()> afterFullSave) { SaveTables(std::move(afterFullSave), "install"); },
      [this] { SendStartStop(true); }, this);
  FSrvName = FInstall->Page()->ServerNameField();
  FSelfGuid = FInstall->Page()->SelfGuidField();
  FWork->addTab(FInstall->Page(), QStringLiteral("Install"));
  FWork->setCurrentWidget(FSettingsTab);
  new TConnectionEditors(FParts, FPages, FPopup->addAction(QStringLiteral("Edit master server connection")),
                         FPopup->addAction(QStringLiteral("Edit slave servers settings")),
                         FPopup->addAction(QStringLiteral("Edit MS SQL connections")), this);
  FSafety = new TSafetyActions(
      FParts, FSettingsToolBar, FPopup,
      [this](TSafetyActions::TFileKind kind, std::function<void(const QString&)> chosen) {
        ChooseFile(kind == TSafetyActions::TFileKind::fkSettingsFile ? TFileRole::frCompareFile
                                                                     : TFileRole::frTableFolder,
                   std::move(chosen));
      },
      [this](const QString& folder) {
        ConfirmDiscard(QStringLiteral("load the snapshot"),
                       [this, folder] { StartLoad(TLoadSource::lsFolder, folder); });
      },
      [this] { return Title(); }, this);

  FStatus = new QStatusBar(this);
  FStatus->setObjectName(QStringLiteral("sbCommonServer"));
  FStatus->setSizeGripEnabled(false);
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
  connect(FRunner, &TJobRunner::BusyChanged, this, [this](bool) {
    // Read the runner itself: a job started from another job's answer overlaps this signal.
    const bool busy = FRunner->Busy();
    SetActionsEnabled(!busy);
    if (busy) {
      CentreWaitPanel();
      FRunner->Panel()->raise();
    } else if (FCloseAfterJob) {
      QTimer::singleShot(0, this, &TStructForm::CloseWindow);
    }
  });
  resize(900, 600);
}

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
  FCheckMappingAction->setObjectName(QStringLiteral("btnCheckMApping"));
  FCheckMappingAction->setToolTip(
      QStringLiteral("Check the loaded tables for the gaps that keep the node from replicating"));
  connect(FCheckMappingAction, &QAction::triggered, this, &TStructForm::CheckMappingClick);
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
  FPopup->setToolTipsVisible(true);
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
  Session();
  FSafety->CompareWith(static_cast<TSafetyActions::TSource>(source));
}

TNodeWindowParts TStructForm::MakeParts() {
  TNodeWindowParts parts;
  parts.Session = [this]() -> TNodeSession& { return Session(); };
  parts.Runner = FRunner;
  parts.Window = this;
  parts.ShowStatus = [this](const QString& text, bool error) { ShowStatus(text, error); };
  parts.ShowError = [this](const QString& text) { ShowError(text); };
  parts.SettleEdits = [this] { return Settle(); };
  parts.CanExchange = [this] { return CanExchange(); };
  parts.Closing = [this] { return FCloseAfterJob; };
  return parts;
}

void TStructForm::SetTitle(const QString& text) {
  FTitle->setText(text);
}

QString TStructForm::Title() const {
  return FTitle->text();
}

void TStructForm::SetCommonServerURL(const QString& url) {
  FURL->setText(url);
  RefreshServerLabel();
}

void TStructForm::RefreshServerLabel() {
  FServerLabel =
      FSession.Client() != nullptr ? ServerLabelOf(*FSession.Client(), CommonServerURL()) : TServerLabel{};
  StyleLabelBadge(FTitleBadge, FServerLabel);
  StyleLabelBadge(FStatusBadge, FServerLabel);
}

QString TStructForm::CommonServerURL() const {
  return FURL->text();
}

void TStructForm::SetColors(const QColor& master, const QColor& slave) {
  FMasterColor = master;
  FSlaveColor = slave;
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

void TStructForm::ShowStatus(const QString& text, bool error) {
  FStatusError = error;
  FMessage->setText(text);
  FMessage->setToolTip(text);
  QPalette colours = FStatus->palette();
  if (error) colours.setColor(QPalette::WindowText, QColor(200, 0, 0));
  FMessage->setPalette(colours);
}

void TStructForm::SetActionsEnabled(bool enabled) {
  FTopToolBar->setEnabled(enabled);
  FWork->setEnabled(enabled);
  FNavigator->SetEnabled(enabled);
  FLoadFromFileEntry->setEnabled(enabled && !FFileEntryUsed);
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

std::function<void(int, const std::string&)> TStructForm::Progress() const {
  TJobRunner* runner = FRunner;
  return [runner](int count, const std::string& text) { runner->SetStep(Caption(count, text)); };
}

bool TStructForm::CanExchange() {
  if (FParts.Busy()) return false;
  if (FSession.Client() == nullptr) {
    ShowStatus(QStringLiteral("This window has no Common Server client: nothing can be sent"), true);
    return false;
  }
  return true;
}

void TStructForm::ChooseFileWithDialog(TFileRole role, std::function<void(const QString&)> chosen) {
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
    if (!path.isEmpty()) chosen(path);
  });
  dialog->open();
}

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
  ConfirmDiscard(QStringLiteral("load the settings from the server"),
                 [this] { StartLoad(TLoadSource::lsNode, {}); });
}

void TStructForm::LoadFromFileClick() {
  if (FParts.Busy()) return;
  ChooseFile(TFileRole::frOpenSettings, [this](const QString& path) {
    ConfirmDiscard(QStringLiteral("load the settings file"),
                   [this, path] { StartLoad(TLoadSource::lsFile, path); });
  });
}

void TStructForm::StartLoad(TLoadSource source, const QString& path) {
  if (FParts.Busy()) return;
  if (source == TLoadSource::lsNode && FSession.Client() == nullptr) {
    CanExchange();
    return;
  }
  ClearPages();
  ShowStatus({}, false);
  const TNodeLink link = Session().Link(FRunner->CancelFlag());
  const int parallel = FSession.ParallelReads();
  const std::string file = path.toStdString();
  const auto progress = Progress();
  const QString caption = source == TLoadSource::lsFolder ? QStringLiteral("Loading the snapshot ...")
                                                          : Caption(0, "please wait");
  FRunner->RunTyped<TLoadReport>(
      caption, this,
      [source, file, link, parallel, progress] {
        return TNodeSession::Fetch(source, link, parallel, file, progress);
      },
      [this, source, path](TJobResult<TLoadReport>& result) {
        if (source == TLoadSource::lsFile) {
          FFileEntryUsed = true;
          FLoadFromFileEntry->setEnabled(false);
        }
        if (FCloseAfterJob) return;
        if (!result.Ok()) {
          ShowStatus(QStringLiteral("Loading failed: %1").arg(Q(result.ErrorText())), true);
          return;
        }
        TLoadReport& report = result.Get();
        for (TMemDataWithXML* table : FSession.Adopt(report, source)) AddPage(*table);
        FWork->setCurrentWidget(FSettingsTab);
        const bool bad = report.Cancelled || !report.Failed.empty() || !report.Damaged.empty();
        if (source == TLoadSource::lsFolder) {
          if (FPages->count() > 0) FPages->setCurrentIndex(0);
          ShowStatus(
              QStringLiteral("%1 from snapshot %2%3")
                  .arg(Q(report.Summary()), path,
                       bad ? QString() : QStringLiteral("; \"Save settings on server\" sends it back")),
              bad);
          return;
        }
        if (FPages->count() > 0) FPages->setCurrentIndex(FPages->count() - 1);
        ShowStatus(Q(report.Summary()), bad);
      });
}

void TStructForm::ClearPages() {
  FNavigator->Bind(nullptr);
  while (FPages->count() > 0) {
    QWidget* page = FPages->widget(FPages->count() - 1);
    FPages->removeTab(FPages->count() - 1);
    delete page;
  }
  FSession.Clear();
}

void TStructForm::AddPage(TMemDataWithXML& table) {
  auto* page = new TTablePage(table, FMasterColor, FSlaveColor);
  page->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(page, &QWidget::customContextMenuRequested, this,
          [this, page](const QPoint& at) { FPopup->popup(page->viewport()->mapToGlobal(at)); });
  connect(page->Model(), &TMemTableModel::EditRejected, this,
          [this](const QString& text) { ShowStatus(text, true); });
  connect(page, &TTablePage::Failed, this, [this](const QString& text) { ShowStatus(text, true); });
  FPages->addTab(page, Q(table.Name));
}

void TStructForm::PageChanged(int index) {
  FNavigator->Bind(Page(index));
}

QString TStructForm::Settle() {
  try {
    for (int i = 0; i < FPages->count(); ++i) Page(i)->CommitEditor();
    FSession.SettleEdits();
    return {};
  } catch (const std::exception& e) {
    return Q(e.what());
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
  if (FSession.Tables().Count() == 0) {
    ShowStatus(QStringLiteral("Nothing to save: no table is loaded"), true);
    return;
  }
  if (!SettleEdits(QStringLiteral("Nothing was sent"))) return;
  std::shared_ptr<TWriteGuard> guard;
  try {
    guard = Session().PlanSave(snapshotAction);
  } catch (const std::exception& e) {
    ShowStatus(QStringLiteral("Nothing was sent: %1").arg(Q(e.what())), true);
    return;
  }
  FWrite->Run(std::move(guard), std::move(afterFullSave));
}

void TStructForm::ExportMappingClick() {
  if (!CanExchange()) return;
  if (FExportDialog != nullptr) {
    FExportDialog->raise();
    return;
  }
  auto* dialog = new TSelectGroupForm(FSession.Client(), *FRunner, nullptr, true, this);
  FExportDialog = dialog;
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    const TNodeList targets = result == QDialog::Accepted ? dialog->GetSelectFSList() : TNodeList{};
    dialog->deleteLater();
    if (result != QDialog::Accepted) return;
    if (targets.empty()) {
      ShowStatus(QStringLiteral("No node ticked: nothing was exported"), false);
      return;
    }
    // This runs inside the answer of the dialog's own job; the export starts once that job has ended.
    QTimer::singleShot(0, this, [this, targets] {
      if (!CanExchange()) return;
      std::shared_ptr<TWriteGuard> guard;
      try {
        if (!SettleEdits(QStringLiteral("Nothing was exported"))) return;
        guard = Session().PlanExport(targets);
      } catch (const std::exception& e) {
        ShowStatus(QStringLiteral("Nothing was exported: %1").arg(Q(e.what())), true);
        return;
      }
      FWrite->Run(std::move(guard), {});
    });
  });
  dialog->PrepareList(CommonServerURL());
  dialog->open();
}

void TStructForm::PureMappingClick() {
  if (FParts.Busy()) return;
  ChooseFile(TFileRole::frSavePureMapping, [this](const QString& path) {
    if (FParts.Busy()) return;
    if (!SettleEdits(QStringLiteral("Pure mapping not written"))) return;
    const auto progress = Progress();
    const std::string file = path.toStdString();
    const TNodeTables* tables = &FSession.Tables();
    FRunner->RunTyped<TPureMappingResult>(
        Caption(tables->Count(), "please wait"), this,
        [tables, file, progress]() { return SavePureMapping(file, *tables, progress); },
        [this, path](TJobResult<TPureMappingResult>& result) {
          const TPureMappingResult outcome =
              result.Ok() ? result.Get() : TPureMappingResult{false, result.ErrorText(), 0};
          if (!outcome.Ok) {
            ShowStatus(QStringLiteral("Pure mapping not written to %1: %2").arg(path, Q(outcome.Error)),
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

void TStructForm::CheckMappingClick() {
  // A running save or export reads these tables on its worker.
  if (FParts.Busy()) return;
  // The check reads what the grids show, a row being typed into included.
  if (!SettleEdits(QStringLiteral("Mapping not checked"))) return;
  TMappingReport report;
  try {
    report = FSession.CheckMapping();
  } catch (const std::exception& e) {
    // INFO that cannot be read ends the check: its error is shown in place of the report.
    ShowStatus(QStringLiteral("Mapping not checked: %1").arg(Q(e.what())), true);
    ShowError(Q(e.what()));
    return;
  }
  ShowStatus(report.HasError ? QStringLiteral("Mapping checked: the report holds errors")
                             : QStringLiteral("Mapping checked"),
             report.HasError);
  auto* form = new TFormCheckMapping(this);
  form->SetReport(report.Text);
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
  const QString what = start ? QStringLiteral("Start") : QStringLiteral("Stop");
  RefreshServerLabel();
  ConfirmWrite(this, FServerLabel, what, {Title()}, [this, start](bool confirmed) {
    if (!confirmed) {
      ShowStatus(QStringLiteral("Not confirmed: nothing was sent"), false);
      return;
    }
    SendConfirmedStartStop(start);
  });
}

void TStructForm::SendConfirmedStartStop(bool start) {
  if (!CanExchange()) return;
  const TNodeLink link = Session().Link(FRunner->CancelFlag());
  const std::string name = FSrvName->text().toStdString();
  const QString what = start ? QStringLiteral("Start") : QStringLiteral("Stop");
  FRunner->RunTyped<TNodeCommandResult>(
      QStringLiteral("%1: please wait").arg(what), this,
      [link, name, start]() { return TNodeSession::StartStop(link, start, name); },
      [this, what, name](TJobResult<TNodeCommandResult>& result) {
        if (!result.Ok()) {
          const QString text = Q(result.ErrorText());
          ShowStatus(QStringLiteral("%1: %2").arg(what, text), true);
          ShowError(text);
          return;
        }
        const TNodeCommandResult& answer = result.Get();
        if (!answer.Answered) {
          ShowStatus(QStringLiteral("%1: CS server not available").arg(what), true);
          return;
        }
        ShowStatus(QStringLiteral("%1: %2 answer: message - %3").arg(what, Q(name), Q(answer.Message)),
                   answer.Code != 0);
      });
}

void TStructForm::StopJobs() {
  FRunner->Cancel();
  FRunner->WaitForIdle();
}

void TStructForm::CloseWindow() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void TStructForm::closeEvent(QCloseEvent* event) {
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
  emit Closed(Title());
  event->accept();
}

}  // namespace qel
