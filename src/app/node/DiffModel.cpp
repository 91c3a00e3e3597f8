/*
 * Presents a TTableDiff as a read-only Qt table: column 0 names the kind of each row, and the
 * other columns show cell values from the before and after tables. Show rebuilds the entry and
 * column lists within one model reset. In write style, entries follow the diff's own order and key
 * and changed columns come first; in compare style, entries follow the before table's rows,
 * optionally with equal rows, followed by the rows found only on the other side. data derives
 * text, tooltips, tints, fonts and custom roles from each entry, and treats rows flagged in
 * changedOnNode as conflicts.
 */
#include "app/node/DiffModel.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QPalette>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <exception>

#include "app/Palette.h"
#include "text/Ascii.h"

namespace qel {
namespace {

// Tints as they look on white, laid over the palette's base when drawn: distinct enough to tell apart at a
// glance; the changed cells themselves are the strongest, since they are what the eye looks for.
const QColor kAddedColour(0xd4, 0xef, 0xd4);
const QColor kRemovedColour(0xf6, 0xd3, 0xd3);
const QColor kChangedRowColour(0xff, 0xf5, 0xd1);
const QColor kChangedCellColour(0xff, 0xdc, 0x6a);
// Used only for the kind cell of a conflicting row; Tint checks it before every other tint.
const QColor kConflictColour(0xf3, 0xa8, 0x72);

// A cell is drawn on one line and cut short; the tooltip holds more of it.
constexpr int kShownChars = 200;
// SideText caps each side at kTipChars, and data caps what the cell shows at kShownChars, so a
// 500-character value is shown cut but appears whole in its tooltip.
constexpr int kTipChars = 1000;

// Separates the before and after values in a changed cell.
const QString kArrow = QStringLiteral(" \u2192 ");

}  // namespace

// Rows get a fixed height of one text line plus 6 pixels, matching the disabled word wrap. The
// inactive highlight copies the active one, so the selected row stays marked when the grid loses
// focus.
void SetUpDiffGrid(QTableView& grid) {
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
  grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid.setTabKeyNavigation(false);
  grid.setWordWrap(false);
  grid.setAlternatingRowColors(false);
  grid.verticalHeader()->hide();
  grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 6);
  grid.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid.horizontalHeader()->setHighlightSections(false);
  QPalette colours = grid.palette();
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  grid.setPalette(colours);
}

// Fits each column to its contents plus one average character, clamped to between 10 and 45
// characters; with 7-pixel characters, a 500-pixel column becomes 315 and a 20-pixel one becomes
// 70.
void FitDiffColumns(QTableView& grid) {
  if (grid.model() == nullptr) return;
  const int chars = grid.fontMetrics().averageCharWidth();
  grid.resizeColumnsToContents();
  for (int c = 0; c < grid.model()->columnCount(); ++c)
    grid.setColumnWidth(c, std::clamp(grid.columnWidth(c) + chars, 10 * chars, 45 * chars));
}

QString TDiffModel::ConflictText() {
  return tr("Changed on the node since this window loaded it \u2014 writing replaces that change");
}

TDiffModel::TDiffModel(TStyle style, QObject* parent)
    : QAbstractTableModel(parent),
      FStyle(style),
      FWarning(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)) {}

