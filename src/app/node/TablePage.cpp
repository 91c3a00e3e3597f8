/*
 * Shows one in-memory table as an editable grid. TMemTableModel wraps the table, TGridProxy sorts
 * and filters it for the view, and TFilterHeader holds the column filter fields. The page keeps
 * the view's current row and the table's record cursor in step both ways: ViewRowChanged moves the
 * table when the user moves, and FollowRow moves the view when the table moves, with FSyncing
 * breaking the loop. Copy, paste, undo, redo and revert go through the shared TEditHistory, and
 * each outcome is reported through the Done or Failed signals. Column widths and order can be
 * restored from a remembered layout and read back with ColumnLayout.
 */
#include "app/node/TablePage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <map>

#include "app/Language.h"
#include "app/node/FilterHeader.h"
#include "app/node/GridProxy.h"
#include "app/node/MemTableModel.h"
#include "editor/EditHistory.h"

namespace qel {
namespace {

// The default column width is counted in average characters, so at 7 px per character a column is
// 210 px. A remembered width is clamped to at most kMaxRememberedWidth.
constexpr int kColumnChars = 30;
constexpr int kMaxRememberedWidth = 4000;
// Column 0 of the table is its hidden record id; the grid starts at column 1.
constexpr int kFirstShown = 1;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// one and many are whole translated phrases with %1 for the count, so a language with other plural rules can
// word "many" to fit every count.
QString Count(int n, const QString& one, const QString& many) {
  // For example, Count(3, "%1 row", "%1 rows") gives "3 rows". A count of 0 also takes the many
  // form.
  return (n == 1 ? one : many).arg(n);
}

// ekEdit and any value not listed fall through to "cell edit".
QString KindText(TEditKind kind) {
  switch (kind) {
    case TEditKind::ekNewRow:
      return QCoreApplication::translate("qel::TTablePage", "new row");
    case TEditKind::ekDelete:
      return QCoreApplication::translate("qel::TTablePage", "row deletion");
    case TEditKind::ekPaste:
      return QCoreApplication::translate("qel::TTablePage", "paste");
    case TEditKind::ekRevert:
      return QCoreApplication::translate("qel::TTablePage", "revert");
    case TEditKind::ekCopy:
      return QCoreApplication::translate("qel::TTablePage", "copied rows");
    case TEditKind::ekEdit:
      break;
  }
  return QCoreApplication::translate("qel::TTablePage", "cell edit");
}

// Cell editors take one line: text pasted into one with tabs or line breaks (cells of a spreadsheet) keeps
// only its first cell, and the page says how to paste them all.
class TCellDelegate : public QStyledItemDelegate {
 public:
  // The page is both the delegate's parent and the object whose Failed signal reports truncated
  // pastes.
  explicit TCellDelegate(TTablePage* page) : QStyledItemDelegate(page), FPage(page) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // Only QLineEdit editors get the guard. Any other editor is returned unchanged.
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // textEdited comes only from user input, not from setText, so the truncating setText below
      // does not run the check again. For example, "a\tb\nc" is cut at index 1 and leaves "a".
      QObject::connect(line, &QLineEdit::textEdited, line, [line, page = FPage](const QString& text) {
        static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
        const int cut = text.indexOf(breaks);
        if (cut < 0) return;
        line->setText(text.left(cut));
        emit page->Failed(
            QCoreApplication::translate("qel::TTablePage",
                                        "Only the first cell of the pasted text was taken: to paste several "
                                        "cells, close the editor (Esc) and paste into the grid (Ctrl+V)"));
      });
    }
    return editor;
  }

 private:
  TTablePage* FPage;
};

}  // namespace

