#include "app/ListStructForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "app/AddCSForm.h"
#include "app/Icons.h"
#include "app/JobRunner.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"

Q_DECLARE_METATYPE(qel::TServiceDataPtr)

namespace qel {
namespace {

constexpr int kRecordRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;
constexpr int kFailureRole = Qt::UserRole + 3;
constexpr int kLabelRole = Qt::UserRole + 4;
constexpr int kBadgeGap = 4;
// A failure text comes from the peer (a SOAP fault string): keep the tree and its tooltips readable.
constexpr qsizetype kMaxReasonChars = 600;
constexpr qsizetype kMaxRowChars = 160;

QIcon StandardIcon(QStyle::StandardPixmap which) {
  return QApplication::style()->standardIcon(which);
}
QIcon ServerIcon() {
  return icons::Server();
}
QIcon NodeIcon() {
  return icons::Node();
}
QIcon CrossIcon() {
  return icons::NotFoundCross();
}

QTreeWidgetItem* TextItem(const QString& text, const QIcon& icon) {
  auto* item = new QTreeWidgetItem(QStringList(text));
  item->setIcon(0, icon);
  return item;
}

QString Elided(QString text, qsizetype limit) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  if (text.size() > limit) text = text.left(limit - 1) + QChar(0x2026);
  return text;
}

// The row under the server already names it: the reason reads shorter without the URL repeated.
QString ReasonRowText(const QString& reason, const QString& url) {
  QString text = reason;
  if (!url.isEmpty()) text.replace(url, QCoreApplication::translate("qel::TListStructForm", "server"));
  return QString::fromLatin1(NotLoadedPrefix) + Elided(text, kMaxRowChars);
}

// Draws a Common Server's label as a badge between the icon and the URL; the URL is elided, never the badge,
// so the environment stays visible in a narrow browser.
class TServerBadgeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto label = index.data(kLabelRole).value<TServerLabel>();
    if (!label.Shown()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const QString url = item.text;
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QSize badge = BadgeSize(label, item.font);
    PaintBadge(*painter, QRect(textRect.left() + margin, textRect.top(), badge.width(), textRect.height()),
               label, item.font);
    const QRect rest = textRect.adjusted(margin + badge.width() + kBadgeGap, 0, -margin, 0);
    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Active
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(
        group, (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                      item.fontMetrics.elidedText(url, Qt::ElideMiddle, std::max(0, rest.width())));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const auto label = index.data(kLabelRole).value<TServerLabel>();
    if (!label.Shown()) return size;
    const QSize badge = BadgeSize(label, option.font);
    size.rwidth() += badge.width() + kBadgeGap;
    size.setHeight(std::max(size.height(), badge.height() + 2));
    return size;
  }
};

// The tree knows whether the selection moves by a key: arrowing must not expand (and so load) every server
// it passes. Return is the keyboard's click.
class TBrowserTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  bool KeyMoving() const { return FKeyMoving; }
  std::function<void()> OnReturn;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() != nullptr &&
        OnReturn) {
      OnReturn();
      event->accept();
      return;
    }
    FKeyMoving = true;
    QTreeWidget::keyPressEvent(event);
    FKeyMoving = false;
  }

 private:
  bool FKeyMoving = false;
};

QString RoleKey(const QString& url, const QString& guid) {
  return url + QLatin1Char('\n') + guid;
}

