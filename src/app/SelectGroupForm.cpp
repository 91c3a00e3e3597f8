/*
 * Shows the nodes of one Common Server as a two-column grid of names and tick boxes, then either
 * sends start or stop to the ticked nodes or fetches the list again to pick export targets.
 * PrepareList loads the rows through the shared job runner. Ticks change by plain clicks, which
 * the event filter catches, and by "Select all" and "Invert". Start and Stop go through
 * SendToTicked, a confirmation callback and SendTo; the worker posts each node's outcome back to
 * ShowOutcome. FAction records which of this dialog's jobs is running, and FStopRest holds the
 * stop flag shared with a running group action, which CancelClick, reject and the destructor rely
 * on.
 */
#include "app/SelectGroupForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/JobRunner.h"
#include "app/Language.h"
#include "app/ListStructForm.h"
#include "app/ScreenFit.h"
#include "editor/GroupCommand.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "protocol/Structures.h"

namespace qel {
namespace {

// A tick cell holds a single space when ticked and empty text when not; Ticked, SetTicked and the
// delegate all compare against kTicked, so the text itself is the tick state.
constexpr int kNameColumn = 0;
constexpr int kTickColumn = 1;
const QString kTicked = QStringLiteral(" ");

// Draws an ordinary check box centred in the tick cell, over the cell's normal content.
class TTickDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The normal cell is painted first, so the check box is drawn over whatever the cell shows,
  // including its background.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionButton box;
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    // The option passed here is blank and is used only to learn the indicator's size from the
    // style; its rectangle is set below.
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
    const QRect& cell = option.rect;
    // Integer division truncates toward zero, as the centring rule asks.
    const int left = (cell.left() + cell.right() + 1 - indicator.width()) / 2;
    // Worked example: cell top 40, bottom 59 (20 px high), indicator 13 px high: (40 + 59 + 1 -
    // 13) / 2 = 43, so the box covers 43 to 55, and the odd spare pixel falls below it.
    const int top = (cell.top() + cell.bottom() + 1 - indicator.height()) / 2;
    box.rect = QRect(left, top, indicator.width(), indicator.height());
    // The box is always drawn enabled, even while the runner is busy and the other controls are
    // disabled.
    box.state =
        QStyle::State_Enabled | (index.data().toString() == kTicked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
  }
};

}  // namespace