// With a null diff, both tables are dropped. changedOnNode is used only if it holds one flag per
// diff row, otherwise no conflicts are shown. withEqual counts only in compare style.
void TDiffModel::Show(const TTableDiff* diff, const TMemData* before, const TMemData* after,
                      const std::vector<bool>* changedOnNode, bool withEqual) {
  beginResetModel();
  FDiff = diff;
  FBefore = diff != nullptr ? before : nullptr;
  FAfter = diff != nullptr ? after : nullptr;
  FChangedOnNode = diff != nullptr && changedOnNode != nullptr && changedOnNode->size() == diff->Rows.size()
                       ? changedOnNode
                       : nullptr;
  FWithEqual = withEqual && FStyle == TStyle::dsCompare;
  FEntries.clear();
  FGridOfDiff.clear();
  FColumns.clear();
  if (FDiff != nullptr) {
    const auto& rows = FDiff->Rows;
    const auto kindOf = [](TRowChange change) {
      return change == TRowChange::rcAdded     ? TKind::dkAdded
             : change == TRowChange::rcRemoved ? TKind::dkRemoved
                                               : TKind::dkChanged;
    };
    if (FStyle == TStyle::dsWrite) {
      for (size_t i = 0; i < rows.size(); ++i)
        FEntries.push_back({kindOf(rows[i].Kind), static_cast<int>(i), rows[i].Before, rows[i].After});
    } else {
      // The window's rows keep their order, so the grid reads like the window's page.
      const int beforeRows = FBefore != nullptr && FBefore->Active() ? FBefore->RecordCount() : 0;
      std::vector<int> diffOfBefore(static_cast<size_t>(beforeRows), -1);
      for (size_t i = 0; i < rows.size(); ++i) {
        const int b = rows[i].Before;
        // Maps each before row to the diff row that refers to it; before rows left at -1 have no
        // diff entry and are equal rows.
        if (b >= 0 && b < beforeRows) diffOfBefore[static_cast<size_t>(b)] = static_cast<int>(i);
      }
      for (int b = 0; b < beforeRows; ++b) {
        const int d = diffOfBefore[static_cast<size_t>(b)];
        if (d >= 0) {
          const TRowDiff& r = rows[static_cast<size_t>(d)];
          FEntries.push_back({kindOf(r.Kind), d, b, r.After});
        } else if (FWithEqual) {
          FEntries.push_back({TKind::dkEqual, -1, b, -1});
        }
      }
      // Rows found only on the other side have no before row, so they follow at the end, in diff
      // order.
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Kind == TRowChange::rcAdded)
          FEntries.push_back({TKind::dkAdded, static_cast<int>(i), -1, rows[i].After});
    }
    // Inverse map from diff row to grid row, -1 where a diff row got no grid row.
    FGridOfDiff.assign(rows.size(), -1);
    for (size_t g = 0; g < FEntries.size(); ++g)
      if (FEntries[g].Diff >= 0) FGridOfDiff[static_cast<size_t>(FEntries[g].Diff)] = static_cast<int>(g);

    const auto& names = FDiff->Columns;
    std::vector<bool> key(names.size(), false), changed(names.size(), false);
    for (size_t c = 0; c < names.size(); ++c)
      key[c] =
          std::find(FDiff->KeyColumns.begin(), FDiff->KeyColumns.end(), names[c]) != FDiff->KeyColumns.end();
    for (const TRowDiff& r : rows)
      for (const int c : r.Changed)
        if (c >= 0 && static_cast<size_t>(c) < names.size()) changed[static_cast<size_t>(c)] = true;
    std::vector<int> order;
    if (FStyle == TStyle::dsWrite) {
      // What identifies a row first, then what the write changes, then the rest for context.
      for (size_t c = 0; c < names.size(); ++c)
        if (key[c]) order.push_back(static_cast<int>(c));
      for (size_t c = 0; c < names.size(); ++c)
        if (!key[c] && changed[c]) order.push_back(static_cast<int>(c));
      for (size_t c = 0; c < names.size(); ++c)
        if (!key[c] && !changed[c]) order.push_back(static_cast<int>(c));
    } else {
      for (size_t c = 0; c < names.size(); ++c) order.push_back(static_cast<int>(c));
    }
    for (const int c : order) {
      const std::string& name = names[static_cast<size_t>(c)];
      TColumn column;
      column.Index = c;
      // Each side's field position is looked up by name and is -1 when that side lacks the column.
      column.Before = FBefore != nullptr ? FBefore->FindField(name) : -1;
      column.After = FAfter != nullptr ? FAfter->FindField(name) : -1;
      column.Key = key[static_cast<size_t>(c)];
      // A column named PASS in any letter case is shown masked.
      column.Secret = AsciiUpper(name) == "PASS";
      FColumns.push_back(column);
    }
  }
  endResetModel();
}

int TDiffModel::DiffRow(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= FEntries.size()) return -1;
  return FEntries[static_cast<size_t>(row)].Diff;
}

int TDiffModel::GridRow(int diffRow) const {
  if (diffRow < 0 || static_cast<size_t>(diffRow) >= FGridOfDiff.size()) return -1;
  return FGridOfDiff[static_cast<size_t>(diffRow)];
}