// The node icon with a corner disc: "M" on blue for a master, "S" on green for a slave.
QIcon RoleIcon(const QString& role) {
  const bool master = role == QStringLiteral("MASTER");
  if (!master && role != QStringLiteral("SLAVE")) return NodeIcon();
  QIcon icon;
  for (const int size : {16, 24, 32, 48}) {
    QPixmap pixmap = NodeIcon().pixmap(size);
    pixmap.setDevicePixelRatio(1.0);
    pixmap = pixmap.scaled(size, size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const int disc = size * 5 / 8;
    const QRect corner(size - disc, size - disc, disc, disc);
    painter.setPen(QPen(Qt::white, std::max(1, size / 16)));
    painter.setBrush(master ? QColor(0x15, 0x65, 0xC0) : QColor(0x2E, 0x7D, 0x32));
    painter.drawEllipse(corner.adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(6, disc * 3 / 4));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(corner, Qt::AlignCenter, master ? QStringLiteral("M") : QStringLiteral("S"));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

bool HoldsNodes(const QTreeWidgetItem* server) {
  for (int i = 0; i < server->childCount(); ++i) {
    if (TListStructForm::RecordOf(server->child(i))) return true;
  }
  return false;
}

}  // namespace

TListStructForm::TListStructForm(TQEL8Client* client, TJobRunner& jobs, QWidget* parent)
    : QWidget(parent),
      FClient(client),
      FJobs(jobs),
      FTree(new TBrowserTree(this)),
      FServerMenu(new QMenu(this)),
      FLabelAction(FServerMenu->addAction(tr("Label and protection..."))),
      FFleetAction(FServerMenu->addAction(tr("Fleet check..."))) {
  setWindowTitle(tr("QEL nodes"));
  FTree->setObjectName(QStringLiteral("StructTree"));
  FTree->setToolTip(tr("List of structures"));
  FTree->setHeaderHidden(true);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setItemDelegate(new TServerBadgeDelegate(FTree));
  // A URL keeps its host and its service path in sight in a narrow browser.
  FTree->setTextElideMode(Qt::ElideMiddle);
  static_cast<TBrowserTree*>(FTree)->OnReturn = [this] { ReturnPressed(); };
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  FServerMenu->setObjectName(QStringLiteral("ServerMenu"));
  connect(FTree, &QWidget::customContextMenuRequested, this, &TListStructForm::ShowServerMenu);
  connect(FLabelAction, &QAction::triggered, this, [this] {
    if (FMenuServer.isValid()) EditLabel(FTree->itemFromIndex(FMenuServer));
  });
  FFleetAction->setObjectName(QStringLiteral("ServerFleetCheckAction"));
  connect(FFleetAction, &QAction::triggered, this, [this] {
    const QTreeWidgetItem* server = FMenuServer.isValid() ? FTree->itemFromIndex(FMenuServer) : nullptr;
    if (server != nullptr) emit FleetCheckRequested(server->text(0));
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FTree);
  connect(FTree, &QTreeWidget::itemExpanded, this, &TListStructForm::Expanding);
  connect(FTree, &QTreeWidget::itemCollapsed, this, &TListStructForm::Collapsed);
  // The selection, not the current item, drives the tree: Qt moves the current item on its own (focus,
  // removed rows) without highlighting it, and nothing must open or load for an item the user cannot see.
  connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) { SelectionChanged(selected); });
  connect(FTree, &QTreeWidget::itemClicked, this, [this] { emit ItemClicked(); });
  connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { emit ItemClicked(); });
  connect(&FJobs, &TJobRunner::BusyChanged, this, [this](bool busy) {
    // Not from inside the runner's own signal: a new job would announce "busy" before the others heard
    // "idle".
    if (!busy && !FPending.isEmpty()) QTimer::singleShot(0, this, &TListStructForm::StartNextPending);
  });
  Init();
}

TServiceDataPtr TListStructForm::RecordOf(const QTreeWidgetItem* item) {
  return item == nullptr ? nullptr : item->data(0, kRecordRole).value<TServiceDataPtr>();
}

TListStructForm::TServerState TListStructForm::StateOf(const QTreeWidgetItem* server) {
  if (server == nullptr || server->parent() != nullptr) return TServerState::ssNotLoaded;
  return static_cast<TServerState>(server->data(0, kStateRole).toInt());
}

QString TListStructForm::FailureOf(const QTreeWidgetItem* server) {
  if (StateOf(server) != TServerState::ssFailed) return {};
  return server->data(0, kFailureRole).toString();
}

TServerLabel TListStructForm::LabelOf(const QTreeWidgetItem* server) {
  if (server == nullptr || server->parent() != nullptr) return {};
  return server->data(0, kLabelRole).value<TServerLabel>();
}

void TListStructForm::RefreshLabel(const QString& url) {
  QTreeWidgetItem* server = ServerItemOf(url);
  if (server == nullptr || FClient == nullptr) return;
  server->setData(0, kLabelRole, QVariant::fromValue(ServerLabelOf(*FClient, url)));
  SetServerState(server, StateOf(server), server->data(0, kFailureRole).toString());  // the tooltip names it
}