// FJobsAlive watches the same runner as FJobs, so the destructor can tell whether the reference
// still points at a live object.
TSelectGroupForm::TSelectGroupForm(TQEL8Client* client, TJobRunner& jobs, TListStructForm* browser,
                                   bool exportMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FClient(client),
      FJobs(jobs),
      FJobsAlive(&jobs),
      FBrowser(browser),
      FServerBadge(new QLabel(this)),
      FServerURL(new TElidedLabel(this)),
      FGrid(new QTableWidget(0, 2, this)),
      FStart(new QPushButton(tr("S&tart"), this)),
      FStop(new QPushButton(tr("St&op"), this)),
      FExport(new QPushButton(tr("&Export!"), this)),
      FCancel(new QPushButton(tr("Cancel"), this)),
      FStatus(new TElidedLabel(this)),
      FOutcomeList(new QListWidget(this)),
      FSummary(new QLabel(this)) {
  setWindowTitle(tr("Select QEL servers..."));
  setModal(true);
  // The default confirmation; a test may replace it after construction, and SendToTicked falls
  // back to this one if it is left empty.
  ConfirmWrite = ConfirmProtectedWrite;
  FServerBadge->setObjectName(QStringLiteral("ServerBadge"));
  FServerBadge->hide();
  FServerURL->setObjectName(QStringLiteral("ServerURL"));
  FGrid->setObjectName(QStringLiteral("SelectGroupGrid"));
  FGrid->setHorizontalHeaderLabels({tr("QEL Server"), QString()});
  FGrid->verticalHeader()->hide();
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setShowGrid(true);
  FGrid->setSelectionMode(QAbstractItemView::NoSelection);
  FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Starting widths only; ColumnWidthAlign replaces them from the text once rows exist.
  FGrid->setColumnWidth(kNameColumn, 253);
  FGrid->setColumnWidth(kTickColumn, 20);
  FGrid->setItemDelegateForColumn(kTickColumn, new TTickDelegate(FGrid));
  // Mouse presses reach the viewport, not the table itself, so the filter has to sit on the
  // viewport to see clicks on tick cells.
  FGrid->viewport()->installEventFilter(this);

  FOutcomeList->setObjectName(QStringLiteral("OutcomeList"));
  FOutcomeList->setSelectionMode(QAbstractItemView::NoSelection);
  FOutcomeList->setFixedHeight(120);
  FOutcomeList->setFocusPolicy(Qt::NoFocus);
  FOutcomeList->setWordWrap(true);
  FOutcomeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FOutcomeList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The outcome list and the summary stay hidden until an action or a failed load has something to
  // report.
  FOutcomeList->hide();
  FSummary->setObjectName(QStringLiteral("OutcomeSummary"));
  FSummary->setWordWrap(true);
  FSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FSummary->hide();
  FStatus->setObjectName(QStringLiteral("ProgressLabel"));

  auto* selectAll = new QPushButton(tr("Select all"), this);
  auto* invert = new QPushButton(tr("Invert"), this);
  auto* top = new QHBoxLayout;
  top->addWidget(selectAll);
  top->addWidget(invert);
  top->addStretch(1);
  FStatus->hide();
  FCancel->hide();
  // The progress line gets the whole width: the node being addressed is the part that must stay readable.
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FStart);
  bottom->addWidget(FStop);
  bottom->addStretch(1);
  bottom->addWidget(FCancel);
  bottom->addWidget(FExport);
  // Which server's nodes these are matters most when it is production: its badge leads the dialog.
  auto* server = new QHBoxLayout;
  server->addWidget(FServerBadge);
  server->addWidget(FServerURL, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(server);
  layout->addLayout(top);
  layout->addWidget(FGrid, 1);
  layout->addWidget(FOutcomeList);
  layout->addWidget(FSummary);
  layout->addWidget(FStatus);
  layout->addLayout(bottom);
  // The dialog's own size unless the screen is smaller: the grid then shows fewer rows and scrolls.
  setFixedSize(FitToScreen(this, QSize(317, 527)));

  // Return must never start or stop nodes: no button here is a default button, not even when focused.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  // The mode is fixed at construction: group mode shows Start and Stop, export mode shows only
  // "Export!".
  FStart->setVisible(!exportMode);
  FStop->setVisible(!exportMode);
  FExport->setVisible(exportMode);

  connect(selectAll, &QPushButton::clicked, this, &TSelectGroupForm::SelectAll);
  connect(invert, &QPushButton::clicked, this, &TSelectGroupForm::Invert);
  connect(FStart, &QPushButton::clicked, this, [this] { SendToTicked(sQEL_START); });
  connect(FStop, &QPushButton::clicked, this, [this] { SendToTicked(sQEL_STOP); });
  connect(FExport, &QPushButton::clicked, this, &TSelectGroupForm::ExportClick);
  connect(FCancel, &QPushButton::clicked, this, &TSelectGroupForm::CancelClick);
  connect(&FJobs, &TJobRunner::StatusChanged, FStatus, &TElidedLabel::SetFullText);
  // The runner reports busy for any job it runs, not only for this dialog's, so the controls stay
  // disabled while another window's job runs. The Cancel text and enabled state are restored here
  // because CancelClick changes both.
  connect(&FJobs, &TJobRunner::BusyChanged, this, [this, selectAll, invert](bool busy) {
    for (QWidget* w : std::initializer_list<QWidget*>{FStart, FStop, FExport, selectAll, invert})
      w->setEnabled(!busy);
    FStatus->setVisible(busy);
    FCancel->setVisible(busy);
    if (busy) {
      FCancel->setText(tr("Cancel"));
      FCancel->setEnabled(true);
    }
  });
}

TSelectGroupForm::~TSelectGroupForm() {
  // The worker reports outcomes into this dialog: it must be done before the dialog goes. A runner that is
  // already gone waited for its worker when it went.
  if (FAction != TAction::taNone && FJobsAlive) {
    FJobs.Cancel();
    FJobs.WaitForIdle();
  }
}

QString TSelectGroupForm::SummaryText() const {
  return FSummary->text();
}

// Empty text hides the label, so clearing the summary also removes the empty space it would take
// up.
void TSelectGroupForm::ShowSummary(const QString& text) {
  FSummary->setText(text);
  FSummary->setVisible(!text.isEmpty());
}

// The row index matches the position in FOutcomes. The list gets blank rows up to index, so an
// outcome can be shown even before earlier rows exist.
void TSelectGroupForm::ShowOutcome(std::size_t index, const TGroupOutcome& outcome) {
  if (index < FOutcomes.size()) FOutcomes[index] = outcome;
  while (FOutcomeList->count() <= static_cast<int>(index)) FOutcomeList->addItem(QString());
  QListWidgetItem* item = FOutcomeList->item(static_cast<int>(index));
  const QString text = ShownText(ShownGroupOutcome(FCommand, outcome));
  item->setText(text);
  item->setToolTip(text);
  const bool bad = outcome.Kind == TGroupOutcomeKind::gkFailed ||
                   (outcome.Kind == TGroupOutcomeKind::gkAnswered && outcome.Code != 0);
  const bool left = outcome.Kind == TGroupOutcomeKind::gkNotSent ||
                    outcome.Kind == TGroupOutcomeKind::gkNotListed ||
                    outcome.Kind == TGroupOutcomeKind::gkAbandoned;
  // Failures and answers with a non-zero code are shown in dark red; nodes that were not sent, not
  // listed or abandoned use the faint placeholder colour; everything else keeps the default
  // colour.
  item->setForeground(bad    ? QBrush(Qt::darkRed)
                      : left ? palette().brush(QPalette::PlaceholderText)
                             : QBrush());
}

void TSelectGroupForm::AddRow(const QString& name) {
  const int row = FGrid->rowCount();
  FGrid->insertRow(row);
  FGrid->setItem(row, kNameColumn, new QTableWidgetItem(name));
  // An empty tick cell means unticked; the delegate draws the box from this text.
  FGrid->setItem(row, kTickColumn, new QTableWidgetItem(QString()));
}

bool TSelectGroupForm::Ticked(int row) const {
  const QTableWidgetItem* item = FGrid->item(row, kTickColumn);
  // A row without a tick item counts as unticked.
  return item != nullptr && item->text() == kTicked;
}

void TSelectGroupForm::SetTicked(int row, bool ticked) {
  if (QTableWidgetItem* item = FGrid->item(row, kTickColumn)) item->setText(ticked ? kTicked : QString());
}

// Resets everything a previous server or action left behind before fetching, so stale rows,
// outcomes and summaries never mix with the new list.
void TSelectGroupForm::PrepareList(const QString& url) {
  FWorkURL = url;
  FServerURL->SetFullText(url);
  StyleLabelBadge(FServerBadge, FClient != nullptr ? ServerLabelOf(*FClient, url) : TServerLabel{});
  FGrid->setRowCount(0);
  FSelected.clear();
  FOutcomes.clear();
  FOutcomeList->clear();
  FOutcomeList->hide();
  ShowSummary({});
  // Without a client the dialog stays empty, and Loaded is never emitted.
  if (FClient == nullptr) return;
  auto nodes = std::make_shared<TNodeList>();
  // Starts non-zero, so a LoadList that throws before assigning still reads as a failure in the
  // completion callback.
  auto result = std::make_shared<int32_t>(1);
  auto failure = std::make_shared<std::string>();
  TQEL8Client* client = FClient;
  const std::atomic<bool>* cancel = FJobs.CancelFlag();
  const bool started = FJobs.Run(
      tr("Loading the nodes of %1").arg(url), this,
      [client, url, nodes, result, failure, cancel]() {
        std::unique_ptr<TServerAnswer> answer;
        *result = client->LoadList(url.toStdString(), answer, *nodes, cancel, failure.get());
      },
      [this, url, nodes, result, failure]() {
        FAction = TAction::taNone;
        try {
          // Rows are added only on success and after sorting, so a partly filled node list never
          // reaches the grid.
          if (*result == 0) {
            SortNodeList(*nodes);
            for (const auto& entry : *nodes) AddRow(QString::fromStdString(entry.first));
          }
        } catch (const std::exception& e) {
          WriteErrorLog(e, "uSelectGroup", "PrepareList");
        }
        // An empty grid alone would look like a Common Server without nodes.
        if (*result != 0) {
          // Cancellation is checked first, since a cancelled load also returns non-zero; after
          // that, an empty failure text gives the generic message that points to the log.
          ShowSummary(FJobs.Cancelled()  ? tr("Loading the node list was cancelled.")
                      : failure->empty() ? tr("The node list of %1 could not be read (see the log).").arg(url)
                                         : tr("The node list of %1 could not be loaded: %2")
                                               .arg(url, QString::fromStdString(*failure)));
        } else if (FGrid->rowCount() == 0) {
          ShowSummary(tr("%1 lists no node.").arg(url));
        }
        emit Loaded();
      });
  // FAction is set only if the runner accepted the job, so cancel and reject never act on a job
  // this dialog did not start.
  if (started) {
    FAction = TAction::taLoad;
  } else {
    ShowSummary(tr("Another action is still running; the node list was not loaded."));
  }
}

std::vector<std::string> TSelectGroupForm::GetChecedList() const {
  std::vector<std::string> names;
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    // Assumes every row has a name item, which AddRow always provides.
    if (Ticked(row)) names.push_back(FGrid->item(row, kNameColumn)->text().toStdString());
  }
  return names;
}

