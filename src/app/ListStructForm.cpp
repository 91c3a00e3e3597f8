#include "app/ListStructForm.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/JobRunner.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"

Q_DECLARE_METATYPE(qel::TServiceDataPtr)

namespace qel {
namespace {

constexpr int kRecordRole = Qt::UserRole + 1;

QIcon ServerIcon() {
  return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}
QIcon NodeIcon() {
  return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}
QIcon CrossIcon() {
  return QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton);
}

void ReplaceChildren(QTreeWidgetItem* item, const QList<QTreeWidgetItem*>& children) {
  qDeleteAll(item->takeChildren());
  item->addChildren(children);
}

QTreeWidgetItem* NotFoundItem() {
  auto* item = new QTreeWidgetItem(QStringList(QString::fromLatin1(NotFoundText)));
  item->setIcon(0, CrossIcon());
  return item;
}

}  // namespace

TListStructForm::TListStructForm(TQEL8Client* client, TJobRunner& jobs, QWidget* parent)
    : QWidget(parent), FClient(client), FJobs(jobs), FTree(new QTreeWidget(this)) {
  setWindowTitle(QStringLiteral("QEL nodes"));
  FTree->setObjectName(QStringLiteral("StructTree"));
  FTree->setToolTip(QStringLiteral("List of structures"));
  FTree->setHeaderHidden(true);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FTree);
  connect(FTree, &QTreeWidget::itemExpanded, this, &TListStructForm::Expanding);
  connect(FTree, &QTreeWidget::currentItemChanged, this, &TListStructForm::SelectionChanged);
  connect(FTree, &QTreeWidget::itemClicked, this, [this] { emit ItemClicked(); });
  connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { emit ItemClicked(); });
  Init();
}

TServiceDataPtr TListStructForm::RecordOf(const QTreeWidgetItem* item) {
  return item == nullptr ? nullptr : item->data(0, kRecordRole).value<TServiceDataPtr>();
}

void TListStructForm::Init() {
  ++FGeneration;
  FTree->clear();
  if (FClient == nullptr) return;
  for (const auto& url : FClient->CSURLs) {
    auto* server = new QTreeWidgetItem(FTree, QStringList(QString::fromStdString(url)));
    server->setIcon(0, ServerIcon());
    auto* placeholder = new QTreeWidgetItem(server, QStringList(QString()));
    placeholder->setIcon(0, NodeIcon());
    server->setExpanded(false);
  }
}

void TListStructForm::SelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // One Common Server open at a time: selecting expands the new branch and collapses the one left.
  auto topOf = [](QTreeWidgetItem* item) {
    while (item != nullptr && item->parent() != nullptr) item = item->parent();
    return item;
  };
  QTreeWidgetItem* oldTop = topOf(previous);
  QTreeWidgetItem* newTop = topOf(current);
  if (oldTop != nullptr && oldTop != newTop) oldTop->setExpanded(false);
  if (current != nullptr && current->childCount() > 0 && !current->isExpanded()) current->setExpanded(true);
}

void TListStructForm::Expanding(QTreeWidgetItem* item) {
  if (FApplying || item == nullptr || item->parent() != nullptr || FClient == nullptr) return;
  const QString url = item->text(0);
  const int index = FTree->indexOfTopLevelItem(item);
  const quint64 generation = FGeneration;
  struct TResult {
    int32_t code = 1;
    TNodeList nodes;
    QString error;
  };
  auto result = std::make_shared<TResult>();
  TQEL8Client* client = FClient;
  const std::atomic<bool>* cancel = FJobs.CancelFlag();
  const bool started = FJobs.Run(
      tr("Loading the nodes of %1").arg(url), this,
      [client, url, result, cancel]() {
        std::unique_ptr<TServerAnswer> answer;
        std::string failure;
        result->code = client->LoadList(url.toStdString(), answer, result->nodes, cancel, &failure);
        result->error = QString::fromStdString(failure);
      },
      [this, url, index, generation, result]() {
        if (generation != FGeneration) return;
        QTreeWidgetItem* target = FTree->topLevelItem(index);
        if (target == nullptr || target->text(0) != url) return;
        ApplyList(target, result->code, std::move(result->nodes), result->error);
      });
  // Another action is running: the branch keeps what it shows until the user expands it again.
  if (!started) item->setExpanded(false);
}

void TListStructForm::ApplyList(QTreeWidgetItem* item, int32_t result, TNodeList nodes, const QString&) {
  FTree->setUpdatesEnabled(false);
  try {
    if (result == 0) {
      SortNodeList(nodes);
      QList<QTreeWidgetItem*> children;
      for (const auto& [name, record] : nodes) {
        auto* child = new QTreeWidgetItem(QStringList(QString::fromStdString(name)));
        child->setIcon(0, NodeIcon());
        child->setData(0, kRecordRole, QVariant::fromValue(record));
        children.append(child);
      }
      ReplaceChildren(item, children);
      if (item->childCount() == 0) ReplaceChildren(item, {NotFoundItem()});
    }
  } catch (const std::exception& e) {
    WriteErrorLog(e, "Structure list", "\"Get Structures List\"");
    ReplaceChildren(item, {NotFoundItem()});
  }
  FApplying = true;
  item->setExpanded(true);
  FApplying = false;
  FTree->setUpdatesEnabled(true);
  emit ListLoaded(item->text(0));
}

}  // namespace qel
