/*
 * Runs a fleet check in the background and shows it as a node table, a list of findings across
 * nodes, a progress bar and status lines. Start hands listing and checking to a TJobRunner worker,
 * which posts Listed once the node lists are fetched and NodeChecked for each node back to the UI
 * thread; the runner's completion then calls Done. Each post carries a run id, so posts from an
 * earlier run are dropped. TFleetNodeModel keeps one row per node with its TFleetRowState, and
 * TFleetSortModel sorts it for the grid, so grid indexes must be mapped back to model rows.
 * FReport mirrors the nodes as the window has them: Done falls back to it on failure and Save as
 * CSV writes it.
 */
#include "app/FleetCheckForm.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <utility>

#include "app/Icons.h"
#include "app/JobRunner.h"
#include "app/Language.h"
#include "app/node/DiffModel.h"
#include "editor/NodeExchange.h"
#include "fileio/FileReplacement.h"
#include "logging/Log.h"
#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"

namespace qel {
namespace {

// Texts from peers (a SOAP fault, a node's report line) can be long and multi-line: cells and labels keep
// one readable line, tooltips the rest up to a bound.
constexpr qsizetype kMaxLabelChars = 400;
// Node tooltips list at most this many findings; the rest become one "more" line.
constexpr int kMaxTipLines = 25;

// A finding across nodes in the interface's language; one made without its words shows its English.
std::string ShownFinding(const TFleetFinding& finding) {
  // An empty translated form falls back to the raw Text.
  return finding.Shown.Empty() ? finding.Text : finding.Shown.Shown();
}

QString OneLine(const std::string& text, qsizetype limit = -1) {
  QString out = QString::fromStdString(text);
  // CRLF is replaced before the lone characters, so a Windows line end becomes one space, not two.
  out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  out.replace(QLatin1Char('\r'), QLatin1Char(' '));
  // A limit of zero or less keeps the whole text; otherwise limit - 1 characters plus an ellipsis
  // remain, so with 400 the result is exactly 400 characters.
  if (limit > 0 && out.size() > limit) out = out.left(limit - 1) + QChar(0x2026);
  return out;
}

// A server's URL as the window shows it: a password in it masked, as every other output does.
QString ShownServer(const std::string& url) {
  return QString::fromStdString(MaskUrlCredentials(url));
}

// one and many are whole translated phrases with %1 for the count, so a language with other plural rules can
// word "many" to fit every count.
QString Plural(int count, const QString& one, const QString& many) {
  // Example: count 1 with "%1 node" gives "1 node"; counts 0 and 3 take the other form, "0 nodes"
  // and "3 nodes".
  return (count == 1 ? one : many).arg(count);
}

QColor LevelColour(TFleetLevel level) {
  switch (level) {
    case TFleetLevel::Good:
      return QColor(40, 160, 60);
    case TFleetLevel::Warning:
      return QColor(230, 160, 0);
    case TFleetLevel::Error:
      break;
  }
  // Error, and any value outside the three named levels, comes out red.
  return QColor(210, 40, 40);
}

// Filled for an outcome, a half-filled ring while a node is checked, a neutral ring while it waits and a
// neutral dot when it was left out.
QIcon LevelIcon(TFleetLevel level) {
  return icons::StatusDot(LevelColour(level), true);
}

// Errors first when sorted ascending, then warnings, good, in flight, waiting, left out.
int Severity(const TFleetNode& node, TFleetRowState state) {
  // Row state ranks first; only a finished row is ranked by its outcome level.
  switch (state) {
    case TFleetRowState::Waiting:
      return 4;
    case TFleetRowState::Checking:
      return 3;
    case TFleetRowState::NotChecked:
      return 5;
    case TFleetRowState::Done:
      break;
  }
  // A finished row whose node was not checked ranks with left-out rows.
  if (!node.Checked) return 5;
  switch (node.Level()) {
    case TFleetLevel::Error:
      return 0;
    case TFleetLevel::Warning:
      return 1;
    case TFleetLevel::Good:
      break;
  }
  return 2;
}

bool Outcome(const TFleetNode& node, TFleetRowState state) {
  // True only for a finished row that was actually checked; problem, count and finding tooltips
  // stay blank otherwise.
  return state == TFleetRowState::Done && node.Checked;
}

// Versions sort as versions ("8.10" after "8.9"); every other column by the model's sort value.
class TFleetSortModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    // Compared as text, "8.10" would come before "8.9", so this column bypasses the sort role and
    // compares the display strings with CompareVersions.
    if (left.column() == TFleetNodeModel::fcVersion) {
      return CompareVersions(left.data(Qt::DisplayRole).toString().toStdString(),
                             right.data(Qt::DisplayRole).toString().toStdString()) < 0;
    }
    return QSortFilterProxyModel::lessThan(left, right);
  }
};

}  // namespace