void TSelectGroupForm::ColumnWidthAlign() {
  const QFontMetrics metrics(FGrid->font());
  for (int col = 0; col < FGrid->columnCount(); ++col) {
    int widest = 0;
    for (int row = 0; row < FGrid->rowCount(); ++row) {
      if (const QTableWidgetItem* item = FGrid->item(row, col))
        widest = std::max(widest, metrics.horizontalAdvance(item->text()));
    }
    // Example: a widest name of 180 px gives a width of 190. The tick column, holding only blanks
    // or a space, falls to the 20 px minimum.
    FGrid->setColumnWidth(col, std::max(widest + 10, 20));
  }
}

bool TSelectGroupForm::eventFilter(QObject* watched, QEvent* event) {
  // Only a plain left press counts, and not the second press of a double click, so a double click flips a
  // tick once. The second press is recognised by its time, whatever order the platform reports it in.
  if (watched == FGrid->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::KeyboardModifiers keys =
        mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const QModelIndex index = FGrid->indexAt(mouse->position().toPoint());
    const bool secondPress =
        FLastPressValid && index == FLastPressIndex &&
        mouse->timestamp() - FLastPressTime < static_cast<quint64>(QApplication::doubleClickInterval());
    // After a recognised second press the next press counts as new, so three quick presses flip
    // the tick twice. Example with a 400 ms interval: presses at 1000 and 1200 make one flip; a
    // third press at 1350 flips again.
    FLastPressValid = !secondPress;
    // Every button press updates the time and position, whichever button or modifier was used, so
    // a right click followed quickly by a left click in the same cell is also treated as a second
    // press.
    FLastPressTime = mouse->timestamp();
    FLastPressIndex = index;
    if (!secondPress && mouse->button() == Qt::LeftButton && keys == Qt::NoModifier && index.isValid() &&
        index.column() == kTickColumn) {
      SetTicked(index.row(), !Ticked(index.row()));
    }
  }
  // The press is not consumed, so the table still handles it (focus, current cell) as usual.
  return QDialog::eventFilter(watched, event);
}