// The header is installed before setModel, and the model is told of the history right after it,
// before any edit action exists.
TTablePage::TTablePage(TMemDataWithXML& table, const QColor& master, const QColor& slave,
                       TEditHistory* history, QWidget* parent)
    : QTableView(parent),
      FModel(new TMemTableModel(table, master, slave, this)),
      FProxy(new TGridProxy(FModel, this)),
      FHeader(new TFilterHeader(this)),
      FHistory(history) {
  setObjectName(Q(table.Name));
  // Header sizes are set before the model arrives: once a large table's rows exist, each change would be
  // applied (and signalled) row by row. Fixed row heights keep the header from measuring rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Each row is the font height plus 6 px.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setHorizontalHeader(FHeader);
  FHeader->setSectionResizeMode(QHeaderView::Interactive);
  setModel(FProxy);
  FModel->SetHistory(FHistory);
  FHeader->SetColumns(FModel->columnCount());
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With AnyKeyPressed any typed key opens an editor. That is why keyPressEvent has to catch the
  // edit actions' shortcuts first.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);
  setItemDelegate(new TCellDelegate(this));

  // The row the navigator works on must stay visible when the grid loses focus to a tool bar button.
  QPalette colours = palette();
  // The inactive highlight colours are copied from the active ones. The model gets the resulting
  // palette here, and again from changeEvent after each palette change.
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  }
  setPalette(colours);
  FModel->SetPalette(palette());

  // A header click moves the column to its next sort state. The indicator shows only while some
  // column is sorted, and FollowTable then selects the table's current row again at its new view
  // position.
  connect(FHeader, &QHeaderView::sectionClicked, this, [this](int column) {
    FProxy->CycleSort(column);
    FHeader->setSortIndicatorShown(FProxy->SortColumn() >= 0);
    if (FProxy->SortColumn() >= 0) FHeader->setSortIndicator(FProxy->SortColumn(), FProxy->SortOrder());
    FollowTable();
  });
  connect(FHeader, &TFilterHeader::FilterEdited, this, &TTablePage::ApplyFilter);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { ViewRowChanged(current); });
  connect(FModel, &TMemTableModel::CursorMoved, this, &TTablePage::TableRowChanged);
  // The table picks its new current row after the removal's notifications: follow once it has.
  connect(FModel, &TMemTableModel::RowsGone, this, &TTablePage::FollowTable, Qt::QueuedConnection);
  // After a reset, the header's filter fields are rebuilt when their count differs from the
  // proxy's non-empty pattern list. Widths, the current row and the shown count are then
  // refreshed.
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    if (FHeader->count() != static_cast<int>(FProxy->Patterns().size()) && !FProxy->Patterns().isEmpty())
      FHeader->SetColumns(FModel->columnCount());
    SetGridWidths();
    FollowTable();
    emit ShownChanged();
  });
  connect(FModel, &TMemTableModel::TableStateChanged, this, &TTablePage::UpdateEditActions);
  // The row header samples only some of its sections for its width: record numbers that gain a digit (a
  // paste past 99 999) would be cut. The current row's number is drawn bold.
  const auto fitRowNumbers = [this] {
    QFont bold = verticalHeader()->font();
    bold.setBold(true);
    // Taking the maximum with 1 gives an empty table one digit. A table of 100 000 rows gives 6
    // digits, so the width is that of "000000" in bold plus 12 px.
    const int digits = static_cast<int>(QString::number(std::max(FModel->rowCount(), 1)).size());
    verticalHeader()->setMinimumWidth(
        QFontMetrics(bold).horizontalAdvance(QString(digits, QLatin1Char('0'))) + 12);
  };
  fitRowNumbers();
  connect(FModel, &QAbstractItemModel::rowsInserted, this, fitRowNumbers);
  connect(FModel, &QAbstractItemModel::modelReset, this, fitRowNumbers);
  // Rows the filters hide change the total without reaching the view.
  connect(FModel, &QAbstractItemModel::rowsInserted, this, &TTablePage::ShownChanged);
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, &TTablePage::ShownChanged);
  // The actions must exist before UpdateEditActions runs on any model signal.
  MakeEditActions();
  SetGridWidths();
  FollowTable();
}

// A copy is kept for the paste calls, which take it as an argument, and the model gets its own
// copy.
void TTablePage::SetCellCheck(TCellCheck check) {
  FCheck = check;
  FModel->SetCellCheck(std::move(check));
}

TMemDataWithXML& TTablePage::Table() const {
  return FModel->Table();
}