QString TDiffModel::ColumnName(int column) const {
  // Model column 0 is the kind column, so FColumns is indexed from column 1.
  if (column < 1 || column > static_cast<int>(FColumns.size()) || FDiff == nullptr) return {};
  return QString::fromStdString(
      FDiff->Columns[static_cast<size_t>(FColumns[static_cast<size_t>(column - 1)].Index)]);
}

int TDiffModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FEntries.size());
}

int TDiffModel::columnCount(const QModelIndex& parent) const {
  // With no diff there are no columns, not even the kind column.
  return parent.isValid() || FDiff == nullptr ? 0 : static_cast<int>(FColumns.size()) + 1;
}

QString TDiffModel::KindText(const TEntry& entry) const {
  const bool write = FStyle == TStyle::dsWrite;
  switch (entry.Kind) {
    case TKind::dkAdded:
      return write ? tr("Added") : tr("Only in other");
    case TKind::dkRemoved:
      return write ? tr("Removed") : tr("Only here");
    case TKind::dkChanged:
      return tr("Changed");
    case TKind::dkEqual:
      break;
  }
  return tr("Equal");
}

bool TDiffModel::Conflict(const TEntry& entry) const {
  // A row is a conflict only if it has a diff entry and its flag in changedOnNode is set.
  return FChangedOnNode != nullptr && entry.Diff >= 0 && (*FChangedOnNode)[static_cast<size_t>(entry.Diff)];
}

bool TDiffModel::CellChanged(const TEntry& entry, const TColumn& column) const {
  // Only changed rows have changed cells; added and removed rows are tinted as whole rows instead.
  if (entry.Kind != TKind::dkChanged || entry.Diff < 0) return false;
  const auto& changed = FDiff->Rows[static_cast<size_t>(entry.Diff)].Changed;
  return std::find(changed.begin(), changed.end(), column.Index) != changed.end();
}

QString TDiffModel::SideText(const TMemData* table, int row, int field, bool secret) const {
  // Empty for a side that is not there: a null table, a negative row, or a field position of 0 or
  // below.
  if (table == nullptr || row < 0 || field <= 0) return {};
  QString text;
  try {
    text = QString::fromStdString(table->CellText(row, field));
  } catch (const std::exception&) {
    return QStringLiteral("?");  // a value that cannot be shown must not take the grid down
  }
  // A scrambled password is still a secret to whoever looks over the administrator's shoulder.
  if (secret && !text.isEmpty()) return QStringLiteral("***");
  // One line per row: a value's own line breaks are shown, not followed.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\u23ce"));
  // "\r\n" was replaced just before, so a Windows line break becomes one mark, not two.
  text.replace(QLatin1Char('\n'), QStringLiteral("\u23ce"));
  text.replace(QLatin1Char('\r'), QStringLiteral("\u23ce"));
  // Text longer than kTipChars is cut to that length and ends with an ellipsis.
  if (text.size() > kTipChars) text = text.left(kTipChars) + QStringLiteral("\u2026");
  return text;
}

// Added rows read only the after side; removed and equal rows read only the before side. A changed
// row shows its before value, and shows "before → after", such as "8080 → 8081", only in its
// changed cells.
QString TDiffModel::CellText(const TEntry& entry, const TColumn& column) const {
  switch (entry.Kind) {
    case TKind::dkAdded:
      return SideText(FAfter, entry.After, column.After, column.Secret);
    case TKind::dkRemoved:
    case TKind::dkEqual:
      return SideText(FBefore, entry.Before, column.Before, column.Secret);
    case TKind::dkChanged:
      break;
  }
  const QString before = SideText(FBefore, entry.Before, column.Before, column.Secret);
  if (!CellChanged(entry, column)) return before;
  return before + kArrow + SideText(FAfter, entry.After, column.After, column.Secret);
}

QString TDiffModel::CellTip(const TEntry& entry, const TColumn& column) const {
  QString tip;
  if (CellChanged(entry, column)) {
    const QString before = SideText(FBefore, entry.Before, column.Before, column.Secret);
    const QString after = SideText(FAfter, entry.After, column.After, column.Secret);
    tip = FStyle == TStyle::dsWrite ? tr("on the node: %1 / sent: %2").arg(before, after)
                                    : tr("here: %1 / other: %2").arg(before, after);
  } else {
    const QString text = CellText(entry, column);
    // An unchanged cell gets a tooltip only when its text is longer than what the grid shows.
    if (text.size() > kShownChars) tip = text;
  }
  if (Conflict(entry)) tip = tip.isEmpty() ? ConflictText() : tip + QLatin1Char('\n') + ConflictText();
  return tip;
}