void TSelectGroupForm::SelectAll() {
  for (int row = 0; row < FGrid->rowCount(); ++row) SetTicked(row, true);
}

void TSelectGroupForm::Invert() {
  for (int row = 0; row < FGrid->rowCount(); ++row) SetTicked(row, !Ticked(row));
}

void TSelectGroupForm::SendToTicked(TQEL_STRUTURES command) {
  if (FClient == nullptr || FBrowser == nullptr) return;
  if (FJobs.Busy()) {
    ShowSummary(tr("Another action is still running; nothing was sent."));
    return;
  }
  // The Common Server item the dialog was opened from: its listed nodes are the only ones addressed.
  const QTreeWidget* tree = FBrowser->StructTree();
  const QTreeWidgetItem* server = nullptr;
  for (int i = 0; i < tree->topLevelItemCount() && server == nullptr; ++i) {
    if (tree->topLevelItem(i)->text(0) == FWorkURL) server = tree->topLevelItem(i);
  }
  TNodeList listed;
  for (int i = 0; server != nullptr && i < server->childCount(); ++i) {
    const QTreeWidgetItem* child = server->child(i);
    listed.emplace_back(child->text(0).toStdString(), TListStructForm::RecordOf(child));
  }
  const std::vector<std::string> ticked = GetChecedList();
  const TNodeList targets = GroupTargets(ticked, listed);
  if (targets.empty()) {
    SendTo(command, ticked, targets);  // lists the ticked names that are not listed; nothing goes out
    return;
  }
  // Read now, not when the dialog opened: the protection may have been switched on meanwhile.
  const TServerLabel label = ServerLabelOf(*FClient, FWorkURL);
  QStringList names;
  for (const auto& target : targets) names << QString::fromStdString(target.first);
  // The confirmation may answer later, after the dialog is gone; the guarded pointer makes the
  // callback do nothing in that case.
  QPointer<TSelectGroupForm> self(this);
  const TConfirmWriteFn confirm = ConfirmWrite ? ConfirmWrite : TConfirmWriteFn(ConfirmProtectedWrite);
  // The action word passed to the confirmation is fixed English text, not translated.
  confirm(this, label, command == sQEL_STOP ? QStringLiteral("Stop") : QStringLiteral("Start"), names,
          [self, command, ticked, targets](bool confirmed) {
            if (self == nullptr) return;
            if (confirmed) {
              self->SendTo(command, ticked, targets);
            } else {
              // Outcomes of an earlier action would read as if this one had gone out.
              self->FOutcomes.clear();
              self->FOutcomeList->clear();
              self->FOutcomeList->hide();
              self->ShowSummary(tr("Not confirmed: nothing was sent."));
            }
          });
}