int FleetParallelSetting(const std::string& iniPath) {
  // With no INI path the default is used without opening any file.
  if (iniPath.empty()) return DefaultFleetParallel;
  const TIniFile ini(iniPath);
  // The stored value is clamped to 1..MaxFleetParallel: 0 or a negative value becomes 1, and a
  // value that is too large becomes the maximum.
  return std::clamp(ini.ReadInteger(IniSectionConnection, "FleetParallel", DefaultFleetParallel), 1,
                    MaxFleetParallel);
}

// --- TFleetNodeModel ---

TFleetNodeModel::TFleetNodeModel(QObject* parent)
    : QAbstractTableModel(parent), FIcons{LevelIcon(TFleetLevel::Good),
                                          LevelIcon(TFleetLevel::Warning),
                                          LevelIcon(TFleetLevel::Error),
                                          icons::StatusDot(QColor(50, 120, 220), false, true),
                                          icons::StatusDot(QColor(), false),
                                          icons::StatusDot(QColor(), true)} {}

void TFleetNodeModel::Reset(const std::vector<TFleetNode>& nodes, TFleetRowState state) {
  // A full reset, because the row count changes; the findings map is cleared too, so no row keeps
  // a finding from a previous run.
  beginResetModel();
  FRows.clear();
  FFindingOf.clear();
  FRows.reserve(nodes.size());
  for (const TFleetNode& node : nodes) FRows.push_back({node, state});
  endResetModel();
}

void TFleetNodeModel::SetNode(int row, const TFleetNode& node, TFleetRowState state) {
  // Rows outside the table are ignored.
  if (row < 0 || row >= rowCount()) return;
  FRows[static_cast<size_t>(row)] = {node, state};
  // The whole row is repainted because a new node can change every column.
  emit dataChanged(index(row, 0), index(row, fcCount - 1));
}

void TFleetNodeModel::SetState(int row, TFleetRowState state) {
  // An unchanged state emits nothing, so the repeated calls from MarkStarted and Done cost no
  // repaint.
  if (row < 0 || row >= rowCount() || FRows[static_cast<size_t>(row)].State == state) return;
  FRows[static_cast<size_t>(row)].State = state;
  emit dataChanged(index(row, 0), index(row, fcCount - 1));
}

void TFleetNodeModel::SetFindings(const std::vector<TFleetFinding>& findings) {
  FFindingOf.clear();
  for (const TFleetFinding& finding : findings) {
    // Each node named by a finding is keyed by name to the finding's one-line text, which Problem
    // uses when the node has no problem of its own.
    for (const std::string& name : finding.Nodes) FFindingOf.emplace(name, OneLine(ShownFinding(finding)));
  }
  // Only the Problem column can change, and an empty model has no valid index to signal.
  if (!FRows.empty()) emit dataChanged(index(0, fcProblem), index(rowCount() - 1, fcProblem));
}

int TFleetNodeModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TFleetNodeModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : fcCount;
}

std::pair<QString, bool> TFleetNodeModel::Problem(const TFleetNode& node) const {
  // The node's own first problem wins; the bool is true only when the text comes from a finding
  // across nodes, which data shows in italics with its own tooltip.
  QString own = OneLine(FleetFirstProblemText(node).Shown());
  if (!own.isEmpty()) return {own, false};
  const auto finding = FFindingOf.find(node.Name);
  if (finding == FFindingOf.end()) return {QString(), false};
  return {finding->second, true};
}