// Priority is conflict mark, then changed cell, then row kind; equal rows get an invalid colour,
// which means no background.
QColor TDiffModel::Tint(const TEntry& entry, bool conflictMark, bool changedCell) const {
  if (conflictMark) return kConflictColour;
  if (changedCell) return kChangedCellColour;
  switch (entry.Kind) {
    case TKind::dkAdded:
      return kAddedColour;
    case TKind::dkRemoved:
      return kRemovedColour;
    case TKind::dkChanged:
      return kChangedRowColour;
    case TKind::dkEqual:
      break;
  }
  return {};
}

QVariant TDiffModel::data(const QModelIndex& index, int role) const {
  // Also covers the case of no diff, where columnCount is 0.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const TEntry& entry = FEntries[static_cast<size_t>(index.row())];
  const bool kindColumn = index.column() == 0;
  const TColumn* column = kindColumn ? nullptr : &FColumns[static_cast<size_t>(index.column() - 1)];
  const bool changed = column != nullptr && CellChanged(entry, *column);
  const bool conflict = Conflict(entry);
  switch (role) {
    case Qt::DisplayRole: {
      if (kindColumn) return KindText(entry);
      QString text = CellText(entry, *column);
      // The display is cut at kShownChars; the tooltip keeps up to kTipChars.
      if (text.size() > kShownChars) text = text.left(kShownChars) + QStringLiteral("\u2026");
      return text;
    }
    case Qt::ToolTipRole:
      if (!kindColumn) return CellTip(entry, *column);
      if (conflict) return ConflictText();
      switch (entry.Kind) {
        case TKind::dkAdded:
          return FStyle == TStyle::dsWrite ? tr("The node has no such row; the write adds it")
                                           : tr("Only the other side has this row");
        case TKind::dkRemoved:
          return FStyle == TStyle::dsWrite ? tr("The write deletes this row from the node")
                                           : tr("Only this window has this row");
        case TKind::dkChanged:
          return tr("The highlighted cells differ");
        case TKind::dkEqual:
          break;
      }
      return tr("Both sides hold this row alike");
    case Qt::DecorationRole:
      // Only the kind cell of a conflicting row carries the warning icon.
      if (kindColumn && conflict) return FWarning;
      return {};
    case Qt::BackgroundRole: {
      const QColor tint = Tint(entry, kindColumn && conflict, changed);
      // An invalid tint leaves the view's own background.
      if (!tint.isValid()) return {};
      return QBrush(TintOver(QGuiApplication::palette().color(QPalette::Base), tint));
    }
    case Qt::ForegroundRole: {
      // Equal rows keep the view's default text colour.
      if (entry.Kind == TKind::dkEqual) return {};
      const QPalette palette = QGuiApplication::palette();
      const QColor background =
          TintOver(palette.color(QPalette::Base), Tint(entry, kindColumn && conflict, changed));
      // In a write's changed row the unchanged cells are only there to recognise the row by.
      if (FStyle == TStyle::dsWrite && entry.Kind == TKind::dkChanged && column != nullptr && !changed &&
          !column->Key)
        return QBrush(QuietTextOn(background));
      // The text colour is chosen against the actual tinted background, starting from the
      // palette's text colour.
      return QBrush(ReadableTextOn(background, palette.color(QPalette::Text)));
    }
    case Qt::FontRole:
      // Changed cells and the kind cell of a conflicting row are bold, which matches their
      // stronger tints.
      if (changed || (kindColumn && conflict)) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    // The custom roles expose the kind and the flags as plain values for code that reads the
    // model.
    case KindRole:
      return static_cast<int>(entry.Kind);
    case ChangedRole:
      return changed;
    case ConflictRole:
      return conflict;
    default:
      return {};
  }
}

QVariant TDiffModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical header labels count rows from 1.
  if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  if (section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return section == 0 ? tr("Kind") : ColumnName(section);
  if (role == Qt::ToolTipRole && section > 0 && FColumns[static_cast<size_t>(section - 1)].Key)
    return tr("Rows are matched by this column");
  return {};
}

// Valid cells can be selected but never edited, which matches NoEditTriggers in SetUpDiffGrid.
Qt::ItemFlags TDiffModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace qel