// Each action fires only while the grid itself has focus and is collected in FEditActions so
// keyPressEvent can find it. The revert actions have no keys, and their enabling follows Undo.
void TTablePage::MakeEditActions() {
  const auto add = [this](const QString& text, QKeySequence keys, auto slot) {
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    FEditActions << action;
    return action;
  };
  add(tr("&Copy"), QKeySequence::Copy, [this] { CopySelection(false); });
  add(tr("Copy with &headers"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
      [this] { CopySelection(true); });
  add(tr("&Paste"), QKeySequence::Paste, [this] { Paste(false); });
  add(tr("Paste as &new rows"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] { Paste(true); });
  FUndoAction = add(tr("&Undo"), QKeySequence::Undo, [this] { Undo(); });
  FRedoAction = add(tr("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { Redo(); });
  // Redo answers both Ctrl+Y and the platform's own redo key.
  FRedoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
  FRevertActions << add(tr("Revert c&ell"), QKeySequence(), [this] { Revert(true); });
  FRevertActions << add(tr("Revert r&ow"), QKeySequence(), [this] { Revert(false); });
  FRevertActions << add(tr("Revert &table"), QKeySequence(), [this] { RevertTable(); });
  add(tr("C&lear filters"), QKeySequence(), [this] { ClearFilters(); });
  UpdateEditActions();
}

// A null history disables undo, redo and all three reverts. The undo and redo texts name the kind
// of step they would undo or redo.
void TTablePage::UpdateEditActions() {
  const bool undo = FHistory != nullptr && FHistory->CanUndo();
  const bool redo = FHistory != nullptr && FHistory->CanRedo();
  FUndoAction->setEnabled(undo);
  for (QAction* revert : FRevertActions) revert->setEnabled(undo);
  FRedoAction->setEnabled(redo);
  FUndoAction->setText(undo ? tr("&Undo %1").arg(KindText(FHistory->UndoKind())) : tr("&Undo"));
  FRedoAction->setText(redo ? tr("&Redo %1").arg(KindText(FHistory->RedoKind())) : tr("&Redo"));
}

// Every column first gets the default width and its logical position. Then each remembered name
// found among the header texts takes its remembered width and the next visual position, in
// remembered order. Names the model lacks are skipped, and columns not remembered follow.
void TTablePage::SetGridWidths() {
  const int width = fontMetrics().averageCharWidth() * kColumnChars;
  FHeader->setDefaultSectionSize(width);
  for (int col = 0; col < FModel->columnCount(); ++col) {
    setColumnWidth(col, width);
    // The table's own order first: what is remembered is laid over it, and without memory it is the order.
    if (col < FHeader->count()) FHeader->moveSection(FHeader->visualIndex(col), col);
  }
  if (FRemembered.IsEmpty()) return;
  // If two columns share a header text, QMap insert keeps the later one.
  QMap<QString, int> logicalOf;
  for (int col = 0; col < FModel->columnCount(); ++col)
    logicalOf.insert(FModel->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(), col);
  int place = 0;
  for (const auto& [name, remembered] : FRemembered.Columns) {
    const auto it = logicalOf.constFind(name);
    if (it == logicalOf.cend()) continue;
    // A width from another screen or a damaged file still leaves a column that can be seen and grabbed.
    setColumnWidth(*it, std::clamp(remembered, FHeader->minimumSectionSize(), kMaxRememberedWidth));
    // For example, a remembered list of B then A over columns A, B, C gives B, A, C. A width of
    // 9000 is clamped to 4000.
    FHeader->moveSection(FHeader->visualIndex(*it), place++);
  }
}

void TTablePage::SetRememberedColumns(const TColumnLayout& layout) {
  FRemembered = layout;
  SetGridWidths();
}

// Columns are listed in visual order, each with its header text and current width, the same form
// that SetRememberedColumns reads back.
TColumnLayout TTablePage::ColumnLayout() const {
  TColumnLayout layout;
  for (int visual = 0; visual < FHeader->count(); ++visual) {
    const int col = FHeader->logicalIndex(visual);
    if (col < 0 || col >= FModel->columnCount()) continue;
    layout.Columns.append(
        {FModel->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(), FHeader->sectionSize(col)});
  }
  return layout;
}

// Open editors are visible direct children of the viewport. Each one is committed and then closed,
// so typed text reaches the table before a paste reads or overwrites cells.
void TTablePage::CommitEditor() {
  if (state() != QAbstractItemView::EditingState) return;
  for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!editor->isVisible()) continue;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

// Closing with RevertModelCache drops the typed text without writing it.
void TTablePage::DiscardEditor() {
  if (state() != QAbstractItemView::EditingState) return;
  for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (editor->isVisible()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }
}

// Accepts both proxy and source indexes. It returns -1 for an invalid index or one the proxy
// cannot map.
int TTablePage::TableRow(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  const QModelIndex source = index.model() == FProxy ? FProxy->mapToSource(index) : index;
  return source.isValid() ? source.row() : -1;
}

int TTablePage::ShownRows() const {
  return FProxy->rowCount();
}

void TTablePage::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) FModel->SetPalette(palette());
}

// Keys are not intercepted while an editor is open, so Ctrl+C and Ctrl+V act on the editor's text.
// A matching key is consumed even when its action is disabled.
void TTablePage::keyPressEvent(QKeyEvent* event) {
  // The shortcuts of the edit actions reach the grid first as key presses: the grid's own Ctrl+C copies one
  // cell, so they are taken here.
  for (QAction* action : FEditActions) {
    for (const QKeySequence& keys : action->shortcuts()) {
      if (!keys.isEmpty() && keys == QKeySequence(event->keyCombination()) && state() != EditingState) {
        if (action->isEnabled()) action->trigger();
        event->accept();
        return;
      }
    }
  }
  QTableView::keyPressEvent(event);
}

// Rows come in ascending view order from the map. Columns span the smallest to largest selected
// column, with empty strings for gaps. For example, selecting (2,1), (2,3) and (5,2) gives two
// rows of three cells. The clipboard gets both tab text and HTML, and the count reported is of
// rows.
void TTablePage::CopySelection(bool headers) {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  if (selected.isEmpty()) {
    emit Failed(tr("Nothing is selected: nothing was copied"));
    return;
  }
  // The selection's bounding rows and columns in view order; cells outside the selection stay empty.
  std::map<int, std::map<int, QString>> cells;
  int firstCol = selected.first().column();
  int lastCol = firstCol;
  for (const QModelIndex& index : selected) {
    cells[index.row()][index.column()] = index.data(Qt::DisplayRole).toString();
    firstCol = std::min(firstCol, index.column());
    lastCol = std::max(lastCol, index.column());
  }
  TTabRows rows;
  if (headers) {
    // The header line uses the proxy's column titles over the same column span.
    rows.emplace_back();
    for (int c = firstCol; c <= lastCol; ++c)
      rows.back().push_back(FProxy->headerData(c, Qt::Horizontal).toString().toStdString());
  }
  for (const auto& [row, line] : cells) {
    rows.emplace_back();
    for (int c = firstCol; c <= lastCol; ++c) {
      const auto it = line.find(c);
      rows.back().push_back(it == line.end() ? std::string() : it->second.toStdString());
    }
  }
  auto* mime = new QMimeData;
  mime->setText(Q(FormatTabText(rows)));
  mime->setHtml(Q(FormatHtmlTable(rows, headers)));
  // The clipboard takes ownership of the mime data.
  QApplication::clipboard()->setMimeData(mime);
  emit Done(tr("%1 copied").arg(Count(static_cast<int>(cells.size()), tr("%1 row"), tr("%1 rows"))));
}

void TTablePage::Paste(bool asNewRows) {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (mime == nullptr || !mime->hasText()) {
    emit Failed(tr("The clipboard holds no text: nothing was pasted"));
    return;
  }
  PasteText(mime->text(), asNewRows);
}

// Nothing is written if the table cannot be changed or the text does not parse. Any open editor is
// committed first.
void TTablePage::PasteText(const QString& text, bool asNewRows) {
  TMemDataWithXML& table = Table();
  if (!table.CanModify()) {
    emit Failed(tr("%1 cannot be changed: nothing was pasted").arg(Q(table.Name)));
    return;
  }
  CommitEditor();
  TTabRows cells;
  try {
    cells = ParseTabText(text.toStdString());
  } catch (const std::exception& e) {
    emit Failed(ShownError(e));
    return;
  }
  // A paste goes to the selection's top left cell, as in a spreadsheet; without one, to the current cell.
  QModelIndex current = currentIndex();
  // The top and left are taken separately, so an irregular selection pastes at its bounding
  // corner.
  if (const QModelIndexList selected = selectionModel()->selectedIndexes(); !selected.isEmpty()) {
    int top = selected.first().row();
    int left = selected.first().column();
    for (const QModelIndex& index : selected) {
      top = std::min(top, index.row());
      left = std::min(left, index.column());
    }
    current = FProxy->index(top, left);
  }
  // A view column plus kFirstShown gives the table column, so view column 0 becomes table column
  // 1, past the hidden id.
  const int firstCol = (current.isValid() ? current.column() : 0) + kFirstShown;
  // The selection is saved so it can be put back after the paste.
  const QItemSelection before = selectionModel()->selection();
  TPasteResult result;
  if (asNewRows) {
    result = PasteRows(table, FHistory, firstCol, cells, FCheck);
  } else {
    // One value pasted over several selected cells fills each of them, as in a spreadsheet.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // In the fill case, selected rows are grouped by column, and each column gets one PasteCells
    // call with the single value repeated once per row. Three cells in one column and two in
    // another take two calls and give filled = 5.
    if (cells.size() == 1 && cells[0].size() == 1 && selected.size() > 1) {
      std::map<int, std::vector<int>> byColumn;
      for (const QModelIndex& index : selected) byColumn[index.column()].push_back(TableRow(index));
      bool wrote = false;
      int filled = 0;
      {
        // The braces end the step before the Undo below, so that Undo takes back the whole step.
        TEditStep step(FHistory, TEditKind::ekPaste);
        for (const auto& [column, rows] : byColumn) {
          result = PasteCells(table, FHistory, rows, column + kFirstShown, TTabRows(rows.size(), cells[0]),
                              FCheck);
          if (!result.Ok) break;
          wrote = true;
          filled += result.Cells;
        }
      }
      // All or nothing: the columns already filled go back with their step.
      if (!result.Ok && wrote && FHistory != nullptr) FHistory->Undo();
      // The reported count covers every column, not just the last call's.
      result.Cells = filled;
    } else {
      std::vector<int> rows;
      // Target rows start at the current view row and follow the view order. The list stops at the
      // last shown row, so it can hold fewer rows than the text has lines.
      const int start = current.isValid() ? current.row() : 0;
      for (int i = 0; i < static_cast<int>(cells.size()) && start + i < FProxy->rowCount(); ++i)
        rows.push_back(TableRow(FProxy->index(start + i, 0)));
      result = PasteCells(table, FHistory, rows, firstCol, cells, FCheck);
    }
  }
  if (!result.Ok) {
    emit Failed(ShownText(result.ShownError));
    return;
  }
  // New rows are checked against the active filters, and the view follows the last record, where
  // the new rows are expected.
  if (asNewRows && FProxy->Filtered()) FProxy->Refilter();
  if (asNewRows) FollowRow(table.RecordCount() - 1);
  if (!before.isEmpty()) selectionModel()->select(before, QItemSelectionModel::ClearAndSelect);
  UpdateEditActions();
  const int shown = FProxy->rowCount();
  QString done = asNewRows ? tr("%1 added").arg(Count(result.Rows, tr("%1 row"), tr("%1 rows")))
                           : tr("%1 pasted").arg(Count(result.Cells, tr("%1 cell"), tr("%1 cells")));
  // The last result.Rows records are counted as hidden when the proxy cannot map them. With 3
  // added and 2 hidden, the message ends with "the filters hide 2 of them".
  if (asNewRows && FProxy->Filtered() && shown < FModel->rowCount()) {
    int hidden = 0;
    for (int row = table.RecordCount() - result.Rows; row < table.RecordCount(); ++row)
      if (!FProxy->mapFromSource(FModel->index(row, 0)).isValid()) ++hidden;
    if (hidden == result.Rows)
      done += tr(": the filters hide them (Clear filters shows every row)");
    else if (hidden > 0)
      done += tr(": the filters hide %1 of them (Clear filters shows every row)").arg(hidden);
  }
  emit Done(done);
}

void TTablePage::Undo() {
  if (FHistory == nullptr || !FHistory->CanUndo()) {
    emit Failed(tr("Nothing to undo since %1 was loaded or saved").arg(Q(Table().Name)));
    return;
  }
  // The kind is read before undoing, since afterwards UndoKind describes a different step.
  const QString what = KindText(FHistory->UndoKind());
  if (ChangeThroughHistory([this] { return FHistory->Undo(); }, tr("Undo failed: %1")))
    emit Done(tr("Undone: %1").arg(what));
}

void TTablePage::Redo() {
  if (FHistory == nullptr || !FHistory->CanRedo()) {
    emit Failed(tr("Nothing to redo"));
    return;
  }
  const QString what = KindText(FHistory->RedoKind());
  if (ChangeThroughHistory([this] { return FHistory->Redo(); }, tr("Redo failed: %1")))
    emit Done(tr("Redone: %1").arg(what));
}

// Column 0 asks for the whole row to be reverted. A cell revert maps its view column past the
// hidden id. With no history or no current row, nothing happens and nothing is reported.
void TTablePage::Revert(bool cellOnly) {
  const QModelIndex current = currentIndex();
  const int row = TableRow(current);
  if (FHistory == nullptr || row < 0) return;
  const int col = cellOnly ? current.column() + kFirstShown : 0;
  if (!ChangeThroughHistory([this, row, col] { return FHistory->Revert(row, col); },
                            tr("Revert failed: %1"))) {
    return;
  }
  emit Done(cellOnly ? tr("Cell reverted") : tr("Row reverted"));
}

void TTablePage::RevertTable() {
  if (FHistory == nullptr) return;
  if (ChangeThroughHistory([this] { return FHistory->RevertAll(); }, tr("Revert failed: %1")))
    emit Done(tr("%1 holds what was loaded or last saved again (Redo brings the changes back)")
                  .arg(Q(Table().Name)));
}

// The open editor is discarded first so its text does not land after the change. An exception or a
// false result is reported as Failed and returns false. Only success moves the view to the table's
// cursor, and the actions are refreshed on every path.
bool TTablePage::ChangeThroughHistory(const std::function<bool()>& change, const QString& failure) {
  DiscardEditor();
  bool changed = false;
  try {
    changed = change();
  } catch (const std::exception& e) {
    emit Failed(failure.arg(ShownError(e)));
    UpdateEditActions();
    return false;
  }
  UpdateEditActions();
  if (!changed) {
    emit Failed(tr("Nothing to revert: this holds what was loaded or last saved"));
    return false;
  }
  FollowTable();
  return true;
}

// A non-empty string from SetFilter is shown as the failure, and the view is left as it was.
void TTablePage::ApplyFilter(int column, const QString& pattern) {
  const QString error = FProxy->SetFilter(column, pattern);
  if (!error.isEmpty()) {
    emit Failed(error);
    return;
  }
  FollowTable();
  emit ShownChanged();
}

void TTablePage::ClearFilters() {
  FHeader->ClearFields();
  FProxy->ClearFilters();
  FollowTable();
  emit ShownChanged();
}

// Moves the table's cursor to the row the user picked in the view. The signal is ignored when
// FollowRow caused it (FSyncing), while the model is applying or changing, and when the table is
// inactive. The persistent index keeps pointing at the same row if settling a pending row removes
// one before it.
void TTablePage::ViewRowChanged(const QModelIndex& current) {
  if (FSyncing || FModel->Applying() || FModel->Changing() || !current.isValid()) return;
  TMemDataWithXML& table = Table();
  if (!table.Active()) return;
  const QPersistentModelIndex target(FProxy->mapToSource(current));
  try {
    const bool editing = table.Editing();
    if (table.RecNo() == target.row() && !editing) return;
    // Settling the pending row first (kept when typed into, else dropped) may remove a new row, so the
    // target row is read again afterwards.
    if (editing && table.RecNo() != target.row()) table.PostOrCancelPendingRow();
    if (target.isValid() && table.RecNo() != target.row()) table.MoveTo(target.row());
  } catch (const std::exception& e) {
    emit Failed(ShownError(e));
    // Not from inside the selection model's own signal: it is still changing the current index.
    QTimer::singleShot(0, this, &TTablePage::FollowTable);
  }
}

// Cursor moves made while the model applies changes are ignored.
void TTablePage::TableRowChanged(int row) {
  if (FModel->Applying()) return;
  FollowRow(row);
}

void TTablePage::FollowTable() {
  FollowRow(Table().RecNo());
}

// The view keeps its current column. Rows out of range, rows the proxy hides and the row already
// current are left alone. FSyncing makes ViewRowChanged ignore the current-row signal this causes,
// and the Rows flag selects the whole row.
void TTablePage::FollowRow(int row) {
  if (row < 0 || row >= FModel->rowCount()) return;
  const QModelIndex current = currentIndex();
  const QModelIndex next =
      FProxy->mapFromSource(FModel->index(row, current.isValid() ? current.column() : 0));
  // A row the filters hide stays the table's current row without being shown.
  if (!next.isValid()) return;
  if (current.isValid() && current.row() == next.row()) return;
  FSyncing = true;
  selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(next);
  FSyncing = false;
}

}  // namespace qel
