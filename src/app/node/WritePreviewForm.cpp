/*
 * Lists the preview's tables, changed ones at the top level and unchanged ones folded under one
 * group, and shows the picked table's row diff next to them. Each item stores its index into
 * FPreview.Tables under Qt::UserRole, and the group stores kGroupItem; ShowItem, SelectTable and
 * CurrentTable all tell a table from the group by that sign. The constructor builds the summary,
 * fills the list, and only then connects the list's current-item signal, so it shows the first
 * item itself. Focus starts on Cancel at construction and again on every show.
 */
#include "app/node/WritePreviewForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/ScreenFit.h"
#include "app/node/DiffModel.h"
#include "app/node/DiffView.h"

namespace qel {
namespace {

// UserRole value of the "Unchanged" group row: negative, so it can never be mistaken for a table
// index.
constexpr int kGroupItem = -1;

// Returns the named table only when it exists and reports Active(); otherwise nullptr, so the
// model gets no side for that table.
const TMemData* Held(const TNodeTables& tables, const std::string& name) {
  const TMemData* table = tables.FindTable(name);
  return table != nullptr && table->Active() ? table : nullptr;
}

// E.g. 3 added, 1 removed and 2 changed rows give "+3 −2 ~2" with Added=3, Removed=2; the minus
// sign is U+2212, not a hyphen.
QString Counts(const TTableDiff& diff) {
  return QStringLiteral("+%1 \u2212%2 ~%3").arg(diff.Added).arg(diff.Removed).arg(diff.ChangedRows);
}

// one and many are whole translated phrases with %1 for the count, so a language with other plural rules can
// word "many" to fit every count.
QString Plural(int n, const QString& one, const QString& many) {
  return (n == 1 ? one : many).arg(n);
}

}  // namespace

TWritePreviewForm::TWritePreviewForm(const QString& action, const QString& nodeName,
                                     const TWritePreview& preview, const TNodeTables& live,
                                     const TNodeTables& outgoing, QWidget* parent)
    : QDialog(parent),
      FPreview(preview),
      FLive(live),
      FOutgoing(outgoing),
      FSummary(new QLabel(this)),
      FView(new TDiffView(
          TDiffModel::TStyle::dsWrite,
          {QStringLiteral("PreviewTables"), QStringLiteral("PreviewDetail"), QStringLiteral("PreviewRows")},
          this)),
      FList(FView->List()),
      FDetail(FView->Detail()),
      FGrid(FView->Grid()),
      FModel(FView->Model()),
      FWrite(new QPushButton(tr("&Write"), this)),
      FCancel(new QPushButton(tr("Cancel"), this)) {
  setObjectName(QStringLiteral("WritePreviewForm"));
  setWindowTitle(tr("%1 \u2014 what changes on %2").arg(action, nodeName));
  setModal(true);

  const int changed = preview.ChangedTables();
  const int conflicts = preview.Conflicts();
  // E.g. action "Save", 2 changed tables, node N gives "Save: 2 tables change on N"; with 0
  // changed the action is left out.
  QString summary =
      changed == 0
          ? tr("Nothing changes on %1").arg(nodeName)
          : tr("%1: %2 on %3")
                .arg(action, changed == 1 ? tr("1 table changes") : tr("%1 tables change").arg(changed),
                     nodeName);
  // The conflict count is appended as a parenthesis after either wording.
  if (conflicts > 0) {
    summary += tr(" (%1 by someone else since you loaded it)")
                   .arg(Plural(conflicts, tr("%1 row changed"), tr("%1 rows changed")));
  }
  FSummary->setObjectName(QStringLiteral("PreviewSummary"));
  FSummary->setText(summary);
  FSummary->setWordWrap(true);
  FSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = FSummary->font();
  bold.setBold(true);
  FSummary->setFont(bold);
  auto* sign = new QLabel(this);
  // Twice the style's small icon size, so the warning sign stands out beside the bold summary.
  const int iconSize = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize) * 2;
  sign->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
  // Hidden without conflicts; the summary, stretched with factor 1, then takes the whole row.
  sign->setVisible(conflicts > 0);

  FList->setColumnCount(2);
  FList->setHeaderLabels({tr("Table"), tr("Rows")});
  FList->headerItem()->setToolTip(1, tr("Rows added (+), removed (\u2212) and changed (~)"));
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FillList();
  FView->FitList(200, 980);

