#include "app/SelectGroupForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "editor/GroupCommand.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "protocol/Structures.h"

namespace qel {
namespace {

constexpr int kNameColumn = 0;
constexpr int kTickColumn = 1;
const QString kTicked = QStringLiteral(" ");

// Draws an ordinary check box centred in the tick cell, over the cell's normal content.
class TTickDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionButton box;
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
    const QRect& cell = option.rect;
    // Integer division truncates toward zero, as the centring rule asks.
    const int left = (cell.left() + cell.right() + 1 - indicator.width()) / 2;
    const int top = (cell.top() + cell.bottom() + 1 - indicator.height()) / 2;
    box.rect = QRect(left, top, indicator.width(), indicator.height());
    box.state =
        QStyle::State_Enabled | (index.data().toString() == kTicked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
  }
};

}  // namespace

TSelectGroupForm::TSelectGroupForm(TQEL8Client* client, TJobRunner& jobs, TListStructForm* browser,
                                   bool exportMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FClient(client),
      FJobs(jobs),
      FBrowser(browser),
      FGrid(new QTableWidget(0, 2, this)),
      FStart(new QPushButton(QStringLiteral("Start"), this)),
      FStop(new QPushButton(QStringLiteral("Stop"), this)),
      FExport(new QPushButton(QStringLiteral("Export!"), this)) {
  setWindowTitle(QStringLiteral("Select QEL servers..."));
  setModal(true);
  FGrid->setObjectName(QStringLiteral("SelectGroupGrid"));
  FGrid->setHorizontalHeaderLabels({QStringLiteral("QEL Server"), QString()});
  FGrid->verticalHeader()->hide();
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setShowGrid(true);
  FGrid->setSelectionMode(QAbstractItemView::NoSelection);
  FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FGrid->setColumnWidth(kNameColumn, 253);
  FGrid->setColumnWidth(kTickColumn, 20);
  FGrid->setItemDelegateForColumn(kTickColumn, new TTickDelegate(FGrid));
  FGrid->viewport()->installEventFilter(this);

  auto* selectAll = new QPushButton(QStringLiteral("Select all"), this);
  auto* invert = new QPushButton(QStringLiteral("Invert"), this);
  auto* top = new QHBoxLayout;
  top->addWidget(selectAll);
  top->addWidget(invert);
  top->addStretch(1);
  auto* status = new QLabel(this);
  status->setObjectName(QStringLiteral("ProgressLabel"));
  auto* cancel = new QPushButton(tr("Cancel"), this);
  auto* progress = new QHBoxLayout;
  progress->addWidget(status, 1);
  progress->addWidget(cancel);
  status->hide();
  cancel->hide();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FStart);
  bottom->addWidget(FStop);
  bottom->addStretch(1);
  bottom->addWidget(FExport);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(FGrid, 1);
  layout->addLayout(progress);
  layout->addLayout(bottom);
  setFixedSize(317, 527);

  FStart->setVisible(!exportMode);
  FStop->setVisible(!exportMode);
  FExport->setVisible(exportMode);

  connect(selectAll, &QPushButton::clicked, this, &TSelectGroupForm::SelectAll);
  connect(invert, &QPushButton::clicked, this, &TSelectGroupForm::Invert);
  connect(FStart, &QPushButton::clicked, this, [this] { SendToTicked(sQEL_START); });
  connect(FStop, &QPushButton::clicked, this, [this] { SendToTicked(sQEL_STOP); });
  connect(FExport, &QPushButton::clicked, this, &TSelectGroupForm::ExportClick);
  connect(cancel, &QPushButton::clicked, &FJobs, &TJobRunner::Cancel);
  connect(&FJobs, &TJobRunner::StatusChanged, status, &QLabel::setText);
  connect(&FJobs, &TJobRunner::BusyChanged, this, [this, selectAll, invert, status, cancel](bool busy) {
    for (QWidget* w : std::initializer_list<QWidget*>{FStart, FStop, FExport, selectAll, invert})
      w->setEnabled(!busy);
    status->setVisible(busy);
    cancel->setVisible(busy);
  });
}