void TListStructForm::SetNodeRole(const QString& url, const QString& guid, const QString& role) {
  if (guid.isEmpty()) return;
  if (role.isEmpty())
    FRoles.remove(RoleKey(url, guid));
  else
    FRoles.insert(RoleKey(url, guid), role);
  QTreeWidgetItem* server = ServerItemOf(url);
  if (server == nullptr) return;
  for (int i = 0; i < server->childCount(); ++i) {
    const TServiceDataPtr record = RecordOf(server->child(i));
    if (record && QString::fromStdString(record->FSGUID) == guid) ShowRole(server->child(i), url);
  }
}

QString TListStructForm::RoleOf(const QTreeWidgetItem* node) const {
  const TServiceDataPtr record = RecordOf(node);
  if (!record || node->parent() == nullptr) return {};
  return FRoles.value(RoleKey(node->parent()->text(0), QString::fromStdString(record->FSGUID)));
}

void TListStructForm::ShowRole(QTreeWidgetItem* node, const QString& url) {
  const TServiceDataPtr record = RecordOf(node);
  if (!record) return;
  const QString role = FRoles.value(RoleKey(url, QString::fromStdString(record->FSGUID)));
  node->setIcon(0, RoleIcon(role));
  node->setToolTip(0, role.isEmpty() ? tr("%1\nRole not known yet: the node list does not say it; it shows "
                                          "once the node's settings are loaded from the node.")
                                           .arg(node->text(0))
                                     : tr("%1\nRole: %2").arg(node->text(0), role));
}

void TListStructForm::ReturnPressed() {
  QTreeWidgetItem* item = FTree->currentItem();
  if (item == nullptr) return;
  if (!item->isSelected()) item->setSelected(true);
  if (item->childCount() > 0) {
    item->setExpanded(!item->isExpanded());
    return;
  }
  emit ItemClicked();
}

void TListStructForm::ShowServerMenu(const QPoint& position) {
  QTreeWidgetItem* item = FTree->itemAt(position);
  // Only Common Servers carry labels; the hint item is no server.
  if (item == nullptr || item->parent() != nullptr || item->childCount() == 0 || FClient == nullptr) return;
  FMenuServer = QPersistentModelIndex(FTree->indexFromItem(item));
  FServerMenu->popup(FTree->viewport()->mapToGlobal(position));
}

void TListStructForm::EditLabel(QTreeWidgetItem* server) {
  if (server == nullptr || server->parent() != nullptr || server->childCount() == 0 || FClient == nullptr)
    return;
  const QString url = server->text(0);
  auto* form = new TServerLabelForm(*FClient, url, this);
  form->setAttribute(Qt::WA_DeleteOnClose);
  connect(form, &TServerLabelForm::Saved, this, [this](const QString& saved) {
    RefreshLabel(saved);
    emit LabelChanged(saved);
  });
  form->open();
}

QTreeWidgetItem* TListStructForm::SelectedItem() const {
  QTreeWidgetItem* item = FTree->currentItem();
  if (item == nullptr || !item->isSelected() || item->isHidden()) return nullptr;
  for (const QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) {
    if (!up->isExpanded()) return nullptr;
  }
  return item;
}

void TListStructForm::Init() {
  ++FGeneration;
  FPending.clear();
  // Its answer would be dropped anyway; the runner is needed for whatever the user does next.
  if (FLoadRunning && !FJobs.Cancelled()) FJobs.Cancel();
  FTree->clear();
  FSelectedTop = QPersistentModelIndex();
  if (FClient == nullptr || FClient->CSURLs().empty()) {
    auto* hint = new QTreeWidgetItem(FTree, QStringList(QString::fromUtf8(NoServerHintText)));
    hint->setIcon(0, StandardIcon(QStyle::SP_MessageBoxInformation));
    hint->setFlags(Qt::ItemIsEnabled);  // not selectable: no action can take it for a server
    hint->setToolTip(0, tr("Register a Common Server with \"Add CS\" on the tool bar or Utils > Add Common "
                           "Server."));
    QFont font = hint->font(0);
    font.setItalic(true);
    hint->setFont(0, font);
    return;
  }
  for (const auto& url : FClient->CSURLs()) {
    auto* server = new QTreeWidgetItem(FTree, QStringList(QString::fromStdString(url)));
    server->setData(0, kLabelRole, QVariant::fromValue(ServerLabelOf(*FClient, QString::fromStdString(url))));
    SetServerState(server, TServerState::ssNotLoaded);  // adds the placeholder
    server->setExpanded(false);
  }
}