  FWrite->setObjectName(QStringLiteral("BtnWrite"));
  FWrite->setToolTip(tr("Send the tables to %1").arg(nodeName));
  FCancel->setObjectName(QStringLiteral("BtnCancel"));
  FCancel->setToolTip(tr("Send nothing"));
  // Enter must never overwrite a live node by accident: only a deliberate click or Space on "Write" does.
  FWrite->setAutoDefault(false);
  FCancel->setDefault(true);
  connect(FWrite, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(sign, 0, Qt::AlignTop);
  top->addWidget(FSummary, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FWrite);
  buttons->addWidget(FCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(FView, 1);
  layout->addLayout(buttons);
  setTabOrder(FList, FGrid);
  setTabOrder(FGrid, FWrite);
  setTabOrder(FWrite, FCancel);
  resize(FitToScreen(this, QSize(980, 560)));

  // FillList already set the current item before this connection existed, so the first item is
  // shown by hand.
  connect(FList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowItem(item); });
  if (QTreeWidgetItem* first = FList->currentItem()) ShowItem(first);
  FCancel->setFocus(Qt::OtherFocusReason);
}

void TWritePreviewForm::FillList() {
  const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  QList<QTreeWidgetItem*> unchanged;
  QTreeWidgetItem* first = nullptr;
  // Changed tables go in as they come, in preview order; unchanged ones are held back for the
  // group.
  for (size_t i = 0; i < FPreview.Tables.size(); ++i) {
    const TPreviewTable& table = FPreview.Tables[i];
    auto* item = new QTreeWidgetItem(
        {QString::fromStdString(table.Diff.Name), table.Diff.Equal() ? tr("no change") : Counts(table.Diff)});
    // The index lets ShowItem find the entry wherever the item ends up, top level or under the
    // group.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    if (table.Diff.Equal()) {
      unchanged << item;
      continue;
    }
    if (table.Conflicts > 0) {
      item->setIcon(0, warning);
      const QString tip = tr("%1 on the node since this window loaded it")
                              .arg(Plural(table.Conflicts, tr("%1 row changed"), tr("%1 rows changed")));
      item->setToolTip(0, tip);
      item->setToolTip(1, tip);
    }
    FList->addTopLevelItem(item);
    if (first == nullptr) first = item;
  }
  if (!unchanged.isEmpty()) {
    // Tables the write sends as the node holds them: nothing to review, so out of the way.
    auto* group = new QTreeWidgetItem({tr("Unchanged (%1)").arg(unchanged.size()), QString()});
    group->setData(0, Qt::UserRole, kGroupItem);
    group->setToolTip(0, tr("Tables the write sends as the node holds them"));
    group->addChildren(unchanged);
    FList->addTopLevelItem(group);
    group->setExpanded(false);
    // When every table is unchanged, the group becomes current and ShowItem shows its explanatory
    // text.
    if (first == nullptr) first = group;
  }
  FList->expandAll();  // measured with the group open, so its tables fit too
  FList->resizeColumnToContents(0);
  FList->resizeColumnToContents(1);
  // Collapses every top-level item again after measuring; only the group has children.
  for (int i = 0; i < FList->topLevelItemCount(); ++i) FList->topLevelItem(i)->setExpanded(false);
  if (first != nullptr) FList->setCurrentItem(first);
}

void TWritePreviewForm::ShowItem(QTreeWidgetItem* item) {
  // A null item is treated like the group; the range check also rejects any index past the table
  // list.
  const int index = item != nullptr ? item->data(0, Qt::UserRole).toInt() : kGroupItem;
  if (item == nullptr || index < 0 || static_cast<size_t>(index) >= FPreview.Tables.size()) {
    FModel->Clear();
    FDetail->setText(item == nullptr ? QString()
                                     : tr("These tables are sent as the node holds them: nothing "
                                          "in them changes."));
    return;
  }
  const TPreviewTable& table = FPreview.Tables[static_cast<size_t>(index)];
  const std::string& name = table.Diff.Name;
  const QString shown = QString::fromStdString(name);
  // The pointers point into FPreview, a member copy, so they stay valid for the dialog's life.
  FModel->Show(&table.Diff, Held(FLive, name), Held(FOutgoing, name), &table.ChangedOnNode);
  // Reached for tables under the group: the diff is shown, but the caption says nothing changes.
  if (table.Diff.Equal()) {
    FDetail->setText(tr("%1: nothing changes.").arg(shown));
    return;
  }
  // E.g. "T: 3 added, 1 removed, 2 changed (the node has no such table yet); 1 row changed on the
  // node since you loaded it." with the period added last.
  QString detail = tr("%1: %2 added, %3 removed, %4 changed")
                       .arg(shown)
                       .arg(table.Diff.Added)
                       .arg(table.Diff.Removed)
                       .arg(table.Diff.ChangedRows);
  if (table.Diff.MissingBefore) detail += tr(" (the node has no such table yet)");
  if (table.Conflicts > 0) {
    detail += tr("; %1 on the node since you loaded it")
                  .arg(Plural(table.Conflicts, tr("%1 row changed"), tr("%1 rows changed")));
  }
  FDetail->setText(detail + QLatin1Char('.'));
  FitDiffColumns(*FGrid);
  // Makes the first diff row current and selects it as a whole row; an empty model leaves the
  // grid's selection as it was.
  if (FModel->rowCount() > 0) {
    FGrid->selectionModel()->setCurrentIndex(FModel->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FGrid->scrollToTop();
  }
}

QString TWritePreviewForm::SummaryText() const {
  return FSummary->text();
}

QString TWritePreviewForm::DetailText() const {
  return FDetail->text();
}

bool TWritePreviewForm::SelectTable(const QString& name) {
  // Walks every item, group children included; the group is skipped by its negative index, and the
  // first exact-text match wins.
  for (QTreeWidgetItemIterator it(FList); *it != nullptr; ++it) {
    const int index = (*it)->data(0, Qt::UserRole).toInt();
    if (index >= 0 && (*it)->text(0) == name) {
      // Opens the folded group so the chosen table is visible.
      if ((*it)->parent() != nullptr) (*it)->parent()->setExpanded(true);
      FList->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

QString TWritePreviewForm::CurrentTable() const {
  const QTreeWidgetItem* item = FList->currentItem();
  // The group and an empty selection both give "".
  return item != nullptr && item->data(0, Qt::UserRole).toInt() >= 0 ? item->text(0) : QString();
}

void TWritePreviewForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Puts focus back on Cancel each time the dialog appears, so a Space press cancels rather than
  // writes.
  FCancel->setFocus(Qt::OtherFocusReason);
}

}  // namespace qel