void TSelectGroupForm::AddRow(const QString& name) {
  const int row = FGrid->rowCount();
  FGrid->insertRow(row);
  FGrid->setItem(row, kNameColumn, new QTableWidgetItem(name));
  FGrid->setItem(row, kTickColumn, new QTableWidgetItem(QString()));
}

bool TSelectGroupForm::Ticked(int row) const {
  const QTableWidgetItem* item = FGrid->item(row, kTickColumn);
  return item != nullptr && item->text() == kTicked;
}

void TSelectGroupForm::SetTicked(int row, bool ticked) {
  if (QTableWidgetItem* item = FGrid->item(row, kTickColumn)) item->setText(ticked ? kTicked : QString());
}

void TSelectGroupForm::PrepareList(const QString& url) {
  FWorkURL = url;
  FGrid->setRowCount(0);
  FSelected.clear();
  if (FClient == nullptr) return;
  auto nodes = std::make_shared<TNodeList>();
  auto result = std::make_shared<int32_t>(1);
  TQEL8Client* client = FClient;
  const std::atomic<bool>* cancel = FJobs.CancelFlag();
  FJobs.Run(
      tr("Loading the nodes of %1").arg(url), this,
      [client, url, nodes, result, cancel]() {
        std::unique_ptr<TServerAnswer> answer;
        *result = client->LoadList(url.toStdString(), answer, *nodes, cancel);
      },
      [this, nodes, result]() {
        try {
          if (*result == 0) {
            SortNodeList(*nodes);
            for (const auto& entry : *nodes) AddRow(QString::fromStdString(entry.first));
          }
        } catch (const std::exception& e) {
          WriteErrorLog(e, "uSelectGroup", "PrepareList");
        }
        emit Loaded();
      });
}

std::vector<std::string> TSelectGroupForm::GetChecedList() const {
  std::vector<std::string> names;
  for (int row = 0; row < FGrid->rowCount(); ++row) {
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
    FLastPressValid = !secondPress;
    FLastPressTime = mouse->timestamp();
    FLastPressIndex = index;
    if (!secondPress && mouse->button() == Qt::LeftButton && keys == Qt::NoModifier && index.isValid() &&
        index.column() == kTickColumn) {
      SetTicked(index.row(), !Ticked(index.row()));
    }
  }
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
  const QTreeWidgetItem* server = FBrowser->StructTree()->currentItem();
  if (server == nullptr) return;
  TNodeList listed;
  for (int i = 0; i < server->childCount(); ++i) {
    const QTreeWidgetItem* child = server->child(i);
    listed.emplace_back(child->text(0).toStdString(), TListStructForm::RecordOf(child));
  }
  const TNodeList targets = GroupTargets(GetChecedList(), listed);
  const std::string url = server->text(0).toStdString();
  const std::string what(StructureNameOf(command));
  TQEL8Client* client = FClient;
  TJobRunner* jobs = &FJobs;
  FJobs.Run(
      QStringLiteral("%1 on %2").arg(QString::fromStdString(what), server->text(0)), this,
      [client, url, what, targets, jobs]() {
        RunGroupCommand(*client, url, what, targets, jobs->CancelFlag(),
                        [jobs](const std::string& node) { jobs->SetStep(QString::fromStdString(node)); });
      },
      [this]() { emit ActionDone(); });
}

void TSelectGroupForm::ExportClick() {
  if (FClient == nullptr) {
    accept();
    return;
  }
  auto selected = std::make_shared<TNodeList>();
  TQEL8Client* client = FClient;
  const std::string url = FWorkURL.toStdString();
  const std::vector<std::string> ticked = GetChecedList();
  const std::atomic<bool>* cancel = FJobs.CancelFlag();
  FJobs.Run(
      tr("Loading the nodes of %1").arg(FWorkURL), this,
      [client, url, ticked, selected, cancel]() {
        TNodeList fresh;
        std::unique_ptr<TServerAnswer> answer;
        try {
          if (client->LoadList(url, answer, fresh, cancel) == 0)
            *selected = SelectTickedNodes(std::move(fresh), ticked);
        } catch (const std::exception& e) {
          WriteErrorLog(e, "uSelectGroup", "GetSelectFSList");
        }
      },
      [this, selected]() {
        FSelected = *selected;
        accept();
      });
}

}  // namespace qel