QVariant TFleetNodeModel::data(const QModelIndex& index, int role) const {
  // Out-of-range indexes give an empty QVariant instead of reading past FRows.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= fcCount) return {};
  const TRow& row = FRows[static_cast<size_t>(index.row())];
  const TFleetNode& node = row.Node;
  const bool outcome = Outcome(node, row.State);
  // Error and warning counts mean something only for a finished, checked node that answered.
  const bool counted = outcome && node.Answered;
  const int column = index.column();
  // StateRole answers for every column.
  if (role == StateRole) return static_cast<int>(row.State);
  if (role == Qt::DisplayRole || role == SortRole) {
    switch (column) {
      case fcStatus:
        // On Status, SortRole ranks by Severity, so ascending order puts errors first.
        if (role == SortRole) return Severity(node, row.State);
        return ShownText(FleetRowStatusText(node, row.State));
      case fcName:
        return QString::fromStdString(node.Name);
      case fcRole:
        return QString::fromStdString(node.Role);
      case fcVersion:
        return QString::fromStdString(node.MVersion);
      case fcErrors:
      case fcWarnings: {
        const int count = column == fcErrors ? node.Errors : node.Warnings;
        // Rows without counts sort as -1, below every real count including 0, and display as blank
        // text rather than 0.
        if (role == SortRole) return counted ? count : -1;
        return counted ? QVariant(count) : QVariant(QString());
      }
      case fcServer:
        return ShownServer(node.Server);
      case fcProblem:
        // Problem text is held back until the row has an outcome.
        return outcome ? Problem(node).first : QString();
      default:
        return {};
    }
  }
  if (role == Qt::DecorationRole && column == fcStatus) {
    switch (row.State) {
      case TFleetRowState::Waiting:
        // FIcons follow the constructor's order: 0 good, 1 warning, 2 error, 3 checking, 4
        // waiting, 5 left out.
        return FIcons[4];
      case TFleetRowState::Checking:
        return FIcons[3];
      case TFleetRowState::NotChecked:
        return FIcons[5];
      case TFleetRowState::Done:
        break;
    }
    if (!node.Checked) return FIcons[5];
    return FIcons[static_cast<int>(node.Level() == TFleetLevel::Good      ? 0
                                   : node.Level() == TFleetLevel::Warning ? 1
                                                                          : 2)];
  }
  // Italics mark a problem borrowed from a finding across nodes; Problem is computed again here
  // and for the tooltip.
  if (role == Qt::FontRole && column == fcProblem && outcome && Problem(node).second) {
    QFont font;
    font.setItalic(true);
    return font;
  }
  if (role == Qt::TextAlignmentRole && (column == fcErrors || column == fcWarnings))
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::ToolTipRole) {
    // Server and name tips show in every state; the name tip adds the node's GUID on a second
    // line.
    if (column == fcServer) return ShownServer(node.Server);
    if (column == fcName)
      return QStringLiteral("%1\n%2").arg(QString::fromStdString(node.Name),
                                          QString::fromStdString(node.GUID));
    // All other tips need an outcome.
    if (!outcome) return {};
    if (column == fcProblem && Problem(node).second)
      return tr("Finding across nodes:\n%1").arg(Problem(node).first.left(kMaxLabelChars));
    // A checked node that did not answer shows its failure text, up to 800 characters.
    if (!node.Answered) return OneLine(node.Failure, kMaxLabelChars * 2);
    QStringList lines;
    for (const TUserText& finding : FleetNodeFindings(node)) {
      // At 25 lines the rest is summed up in one line, counted as node.Findings.size() minus 25.
      if (lines.size() == kMaxTipLines) {
        lines << tr("\u2026 %1 more").arg(node.Findings.size() - kMaxTipLines);
        break;
      }
      lines << OneLine(finding.Shown(), kMaxLabelChars);
    }
    return lines.join(QLatin1Char('\n'));
  }
  return {};
}

