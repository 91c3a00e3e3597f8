#include "app/node/TablePage.h"

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QTimer>
#include <exception>

#include "app/node/MemTableModel.h"

namespace qel {
namespace {

constexpr int kColumnChars = 30;

}  // namespace

TTablePage::TTablePage(TMemDataWithXML& table, const QColor& master, const QColor& slave, QWidget* parent)
    : QTableView(parent), FModel(new TMemTableModel(table, master, slave, this)) {
  setObjectName(QString::fromStdString(table.Name));
  // Header sizes are set before the model arrives: once a large table's rows exist, each change would be
  // applied (and signalled) row by row. Fixed row heights keep the header from measuring rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  setModel(FModel);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);

  // The row the navigator works on must stay visible when the grid loses focus to a tool bar button.
  QPalette colours = palette();
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  }
  setPalette(colours);

  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { ViewRowChanged(current); });
  connect(FModel, &TMemTableModel::CursorMoved, this, &TTablePage::TableRowChanged);
  // The table picks its new current row after the removal's notifications: follow once it has.
  connect(FModel, &TMemTableModel::RowsGone, this, &TTablePage::FollowTable, Qt::QueuedConnection);
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    SetGridWidths();
    FollowTable();
  });
  SetGridWidths();
  FollowTable();
}

TMemDataWithXML& TTablePage::Table() const {
  return FModel->Table();
}

void TTablePage::SetGridWidths() {
  const int width = fontMetrics().averageCharWidth() * kColumnChars;
  horizontalHeader()->setDefaultSectionSize(width);
  for (int col = 0; col < FModel->columnCount(); ++col) setColumnWidth(col, width);
}

void TTablePage::CommitEditor() {
  if (state() != QAbstractItemView::EditingState) return;
  for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!editor->isVisible()) continue;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TTablePage::DiscardEditor() {
  if (state() != QAbstractItemView::EditingState) return;
  for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (editor->isVisible()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }
}

void TTablePage::ViewRowChanged(const QModelIndex& current) {
  if (FSyncing || FModel->Applying() || FModel->Changing() || !current.isValid()) return;
  TMemDataWithXML& table = Table();
  if (!table.Active()) return;
  const QPersistentModelIndex target(current);
  try {
    const bool editing = table.Editing();
    if (table.RecNo() == target.row() && !editing) return;
    // Settling the pending row first (kept when typed into, else dropped) may remove a new row, so the
    // target row is read again afterwards.
    if (editing && table.RecNo() != target.row()) table.PostOrCancelPendingRow();
    if (target.isValid() && table.RecNo() != target.row()) table.MoveTo(target.row());
  } catch (const std::exception& e) {
    emit Failed(QString::fromStdString(e.what()));
    // Not from inside the selection model's own signal: it is still changing the current index.
    QTimer::singleShot(0, this, &TTablePage::FollowTable);
  }
}

void TTablePage::TableRowChanged(int row) {
  if (FModel->Applying()) return;
  FollowRow(row);
}

void TTablePage::FollowTable() {
  FollowRow(Table().RecNo());
}

void TTablePage::FollowRow(int row) {
  if (row < 0 || row >= FModel->rowCount()) return;
  const QModelIndex current = currentIndex();
  if (current.isValid() && current.row() == row) return;
  FSyncing = true;
  const QModelIndex next = FModel->index(row, current.isValid() ? current.column() : 0);
  selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(next);
  FSyncing = false;
}

}  // namespace qel