void TListStructForm::SetServerState(QTreeWidgetItem* server, TServerState state, const QString& failure) {
  const QString url = server->text(0);
  server->setData(0, kStateRole, static_cast<int>(state));
  server->setData(0, kFailureRole, state == TServerState::ssFailed ? failure : QString());
  // The URL is often wider than the browser: the tooltip is the one place it can always be read whole.
  QString tip = url;
  if (const QString label = BadgeDescription(LabelOf(server)); !label.isEmpty())
    tip += QLatin1Char('\n') + label;
  QIcon icon = ServerIcon();
  switch (state) {
    case TServerState::ssNotLoaded:
      // A list that was never fetched (or whose fetch was cancelled) shows nothing it does not know.
      if (!HoldsNodes(server)) ReplaceChildren(server, {TextItem(QString(), NodeIcon())});
      break;
    case TServerState::ssWaiting:
    case TServerState::ssLoading: {
      const QString text = state == TServerState::ssLoading ? tr("Loading the node list\u2026")
                                                            : tr("Waiting for the running action\u2026");
      tip += QLatin1Char('\n') + text;
      icon = StandardIcon(QStyle::SP_BrowserReload);
      // Nodes from the last list stay usable while the new one comes; a bare placeholder says what happens.
      if (!HoldsNodes(server))
        ReplaceChildren(server, {TextItem(text, StandardIcon(QStyle::SP_BrowserReload))});
      break;
    }
    case TServerState::ssLoaded:
    case TServerState::ssEmpty:
      break;
    case TServerState::ssFailed: {
      const QString reason = Elided(failure.isEmpty() ? tr("no answer") : failure, kMaxReasonChars);
      tip += QLatin1Char('\n') + tr("Node list not loaded: ") + reason;
      icon = StandardIcon(QStyle::SP_MessageBoxWarning);
      // Nodes of an older list may no longer exist: they must not look current.
      QTreeWidgetItem* row = TextItem(ReasonRowText(failure.isEmpty() ? tr("no answer") : failure, url),
                                      StandardIcon(QStyle::SP_MessageBoxWarning));
      row->setToolTip(0, reason);
      ReplaceChildren(server, {row});
      break;
    }
  }
  server->setIcon(0, icon);
  server->setToolTip(0, tip);
}

void TListStructForm::ReplaceChildren(QTreeWidgetItem* server, const QList<QTreeWidgetItem*>& children) {
  const bool expanded = server->isExpanded();
  const bool applying = FApplying;
  FApplying = true;
  qDeleteAll(server->takeChildren());
  server->addChildren(children);
  // Qt forgets that an item was open once it has no children for a moment.
  if (expanded) server->setExpanded(true);
  FApplying = applying;
}

void TListStructForm::SelectionChanged(const QItemSelection& selected) {
  // A selection that merely went away (rows removed, tree rebuilt) opens nothing; one moved by the arrow keys
  // neither (Right or "+" expands).
  if (selected.indexes().isEmpty() || static_cast<TBrowserTree*>(FTree)->KeyMoving()) return;
  QTreeWidgetItem* current = FTree->itemFromIndex(selected.indexes().first());
  if (current == nullptr) return;
  QTreeWidgetItem* newTop = current;
  while (newTop->parent() != nullptr) newTop = newTop->parent();
  // One Common Server open at a time: selecting expands the new branch and collapses the one left.
  QTreeWidgetItem* oldTop = FSelectedTop.isValid() ? FTree->itemFromIndex(FSelectedTop) : nullptr;
  FSelectedTop = QPersistentModelIndex(FTree->indexFromItem(newTop));
  if (oldTop != nullptr && oldTop != newTop) oldTop->setExpanded(false);
  if (current->childCount() > 0 && !current->isExpanded()) current->setExpanded(true);
}

QTreeWidgetItem* TListStructForm::ServerItemOf(const QString& url) const {
  for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
    if (FTree->topLevelItem(i)->text(0) == url) return FTree->topLevelItem(i);
  }
  return nullptr;
}