void TSelectGroupForm::SendTo(TQEL_STRUTURES command, const std::vector<std::string>& ticked,
                              const TNodeList& targets) {
  // The question may have stayed open while something else started.
  if (FJobs.Busy()) {
    ShowSummary(tr("Another action is still running; nothing was sent."));
    return;
  }
  FCommand = command;
  FOutcomes.clear();
  // Targets come first, in target order, so the indexes 0 to count-1 reported by the worker line
  // up with FOutcomes. Example: ticked A, B, C with targets A, C gives [A waiting, C waiting, B
  // not listed].
  for (const auto& target : targets) FOutcomes.push_back({target.first, TGroupOutcomeKind::gkWaiting, 0, {}});
  for (const auto& name : ticked) {
    const bool addressed =
        std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return t.first == name; });
    if (!addressed) FOutcomes.push_back({name, TGroupOutcomeKind::gkNotListed, 0, {}});
  }
  FOutcomeList->clear();
  for (std::size_t i = 0; i < FOutcomes.size(); ++i) ShowOutcome(i, FOutcomes[i]);
  FOutcomeList->setVisible(!FOutcomes.empty());
  // With no target, the outcomes are already final: only not-listed lines are shown and a summary
  // is produced without starting a job.
  if (targets.empty()) {
    ShowSummary(ShownText(ShownGroupSummary(command, FOutcomes)));
    return;
  }
  ShowSummary({});

  const std::string url = FWorkURL.toStdString();
  // A new stop flag for each action. It is shared by the worker and FStopRest and checked
  // separately from the runner's cancel flag.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  TQEL8Client* client = FClient;
  TJobRunner* jobs = &FJobs;
  const std::size_t count = targets.size();
  // Outcomes reach the list as they happen; the destructor waits for the worker, so `this` outlives it.
  TGroupOutcomeFn changed = [this, jobs, command, count](std::size_t index, const TGroupOutcome& outcome) {
    // This callback runs in the worker, so the progress line goes through the runner and the list
    // update is queued to the dialog's thread.
    if (outcome.Kind == TGroupOutcomeKind::gkSending)
      jobs->SetStep(ShownText(ShownGroupProgress(command, outcome.Node, index, count)));
    QMetaObject::invokeMethod(
        this, [this, index, outcome]() { ShowOutcome(index, outcome); }, Qt::QueuedConnection);
  };
  const QString what =
      tr("%1 the ticked nodes of %2").arg(command == sQEL_STOP ? tr("Stopping") : tr("Starting"), FWorkURL);
  const bool started = FJobs.RunTyped<std::vector<TGroupOutcome>>(
      what, this,
      [client, url, command, targets, stop, jobs, changed]() {
        return RunGroupCommand(*client, url, command, targets, stop.get(), jobs->CancelFlag(), changed);
      },
      [this, command](TJobResult<std::vector<TGroupOutcome>>& result) {
        FAction = TAction::taNone;
        // With the shared flag dropped, a later CancelClick goes straight to cancelling the
        // runner.
        FStopRest.reset();
        if (result.Ok()) {
          const auto& outcomes = result.Get();
          for (std::size_t i = 0; i < outcomes.size(); ++i) ShowOutcome(i, outcomes[i]);
          ShowSummary(ShownText(ShownGroupSummary(command, FOutcomes)));
        } else {
          ShowSummary(tr("The action stopped: %1").arg(ShownError(result.ErrorPtr())));
        }
        emit ActionDone();
      });
  if (started) {
    FAction = TAction::taGroup;
    FStopRest = stop;
  }
}