QVariant TFleetNodeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display text; vertical headers and other roles get nothing.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case fcStatus:
      return tr("Status");
    case fcName:
      return tr("Node");
    case fcRole:
      return tr("Role");
    case fcVersion:
      // The version header is a fixed, untranslated name.
      return QStringLiteral("MVERSION");
    case fcErrors:
      return tr("Errors");
    case fcWarnings:
      return tr("Warnings");
    case fcServer:
      return tr("Server");
    case fcProblem:
      return tr("First problem");
    default:
      return {};
  }
}

// --- TFleetCheckForm ---

TFleetCheckForm::TFleetCheckForm(TQEL8Client& client, const QString& url, QWidget* parent)
    : QWidget(parent),
      FClient(client),
      FUrl(url),
      FRunner(new TJobRunner(this, this)),
      FModel(new TFleetNodeModel(this)),
      FSort(new TFleetSortModel(this)),
      FGrid(new QTableView(this)),
      FFindings(new QListWidget(this)),
      FFindingsCaption(new QLabel(tr("Findings across nodes"), this)),
      FProgress(new QProgressBar(this)),
      FCancel(new QPushButton(tr("Cancel"), this)),
      FAgain(new QPushButton(tr("Check again"), this)),
      FSave(new QPushButton(tr("Save as CSV..."), this)),
      FStatus(new QLabel(this)),
      FNotListed(new QLabel(this)) {
  setObjectName(QStringLiteral("FleetCheckForm"));
  // The window words its own progress and has its own Cancel button.
  FRunner->SetPanelHidden(true);
  // An empty url means every registered Common Server is checked (see Start), so the title names
  // no server.
  setWindowTitle(url.isEmpty() ? tr("Fleet check") : tr("Fleet check \u2014 %1").arg(url));
  // ChooseFile and ShowError are assignable hooks. These defaults open window-modal dialogs
  // without blocking and delete them on close; the chosen callback runs only for a non-empty path,
  // and cancelling calls nothing.
  ChooseFile = [this](std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(this, tr("Save as CSV"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({tr("CSV files (*.csv)"), tr("All files (*)")});
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(QStringLiteral("fleet-check.csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [chosen = std::move(chosen)](const QString& path) {
      if (!path.isEmpty()) chosen(path);
    });
    dialog->open();
  };
  ShowError = [this](const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };

  FSort->setSourceModel(FModel);
  // The proxy sorts by SortRole, so Status sorts by Severity and rows without counts sort below
  // zero.
  FSort->setSortRole(TFleetNodeModel::SortRole);
  FSort->setSortCaseSensitivity(Qt::CaseInsensitive);
  FGrid->setObjectName(QStringLiteral("FleetGrid"));
  FGrid->setModel(FSort);
  SetUpDiffGrid(*FGrid);
  FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // List order (masters first, server by server) until the user picks a column.
  FGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  FGrid->setSortingEnabled(true);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  // Catches Enter in the grid; see eventFilter.
  FGrid->installEventFilter(this);
  connect(FGrid, &QAbstractItemView::doubleClicked, this, &TFleetCheckForm::Activated);

  FFindings->setObjectName(QStringLiteral("FleetFindings"));
  FFindings->setSelectionMode(QAbstractItemView::SingleSelection);
  FFindings->setWordWrap(true);
  QPalette colours = FFindings->palette();
  // The inactive highlight copies the active one, so the chosen finding stays visibly selected
  // while focus is in the grid.
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  FFindings->setPalette(colours);
  FFindings->setToolTip(tr("Select a finding to select its nodes in the grid"));
  connect(FFindings, &QListWidget::itemSelectionChanged, this, &TFleetCheckForm::FindingSelected);
  FFindingsCaption->setBuddy(FFindings);

  FProgress->setObjectName(QStringLiteral("FleetProgress"));
  FProgress->setTextVisible(true);
  // An empty bar with no text before the first run; Start switches it to the busy range.
  FProgress->setRange(0, 1);
  FProgress->setValue(0);
  FProgress->setFormat(QString());
  FCancel->setObjectName(QStringLiteral("BtnCancel"));
  FAgain->setObjectName(QStringLiteral("BtnCheckAgain"));
  FSave->setObjectName(QStringLiteral("BtnSaveCsv"));
  for (QPushButton* button : {FCancel, FAgain, FSave}) button->setAutoDefault(false);
  connect(FCancel, &QPushButton::clicked, this, &TFleetCheckForm::CancelClick);
  connect(FAgain, &QPushButton::clicked, this, &TFleetCheckForm::Start);
  connect(FSave, &QPushButton::clicked, this, &TFleetCheckForm::SaveCsvClick);

  FStatus->setObjectName(QStringLiteral("FleetStatus"));
  FStatus->setWordWrap(true);
  FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FNotListed->setObjectName(QStringLiteral("FleetNotListed"));
  FNotListed->setWordWrap(true);
  FNotListed->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FNotListed->setStyleSheet(QStringLiteral("color: #b00000;"));
  // Stays hidden until some server's node list could not be fetched.
  FNotListed->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FProgress, 1);
  buttons->addWidget(FCancel);
  buttons->addWidget(FAgain);
  buttons->addWidget(FSave);
  auto* lower = new QWidget(this);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addWidget(FFindingsCaption);
  lowerLayout->addWidget(FFindings, 1);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(FGrid);
  split->addWidget(lower);
  // When the splitter resizes, the grid gets twice the findings list's share of the height.
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(FStatus);
  layout->addWidget(FNotListed);
  layout->addWidget(split, 1);
  setTabOrder(FGrid, FFindings);
  // Before any run Cancel is off, Check again is on, and Save is off because there is no report
  // yet.
  UpdateButtons();
}

TFleetCheckForm::~TFleetCheckForm() {
  // Blocks until the worker is idle, because the worker's lambdas capture this.
  Stop();
}

bool TFleetCheckForm::Running() const {
  return FRunner->Busy();
}

QString TFleetCheckForm::StatusText() const {
  return FStatus->text();
}

QString TFleetCheckForm::NotListedText() const {
  // A hidden label reads as empty, whatever text it still holds.
  return FNotListed->isHidden() ? QString() : FNotListed->text();
}

bool TFleetCheckForm::Start() {
  // A second Start while a run is going is refused.
  if (Running()) return false;
  std::vector<std::string> urls;
  // An empty FUrl checks every Common Server the client lists; otherwise only that one.
  if (FUrl.isEmpty())
    urls = FClient.CSURLs();
  else
    urls.push_back(FUrl.toStdString());
  // The setting is read again on every run, so an INI change takes effect at the next Check again.
  FParallel = FleetParallelSetting(FClient.IniPath());
  TFleetOptions options;
  options.Parallel = FParallel;
  // Parallel reads are at least 1, even if the client reports 0 or less.
  options.ParallelReads = std::max(1, FClient.ParallelReads());

  // The previous run is cleared before the URL test, so even a refused run leaves an empty window
  // with Save disabled.
  FReport = {};
  FHaveReport = false;
  FStarted = 0;
  FModel->Reset({}, TFleetRowState::Waiting);
  FFindings->clear();
  FFindingsCaption->setText(tr("Findings across nodes"));
  ShowNotListed({});
  if (urls.empty()) {
    UpdateProgress(0, 0);
    SetStatus(tr("No Common Server is registered: add one with \"Add CS\" first"), true);
    UpdateButtons();
    return false;
  }
  // Each run gets a new id; steps queued by an earlier run then fail the comparison below and are
  // dropped.
  const uint64_t run = ++FRunId;
  // What the worker has to show reaches the UI thread queued, in the order it happened and before the job's
  // end; the window waits for its worker before it goes, so it is still there to queue to.
  auto show = [this, run](std::function<void()> step) {
    QMetaObject::invokeMethod(
        this,
        [this, run, step = std::move(step)] {
          if (run == FRunId) step();
        },
        Qt::QueuedConnection);
  };
  const std::atomic<bool>* cancel = FRunner->CancelFlag();
  auto work = [this, client = &FClient, urls, options = std::move(options), cancel, show]() mutable {
    // Listing runs on the worker; a copy of its report reaches Listed before any node result is
    // posted.
    TFleetReport report = ListFleet(*client, urls, cancel);
    show([this, listed = report] { Listed(listed); });
    options.Cancel = cancel;
    // Called one at a time by the check's workers; the node is final once reported, the others are not
    // touched here.
    options.OnNodeChecked = [this, &report, show](int index, int done) {
      // report is captured by reference and lives in work until CheckFleetNodes returns; each node
      // is copied into the queued step, so the UI thread never reads the worker's vector.
      if (index < 0 || static_cast<std::size_t>(index) >= report.Nodes.size()) return;
      show([this, index, node = report.Nodes[static_cast<std::size_t>(index)], done] {
        NodeChecked(index, node, done);
      });
    };
    // A cancel during listing skips the check entirely.
    if (!report.Cancelled) CheckFleetNodes(*client, report, options);
    // A cancel that comes after every node was checked does not mark the report as cancelled.
    if (cancel->load() && report.CheckedCount() < static_cast<int>(report.Nodes.size()))
      report.Cancelled = true;
    return report;
  };
  // Refused only while a run is going, which the test above rules out.
  const bool started = FRunner->RunTyped<TFleetReport>(tr("Fleet check"), this, std::move(work),
                                                       [this](TJobResult<TFleetReport>& result) {
                                                         if (result.Ok()) {
                                                           Done(result.Get(), {});
                                                           return;
                                                         }
                                                         std::string error = result.ErrorText();
                                                         // Done takes an empty error as success, so a failure
                                                         // without text gets a fixed one.
                                                         if (error.empty())
                                                           error = "internal application error";
                                                         // The nodes as far as the run came, as the window
                                                         // has them.
                                                         const TFleetReport partial = FReport;
                                                         Done(partial, error);
                                                       });
  if (!started) return false;
  // A 0..0 range shows Qt's busy indicator until Listed sets a real total.
  FProgress->setRange(0, 0);  // busy until the lists say how many nodes there are
  FProgress->setFormat(QString());
  SetStatus(urls.size() == 1 ? tr("Fetching the node list of %1\u2026").arg(OneLine(urls[0]))
                             : tr("Fetching the node lists of %1 Common Servers\u2026").arg(urls.size()),
            false);
  UpdateButtons();
  return true;
}

void TFleetCheckForm::CancelClick() {
  // Ignored when idle or already cancelling, so a second click does not reword the status.
  if (!Running() || FRunner->Cancelled()) return;
  FRunner->Cancel();
  SetStatus(tr("Cancelling: no further node starts; the exchanges under way are abandoned\u2026"), false);
  UpdateButtons();
}

void TFleetCheckForm::Stop() {
  // Blocks until the runner is idle; the destructor and closeEvent both rely on this.
  FRunner->Cancel();
  FRunner->WaitForIdle();
}

void TFleetCheckForm::Listed(const TFleetReport& listed) {
  FReport = listed;
  // Rows start as Waiting; MarkStarted(0) then marks the first FParallel rows as Checking.
  FModel->Reset(listed.Nodes, TFleetRowState::Waiting);
  ShowNotListed(listed.ServersNotListed);
  const int total = static_cast<int>(listed.Nodes.size());
  UpdateProgress(0, total);
  MarkStarted(0);
  // After a cancel, the cancelling message from CancelClick stays.
  if (!FRunner->Cancelled()) {
    SetStatus(tr("Checking %1, %2 at a time\u2026")
                  .arg(Plural(total, tr("%1 node"), tr("%1 nodes")))
                  .arg(std::min(FParallel, std::max(total, 1))),
              false);
  }
  FitDiffColumns(*FGrid);
}

void TFleetCheckForm::NodeChecked(int index, const TFleetNode& node, int done) {
  // Out-of-range indexes are dropped; FReport keeps the node so a failed run's partial report
  // still has it.
  if (index < 0 || static_cast<std::size_t>(index) >= FReport.Nodes.size()) return;
  FReport.Nodes[static_cast<std::size_t>(index)] = node;
  FModel->SetNode(index, node, TFleetRowState::Done);
  UpdateProgress(done, static_cast<int>(FReport.Nodes.size()));
  // done counts the finished nodes, so the Checking window moves forward by one for each report.
  MarkStarted(done);
}

void TFleetCheckForm::MarkStarted(int done) {
  // After a cancel no further rows are marked as started.
  if (FRunner->Cancelled()) return;
  // Rows from FStarted up to done + FParallel, bounded by the row count, become Checking. Example:
  // with FParallel 4, done 0 marks rows 0 to 3 and done 1 adds row 4. FStarted only grows and only
  // Waiting rows change, so a Done row stays Done.
  const int target = std::min(FModel->rowCount(), done + FParallel);
  for (; FStarted < target; ++FStarted) {
    if (FModel->State(FStarted) == TFleetRowState::Waiting)
      FModel->SetState(FStarted, TFleetRowState::Checking);
  }
}

void TFleetCheckForm::Done(const TFleetReport& report, const std::string& error) {
  FReport = report;
  FHaveReport = true;
  const auto stateOf = [](const TFleetNode& node) {
    // A node left unchecked, for example by a cancel, becomes NotChecked rather than staying
    // Waiting or Checking.
    return node.Checked ? TFleetRowState::Done : TFleetRowState::NotChecked;
  };
  if (FModel->rowCount() == static_cast<int>(report.Nodes.size())) {
    // Row by row, so the user's selection and scroll position stay.
    for (std::size_t i = 0; i < report.Nodes.size(); ++i)
      FModel->SetNode(static_cast<int>(i), report.Nodes[i], stateOf(report.Nodes[i]));
  } else {
    // Rebuilt with every row Done first; SetState then signals only the rows that turn NotChecked.
    FModel->Reset(report.Nodes, TFleetRowState::Done);
    for (std::size_t i = 0; i < report.Nodes.size(); ++i)
      FModel->SetState(static_cast<int>(i), stateOf(report.Nodes[i]));
  }
  FModel->SetFindings(report.Findings);
  FFindings->clear();
  for (const TFleetFinding& finding : report.Findings) {
    auto* item = new QListWidgetItem(LevelIcon(finding.Level), OneLine(ShownFinding(finding), kMaxLabelChars),
                                     FFindings);
    QStringList names;
    for (const std::string& name : finding.Nodes) names << QString::fromStdString(name);
    // The node names ride on each item for FindingSelected.
    item->setData(Qt::UserRole, names);
    item->setToolTip(tr("%1 (%2)\nNodes: %3")
                         .arg(QString::fromLatin1(FleetLevelName(finding.Level)),
                              QString::fromLatin1(FleetFindingKindName(finding.Kind)),
                              names.join(QStringLiteral(", "))));
  }
  FFindingsCaption->setText(report.Findings.empty()
                                ? tr("Findings across nodes: none")
                                : tr("Findings across nodes (%1)").arg(report.Findings.size()));
  ShowNotListed(report.ServersNotListed);
  // Progress ends at the checked count, so a cancelled run stops short of the total.
  UpdateProgress(report.CheckedCount(), static_cast<int>(report.Nodes.size()));
  if (error.empty())
    SetStatus(ShownText(FleetSummaryText(report, TFleetSummaryWording::swWindow)), false);
  else
    SetStatus(tr("The fleet check failed: %1").arg(OneLine(error, kMaxLabelChars)), true);
  FitDiffColumns(*FGrid);
  UpdateButtons();
  // Emitted on success and on failure alike.
  emit RunEnded();
}

void TFleetCheckForm::UpdateProgress(int done, int total) {
  // The maximum is at least 1, since a 0..0 range would bring back the busy indicator.
  FProgress->setRange(0, std::max(total, 1));
  FProgress->setValue(total == 0 ? 0 : std::clamp(done, 0, total));
  // Example: done 3 of total 10 reads "3 of 10 nodes"; the text uses done unclamped, while the bar
  // value is clamped.
  FProgress->setFormat(tr("%1 of %2").arg(done).arg(Plural(total, tr("%1 node"), tr("%1 nodes"))));
}

void TFleetCheckForm::SetStatus(const QString& text, bool error) {
  FStatus->setText(text);
  // Clearing the style sheet returns the label to the palette colour after an error.
  FStatus->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
}

void TFleetCheckForm::ShowNotListed(const std::vector<std::string>& servers) {
  QStringList lines;
  for (const std::string& server : servers)
    lines << tr("Node list not fetched: %1").arg(OneLine(MaskUrlCredentials(server), kMaxLabelChars));
  FNotListed->setText(lines.join(QLatin1Char('\n')));
  // With no servers missing, the label is hidden and takes no space.
  FNotListed->setVisible(!lines.isEmpty());
}

void TFleetCheckForm::FindingSelected() {
  const QList<QListWidgetItem*> chosen = FFindings->selectedItems();
  // Deselecting leaves the grid as it is.
  if (chosen.isEmpty()) return;
  const QStringList names = chosen.first()->data(Qt::UserRole).toStringList();
  const std::set<QString> wanted(names.begin(), names.end());
  QItemSelection selection;
  QModelIndex first;
  // Walks the proxy, so matches follow the grid's current sort and the first one is the topmost
  // row.
  for (int row = 0; row < FSort->rowCount(); ++row) {
    const QModelIndex name = FSort->index(row, TFleetNodeModel::fcName);
    // Matching is by displayed node name, so every row with a listed name is selected, including
    // nodes that share a name.
    if (wanted.count(name.data().toString()) == 0) continue;
    selection.select(FSort->index(row, 0), FSort->index(row, TFleetNodeModel::fcCount - 1));
    if (!first.isValid()) first = name;
  }
  // ClearAndSelect replaces the grid selection; with no match it only clears it.
  FGrid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (first.isValid()) {
    // NoUpdate moves the current cell without changing the selection just made.
    FGrid->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    FGrid->scrollTo(first);
  }
}

void TFleetCheckForm::Activated(const QModelIndex& index) {
  if (!index.isValid()) return;
  // Grid indexes come from the sort proxy and must be mapped to the model's row.
  const int row = FSort->mapToSource(index).row();
  if (row < 0 || row >= FModel->rowCount()) return;
  const TFleetNode& node = FModel->Node(row);
  TServiceDataPtr record = node.Record;
  // A node without a service record gets a minimal one built from its name, its GUID and the node
  // type GUID.
  if (!record) {
    record = std::make_shared<TQEL_ServiceData>();
    record->StructureName = node.Name;
    record->FSName = node.Name;
    record->FSGUID = node.GUID;
    record->FSTypeGUID = QelNodeTypeGUID;
  }
  emit OpenNode(QString::fromStdString(node.Server), record);
}

void TFleetCheckForm::SaveCsvClick() {
  // Nothing to save while running or before the first report.
  if (Running() || !FHaveReport) return;
  // The report as it is now: a later run must not change what this save writes.
  ChooseFile([this, csv = FleetReportCsv(FReport), summary = FStatus->text()](const QString& path) {
    try {
      ReplaceFileContents(path.toStdString(), csv);
      // The status keeps the run summary taken at click time and adds the saved path below it.
      SetStatus(tr("%1\nSaved as %2").arg(summary, path), false);
    } catch (const std::exception& e) {
      const QString text = tr("The CSV file was not saved: %1").arg(ShownError(e));
      SetStatus(QStringLiteral("%1\n%2").arg(summary, text), true);
      // A failure shows both in the status line and in a message box.
      ShowError(text);
    }
  });
}

void TFleetCheckForm::UpdateButtons() {
  const bool running = Running();
  // Cancel stays off once a cancel is under way.
  FCancel->setEnabled(running && !FRunner->Cancelled());
  FAgain->setEnabled(!running);
  FSave->setEnabled(!running && FHaveReport);
}

void TFleetCheckForm::closeEvent(QCloseEvent* event) {
  // Closing blocks until the worker is idle, as the destructor does.
  Stop();
  QWidget::closeEvent(event);
}

bool TFleetCheckForm::eventFilter(QObject* watched, QEvent* event) {
  // Enter opens the current row's node, as a double click does; the view itself would pass the key on.
  if (watched == FGrid && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Activated(FGrid->currentIndex());
      // Returning true consumes the key so the view does not handle it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qel