bool TListStructForm::LoadingNow(const QString& url) const {
  return FLoadRunning && FLoadingGeneration == FGeneration && FLoadingUrl == url;
}

void TListStructForm::Expanding(QTreeWidgetItem* item) {
  if (FApplying || item == nullptr || item->parent() != nullptr || FClient == nullptr) return;
  if (item->childCount() == 0) return;  // the hint item
  const QString url = item->text(0);
  if ((LoadingNow(url) && !FJobs.Cancelled()) || FPending.contains(url)) return;  // already on its way
  if (FJobs.Busy()) {
    // One exchange at a time: this server waits its turn, the others stay usable.
    FPending.append(url);
    SetServerState(item, TServerState::ssWaiting);
    return;
  }
  StartLoad(item);
}

void TListStructForm::Collapsed(QTreeWidgetItem* item) {
  if (FApplying || item == nullptr || item->parent() != nullptr) return;
  const QString url = item->text(0);
  // The user left this server: a slow one must not keep the runner from the server chosen next.
  if (FPending.removeAll(url) > 0) {
    SetServerState(item, HoldsNodes(item) ? TServerState::ssLoaded : TServerState::ssNotLoaded);
  }
  if (LoadingNow(url) && !FJobs.Cancelled()) FJobs.Cancel();
}

void TListStructForm::StartNextPending() {
  while (!FPending.isEmpty() && !FJobs.Busy()) {
    QTreeWidgetItem* item = ServerItemOf(FPending.takeFirst());
    if (item != nullptr) StartLoad(item);
  }
}

void TListStructForm::StartLoad(QTreeWidgetItem* item) {
  const QString url = item->text(0);
  const quint64 generation = FGeneration;
  struct TResult {
    int32_t code = 1;
    bool cancelled = false;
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
        if (result->code == 0) return;
        result->cancelled = cancel != nullptr && cancel->load();
        if (failure.empty()) failure = "no answer";
        result->error = QString::fromStdString(failure);
        // Right after the client's own "Finish" line, so the reason sits next to the failure it explains.
        WriteLog(0, "Node list of " + url.toStdString() + " not loaded: " + failure, 0);
      },
      [this, url, generation, result]() {
        FLoadRunning = false;
        if (generation != FGeneration) return;
        QTreeWidgetItem* target = ServerItemOf(url);
        if (target == nullptr) return;
        if (result->code != 0 && result->cancelled) {
          // Not the server's fault: the branch simply was not loaded this time.
          SetServerState(target, HoldsNodes(target) ? TServerState::ssLoaded : TServerState::ssNotLoaded);
          return;
        }
        ApplyList(target, result->code, std::move(result->nodes), result->error);
      });
  if (!started) {
    FPending.append(url);
    SetServerState(item, TServerState::ssWaiting);
    return;
  }
  FLoadRunning = true;
  FLoadingGeneration = generation;
  FLoadingUrl = url;
  SetServerState(item, TServerState::ssLoading);
}

void TListStructForm::ApplyList(QTreeWidgetItem* item, int32_t result, TNodeList nodes,
                                const QString& error) {
  FTree->setUpdatesEnabled(false);
  try {
    if (result == 0) {
      SortNodeList(nodes);
      QList<QTreeWidgetItem*> children;
      for (const auto& [name, record] : nodes) {
        QTreeWidgetItem* child = TextItem(QString::fromStdString(name), NodeIcon());
        child->setData(0, kRecordRole, QVariant::fromValue(record));
        ShowRole(child, item->text(0));
        children.append(child);
      }
      ReplaceChildren(item, children);
      if (item->childCount() == 0)
        ReplaceChildren(item, {TextItem(QString::fromLatin1(NotFoundText), CrossIcon())});
      SetServerState(item, HoldsNodes(item) ? TServerState::ssLoaded : TServerState::ssEmpty);
    } else {
      SetServerState(item, TServerState::ssFailed, error);
    }
  } catch (const std::exception& e) {
    WriteErrorLog(e, "Structure list", "\"Get Structures List\"");
    ReplaceChildren(item, {TextItem(QString::fromLatin1(NotFoundText), CrossIcon())});
    SetServerState(item, TServerState::ssEmpty);
  }
  FTree->setUpdatesEnabled(true);
  emit ListLoaded(item->text(0));
}

}  // namespace qel