void TSelectGroupForm::CancelClick() {
  // First cancel of a group action: set only the shared stop flag, so the worker addresses no
  // further node but the request already sent is still awaited.
  if (FAction == TAction::taGroup && FStopRest && !FStopRest->load()) {
    // The request under way has probably reached its node: wait for its answer rather than guess.
    FStopRest->store(true);
    FCancel->setText(tr("Stop waiting"));
    QString current;
    for (const auto& outcome : FOutcomes) {
      // The last outcome still marked as sending names the node whose answer is awaited.
      if (outcome.Kind == TGroupOutcomeKind::gkSending) current = QString::fromStdString(outcome.Node);
    }
    ShowSummary(
        current.isEmpty()
            ? tr("Cancelling: no further node gets a request.")
            : tr("Cancelling: no further node gets a request; waiting for the answer of %1.").arg(current));
    return;
  }
  // Second cancel of a group action, or any cancel of a load or export: the runner's own cancel,
  // after which the button is disabled until the runner reports busy again.
  FJobs.Cancel();
  FCancel->setEnabled(false);
  if (FAction == TAction::taGroup) ShowSummary(tr("Cancelling: the answer under way is no longer awaited."));
}

void TSelectGroupForm::reject() {
  if (FAction == TAction::taGroup) {
    // Closing must not leave requests going out unseen: cancel, and keep the outcome in view.
    if (FCancel->isEnabled()) CancelClick();
    return;
  }
  // A load or export being cancelled still lets the dialog close; ExportClick's completion sees
  // the cancel and does not overwrite FSelected.
  if (FAction != TAction::taNone) FJobs.Cancel();  // a list nobody will look at
  QDialog::reject();
}

void TSelectGroupForm::ExportClick() {
  if (FClient == nullptr) {
    // Without a client the dialog closes at once, and FSelected keeps whatever PrepareList left,
    // which is empty.
    accept();
    return;
  }
  auto selected = std::make_shared<TNodeList>();
  TQEL8Client* client = FClient;
  const std::string url = FWorkURL.toStdString();
  const std::vector<std::string> ticked = GetChecedList();
  const std::atomic<bool>* cancel = FJobs.CancelFlag();
  const bool started = FJobs.Run(
      tr("Loading the nodes of %1").arg(FWorkURL), this,
      [client, url, ticked, selected, cancel]() {
        TNodeList fresh;
        std::unique_ptr<TServerAnswer> answer;
        try {
          // The ticked names are matched against a freshly fetched list. A failed or throwing load
          // leaves selected empty, and the dialog then accepts with no targets.
          if (client->LoadList(url, answer, fresh, cancel) == 0)
            *selected = SelectTickedNodes(std::move(fresh), ticked);
        } catch (const std::exception& e) {
          WriteErrorLog(e, "uSelectGroup", "GetSelectFSList");
        }
      },
      [this, selected]() {
        FAction = TAction::taNone;
        // A cancelled fetch is no choice of targets: the dialog stays (or was closed by Esc) without a
        // result.
        if (FJobs.Cancelled()) return;
        // Copied on the completion side only after a fetch that was not cancelled, so
        // GetSelectFSList returns either these nodes or the empty list.
        FSelected = *selected;
        accept();
      });
  if (started) {
    FAction = TAction::taExport;
  } else {
    ShowSummary(tr("Another action is still running; try again when it ends."));
  }
}

}  // namespace qel
