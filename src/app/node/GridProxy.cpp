/*
 * Stands between the grid and a TMemTableModel, hiding rows that fail per-column TCellFilters and
 * ordering the rest by one column. While no filter or sort is active, FMapped is false and view
 * rows are table rows. Otherwise FRows holds the table row behind each view row, ascending when
 * only filtered. SetFilter, ClearFilters and sort rebuild FRows through Remap, which keeps
 * persistent indexes on the same table cells. Source row inserts, removals and data changes are
 * translated piece by piece. Every other structural change of the source is handled as a reset,
 * and FRows is rebuilt in SourceReset.
 */
#include "app/node/GridProxy.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "app/node/MemTableModel.h"
#include "packets/FieldValue.h"

namespace qel {
namespace {

// Column 0 of the table is its hidden record id; the grid starts at column 1.
constexpr int kFirstShown = 1;

// These two types count as numbers whatever their storage, and they are kept out of the integer
// sort path.
bool IsDecimalText(TFieldType type) {
  return type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd;
}

bool IsNumeric(TFieldType type) {
  const TStorage storage = StorageOf(type);
  return storage == TStorage::stInt || storage == TStorage::stFloat || storage == TStorage::stBool ||
         IsDecimalText(type);
}

// Reads a cell as a double by its variant alternative: 1 is an integer, 2 a floating value, 3 a
// bool read as 1 or 0, and 4 text read through strtod, so "12abc" reads as 12 and "abc" as 0. Null
// and any other alternative give 0.
double AsNumber(const TValue& value) {
  switch (value.index()) {
    case 1:
      return static_cast<double>(std::get<1>(value));
    case 2:
      return std::get<2>(value);
    case 3:
      return std::get<3>(value) ? 1 : 0;
    case 4:
      return std::strtod(std::get<4>(value).c_str(), nullptr);
    default:
      return 0;
  }
}

// Only null or empty text counts as empty; 0 and false do not.
bool IsEmptyCell(const TValue& value) {
  if (value.index() == 0) return true;
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->empty();
}

}  // namespace

// Three-way comparison giving -1, 0 or 1, used by the filter operators.
int CompareCells(const TValue& a, const TValue& b, const TFieldDef& def) {
  const bool nullA = a.index() == 0;
  const bool nullB = b.index() == 0;
  // A null sorts before any value, and two nulls are equal.
  if (nullA || nullB) return nullA == nullB ? 0 : (nullA ? -1 : 1);
  if (const auto* x = std::get_if<int64_t>(&a)) {
    // Two integers are compared exactly, without the precision that going through double would
    // lose above 2^53.
    if (const auto* y = std::get_if<int64_t>(&b)) return *x < *y ? -1 : (*y < *x ? 1 : 0);
  }
  if (IsNumeric(def.DataType)) {
    const double x = AsNumber(a);
    const double y = AsNumber(b);
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  const auto* x = std::get_if<std::string>(&a);
  const auto* y = std::get_if<std::string>(&b);
  // On a non-numeric column, any pair that is not two texts compares as equal.
  if (x == nullptr || y == nullptr) return 0;
  const int order = x->compare(*y);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::optional<TCellFilter> TCellFilter::Parse(const QString& pattern, const TFieldDef& def, QString& error) {
  TCellFilter filter;
  const QString text = pattern.trimmed();
  // "empty" matches in any letter case, and only after trimming the pattern.
  if (text.compare(QStringLiteral("empty"), Qt::CaseInsensitive) == 0) {
    filter.FOp = TOp::opEmpty;
    return filter;
  }
  // The two-character operators are tried first, so that "<=5" is not read as "<" with the operand
  // "=5".
  static const std::pair<const char*, TOp> kOperators[] = {
      {"<>", TOp::opNotEqual}, {"<=", TOp::opLessEqual}, {">=", TOp::opGreaterEqual},
      {"=", TOp::opEqual},     {"<", TOp::opLess},       {">", TOp::opGreater}};
  for (const auto& [sign, op] : kOperators) {
    if (!text.startsWith(QLatin1String(sign))) continue;
    const QString operand = text.mid(static_cast<int>(qstrlen(sign))).trimmed();
    filter.FOp = op;
    // A numeric column needs a value after the operator; on other columns an empty operand goes on
    // to TextToValue.
    if (operand.isEmpty() && IsNumeric(def.DataType)) {
      error = QCoreApplication::translate("qel::TGridProxy", "\"%1\" needs a value after %2")
                  .arg(text, QLatin1String(sign));
      return std::nullopt;
    }
    try {
      // A conversion failure becomes the error message, and no filter is returned.
      filter.FOperand = TextToValue(def, operand.toStdString());
    } catch (const std::exception& e) {
      error = QStringLiteral("\"%1\": %2").arg(operand, QString::fromStdString(e.what()));
      return std::nullopt;
    }
    return filter;
  }
  // Example: "a*b?" becomes the anchored expression "a.*b.", so the whole cell must match: "axxbc"
  // matches, "axxb" does not.
  if (text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'))) {
    filter.FOp = TOp::opWildcard;
    // Not a file name pattern: * and ? match any character, a slash included.
    QString expression;
    for (const QChar c : text) {
      if (c == QLatin1Char('*'))
        expression += QStringLiteral(".*");
      else if (c == QLatin1Char('?'))
        expression += QLatin1Char('.');
      else
        expression += QRegularExpression::escape(QString(c));
    }
    filter.FText = QRegularExpression::anchoredPattern(expression);
    return filter;
  }
  // Any other text is kept for a case-insensitive substring match against the cell's text.
  filter.FText = text;
  return filter;
}

bool TCellFilter::Matches(const TValue& value, const TFieldDef& def) const {
  switch (FOp) {
    case TOp::opEmpty:
      return IsEmptyCell(value);
    case TOp::opEqual:
      return CompareCells(value, FOperand, def) == 0;
    case TOp::opNotEqual:
      return CompareCells(value, FOperand, def) != 0;
    case TOp::opLess:
      // Null compares below everything, so without the empty check "<5" would also list null and
      // empty cells; ">" needs no check because null is never greater.
      return !IsEmptyCell(value) && CompareCells(value, FOperand, def) < 0;
    case TOp::opLessEqual:
      return !IsEmptyCell(value) && CompareCells(value, FOperand, def) <= 0;
    case TOp::opGreater:
      return CompareCells(value, FOperand, def) > 0;
    case TOp::opGreaterEqual:
      return CompareCells(value, FOperand, def) >= 0;
    case TOp::opContains:
    case TOp::opWildcard:
      break;
  }
  // Substring and wildcard filters look at the cell as ValueToText writes it; a cell that fails to
  // convert matches neither.
  QString cell;
  try {
    cell = QString::fromStdString(ValueToText(def, value));
  } catch (const std::exception&) {
    return false;
  }
  if (FOp == TOp::opContains) return cell.contains(FText, Qt::CaseInsensitive);
  // Compiled once per thread and pattern: the proxy asks row after row with the same one.
  thread_local QString compiledFor;
  thread_local QRegularExpression compiled;
  if (compiledFor != FText) {
    compiled = QRegularExpression(FText, QRegularExpression::CaseInsensitiveOption);
    compiledFor = FText;
  }
  return compiled.match(cell).hasMatch();
}

TGridProxy::TGridProxy(TMemTableModel* source, QObject* parent)
    : QAbstractProxyModel(parent), FSource(source) {
  setSourceModel(source);
  connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
          [this](const QModelIndex&, int first, int last) { SourceRowsAboutToBeInserted(first, last); });
  connect(source, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { SourceRowsInserted(first, last); });
  connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) { SourceRowsAboutToBeRemoved(first, last); });
  connect(source, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int last) { SourceRowsRemoved(first, last); });
  connect(source, &QAbstractItemModel::dataChanged, this, &TGridProxy::SourceDataChanged);
  connect(source, &QAbstractItemModel::headerDataChanged, this,
          [this](Qt::Orientation orientation, int first, int last) {
            // Table row numbers need not match view rows, so a change to the vertical header is
            // reported for every view row.
            if (orientation == Qt::Horizontal)
              emit headerDataChanged(orientation, first, last);
            else if (rowCount() > 0)
              emit headerDataChanged(orientation, 0, rowCount() - 1);
          });
  // The table model changes columns and moves rows only through a reset; anything else of the kind is
  // taken as one, so the index never points past the table.
  connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &TGridProxy::SourceAboutToBeReset);
  connect(source, &QAbstractItemModel::modelReset, this, &TGridProxy::SourceReset);
  connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &TGridProxy::SourceAboutToBeReset);
  connect(source, &QAbstractItemModel::layoutChanged, this, &TGridProxy::SourceReset);
  connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, &TGridProxy::SourceAboutToBeReset);
  connect(source, &QAbstractItemModel::columnsInserted, this, &TGridProxy::SourceReset);
  connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, &TGridProxy::SourceAboutToBeReset);
  connect(source, &QAbstractItemModel::columnsRemoved, this, &TGridProxy::SourceReset);
  connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &TGridProxy::SourceAboutToBeReset);
  connect(source, &QAbstractItemModel::rowsMoved, this, &TGridProxy::SourceReset);
  connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, &TGridProxy::SourceAboutToBeReset);
  connect(source, &QAbstractItemModel::columnsMoved, this, &TGridProxy::SourceReset);
}

QString TGridProxy::SetFilter(int column, const QString& pattern) {
  TMemData& table = FSource->Table();
  // column is a grid column; its table field is one further on, past the hidden record id.
  if (column < 0 || column + kFirstShown >= table.FieldCount()) return tr("no such column");
  const TFieldDef& def = table.Field(column + kFirstShown);
  std::optional<TCellFilter> filter;
  if (!pattern.trimmed().isEmpty()) {
    QString error;
    filter = TCellFilter::Parse(pattern, def, error);
    // A pattern that fails to parse leaves the column's previous filter in place.
    if (!filter) return tr("Filter of %1 not applied: %2").arg(QString::fromStdString(def.Name), error);
  }
  const int columns = FSource->columnCount();
  // When the column count changed, as with a new table, every old filter and pattern is dropped.
  if (FFilters.size() != static_cast<std::size_t>(columns)) {
    FFilters.assign(static_cast<std::size_t>(columns), std::nullopt);
    FPatterns = QStringList(columns, QString());
  }
  // A blank pattern stores no filter, which removes that column's filter.
  FFilters[static_cast<std::size_t>(column)] = std::move(filter);
  FPatterns[column] = pattern;
  // The hint is not a sort hint, because filtering hides and shows rows rather than only
  // reordering them.
  Remap(QAbstractItemModel::NoLayoutChangeHint);
  return {};
}

void TGridProxy::ClearFilters() {
  if (!Filtered()) return;
  FFilters.clear();
  FPatterns.clear();
  Remap(QAbstractItemModel::NoLayoutChangeHint);
}

bool TGridProxy::Filtered() const {
  for (const auto& filter : FFilters)
    if (filter) return true;
  return false;
}

// Clicking the same column cycles ascending, then descending, then unsorted; clicking another
// column starts at ascending.
void TGridProxy::CycleSort(int column) {
  if (column != FSortColumn) {
    sort(column, Qt::AscendingOrder);
  } else if (FSortOrder == Qt::AscendingOrder) {
    sort(column, Qt::DescendingOrder);
  } else {
    sort(-1, Qt::AscendingOrder);
  }
}

void TGridProxy::sort(int column, Qt::SortOrder order) {
  // An out-of-range column means unsorted.
  FSortColumn = column >= 0 && column < columnCount() ? column : -1;
  FSortOrder = order;
  Remap(QAbstractItemModel::VerticalSortHint);
}

std::size_t TGridProxy::IndexBytes() const {
  return FRows.capacity() * sizeof(int32_t);
}

QModelIndex TGridProxy::index(int row, int column, const QModelIndex& parent) const {
  // The model is flat: any valid parent gives an invalid index.
  if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
  return createIndex(row, column);
}

QModelIndex TGridProxy::parent(const QModelIndex&) const {
  return {};
}

QModelIndex TGridProxy::sibling(int row, int column, const QModelIndex&) const {
  return index(row, column);
}

int TGridProxy::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return FMapped ? static_cast<int>(FRows.size()) : FSource->rowCount();
}

int TGridProxy::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FSource->columnCount();
}

bool TGridProxy::hasChildren(const QModelIndex& parent) const {
  return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QVariant TGridProxy::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) return FSource->headerData(section, orientation, role);
  if (section < 0 || section >= rowCount()) return {};
  // A row's vertical header label comes from the table row it shows.
  return FSource->headerData(SourceRow(section), orientation, role);
}

QModelIndex TGridProxy::mapToSource(const QModelIndex& proxyIndex) const {
  // Indexes of other models and rows past the end map to an invalid index.
  if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= rowCount()) return {};
  return FSource->index(SourceRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex TGridProxy::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid() || sourceIndex.model() != FSource) return {};
  const int row = ViewRow(sourceIndex.row());
  return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

int TGridProxy::SourceRow(int viewRow) const {
  // When mapped, viewRow must lie within FRows; it is not checked here.
  return FMapped ? FRows[static_cast<std::size_t>(viewRow)] : viewRow;
}

int TGridProxy::ViewRow(int sourceRow) const {
  if (sourceRow < 0 || sourceRow >= FSource->rowCount()) return -1;
  if (!FMapped) return sourceRow;
  // Sorted, the rows are searched one by one (a fraction of a millisecond for a million): the grid asks for
  // one row at a time, and a second array would double the index.
  const auto it = FSortColumn >= 0 ? std::find(FRows.begin(), FRows.end(), sourceRow)
                                   : std::lower_bound(FRows.begin(), FRows.end(), sourceRow);
  // Returns -1 for a table row that the filters hide.
  return it != FRows.end() && *it == sourceRow ? static_cast<int>(it - FRows.begin()) : -1;
}

bool TGridProxy::Accepts(int sourceRow) const {
  // Filters typed for other columns (the table was replaced) no longer apply.
  if (FFilters.empty() || static_cast<int>(FFilters.size()) != FSource->columnCount()) return true;
  const TMemData& table = FSource->Table();
  // A source row that the table holds no record for is shown unfiltered.
  if (sourceRow >= table.RecordCount()) return true;
  for (std::size_t c = 0; c < FFilters.size(); ++c) {
    if (!FFilters[c]) continue;
    const int col = static_cast<int>(c) + kFirstShown;
    if (!FFilters[c]->Matches(table.Cell(sourceRow, col), table.Field(col))) return false;
  }
  return true;
}

void TGridProxy::Build() {
  // Filters count only while their number matches the columns, the same rule Accepts keeps.
  const bool filtering = Filtered() && static_cast<int>(FFilters.size()) == FSource->columnCount();
  const int total = FSource->rowCount();
  // A sort column left over from a wider table is dropped.
  if (FSortColumn >= columnCount()) FSortColumn = -1;
  FMapped = filtering || FSortColumn >= 0;
  std::vector<int32_t> rows;
  if (FMapped) {
    rows.reserve(static_cast<std::size_t>(total));
    for (int r = 0; r < total; ++r)
      if (!filtering || Accepts(r)) rows.push_back(r);
    // The index is kept at its exact size: it lives as long as the view.
    rows.shrink_to_fit();
    // Only the accepted rows are keyed and sorted.
    SortRows(rows);
  }
  FRows = std::move(rows);
}

void TGridProxy::SortRows(std::vector<int32_t>& rows) const {
  if (FSortColumn < 0) return;
  const TMemData& table = FSource->Table();
  const int col = FSortColumn + kFirstShown;
  const TFieldDef& def = table.Field(col);
  const bool descending = FSortOrder == Qt::DescendingOrder;
  // Each cell's key is taken once, beside its row, so that a comparison touches neither the table nor a
  // variant; nulls come first (last when descending); equal cells keep the table's order.
  const auto sortBy = [&](auto keyOf, auto compare) {
    struct TKey {
      decltype(keyOf(std::declval<const TValue&>())) Key;
      int32_t Row;
      bool Null;
    };
    std::vector<TKey> keyed;
    keyed.reserve(rows.size());
    for (const int32_t row : rows) {
      const TValue& cell = table.Cell(row, col);
      keyed.push_back({keyOf(cell), row, cell.index() == 0});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const TKey& x, const TKey& y) {
      // Example: ascending keys 3, null, 1 give null, 1, 3; descending gives 3, 1, null.
      if (x.Null != y.Null) return descending ? y.Null : x.Null;
      if (!x.Null) {
        const int order = compare(x.Key, y.Key);
        if (order != 0) return descending ? order > 0 : order < 0;
      }
      // std::sort is not stable, so ties fall back to the row number, which keeps equal cells in
      // table order.
      return x.Row < y.Row;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].Row;
  };
  const auto three = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  const TStorage storage = StorageOf(def.DataType);
  // On integer columns, a cell that does not hold an int64 falls back to AsNumber cut to an
  // integer.
  if (storage == TStorage::stInt && !IsDecimalText(def.DataType)) {
    sortBy(
        [](const TValue& cell) {
          const auto* value = std::get_if<int64_t>(&cell);
          return value != nullptr ? *value : static_cast<int64_t>(AsNumber(cell));
        },
        three);
  } else if (IsNumeric(def.DataType)) {
    sortBy([](const TValue& cell) { return AsNumber(cell); }, three);
  } else {
    // A text's first eight bytes, read as one big-endian number, order as the bytes do: most comparisons
    // end there, without reaching the text in the table.
    struct TText {
      uint64_t Prefix;
      const std::string* Text;
    };
    static const std::string kNoText;
    sortBy(
        [](const TValue& cell) {
          const auto* text = std::get_if<std::string>(&cell);
          // A cell that is not text sorts as empty text; nulls were already set apart by their
          // flag.
          if (text == nullptr) text = &kNoText;
          uint64_t prefix = 0;
          // Shorter texts are padded with zero bytes, so a text never orders after a longer text
          // that starts with it. Equal prefixes fall through to a full comparison.
          for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < text->size() ? static_cast<unsigned char>((*text)[i]) : 0u);
          return TText{prefix, text};
        },
        [](const TText& x, const TText& y) {
          if (x.Prefix != y.Prefix) return x.Prefix < y.Prefix ? -1 : 1;
          const int order = x.Text->compare(*y.Text);
          return order < 0 ? -1 : (order > 0 ? 1 : 0);
        });
  }
}

void TGridProxy::Remap(QAbstractItemModel::LayoutChangeHint hint) {
  // During a source reset no layout signals are sent; endResetModel in SourceReset tells the
  // views.
  if (FResetting) {
    Build();
    return;
  }
  emit layoutAboutToBeChanged({}, hint);
  // Each persistent index is recorded as its table row before the rebuild and then looked up
  // again. Example: a current cell on view row 2 showing table row 7 moves to view row 0 if a sort
  // puts row 7 first; a row the filter now hides gets an invalid index.
  const QModelIndexList from = persistentIndexList();
  std::vector<std::pair<int, int>> cells;
  cells.reserve(static_cast<std::size_t>(from.size()));
  for (const QModelIndex& index : from)
    cells.emplace_back(index.row() < rowCount() ? SourceRow(index.row()) : -1, index.column());
  Build();
  QModelIndexList to;
  to.reserve(from.size());
  for (const auto& [row, column] : cells) {
    const int viewRow = row < 0 ? -1 : ViewRow(row);
    to.append(viewRow < 0 ? QModelIndex() : index(viewRow, column));
  }
  changePersistentIndexList(from, to);
  emit layoutChanged({}, hint);
}

void TGridProxy::SourceRowsAboutToBeInserted(int first, int last) {
  // Unmapped, inserts pass through with the same row numbers. Mapped, nothing is announced until
  // the table holds the new rows.
  if (!FMapped && !FResetting) beginInsertRows({}, first, last);
}

void TGridProxy::SourceRowsInserted(int first, int last) {
  if (FResetting) return;
  if (!FMapped) {
    endInsertRows();
    return;
  }
  const int count = last - first + 1;
  // Renumbering keeps each entry on its record. Example: two rows inserted at 5 turn 5 into 7 and
  // 9 into 11.
  for (int32_t& row : FRows)
    if (row >= first) row += count;
  std::vector<int32_t> added;
  // Each new row is filtered on its own, so a rejected row never appears.
  for (int r = first; r <= last; ++r)
    if (Accepts(r)) added.push_back(r);
  // New rows go where the user is working: sorted, before the row they were inserted before, or at the end
  // (appended, or that row is hidden); unsorted, in table order.
  std::size_t at = FRows.size();
  if (FSortColumn < 0) {
    // Only filtered, FRows is ascending, and after the renumbering every later row is at least
    // last + 1, so lower_bound on first keeps table order.
    at = static_cast<std::size_t>(std::lower_bound(FRows.begin(), FRows.end(), first) - FRows.begin());
  } else if (const auto next = std::find(FRows.begin(), FRows.end(), last + 1); next != FRows.end()) {
    at = static_cast<std::size_t>(next - FRows.begin());
  }
  // When nothing was accepted, the renumbering was the whole change and no signal is needed.
  if (added.empty()) return;
  const int viewFirst = static_cast<int>(at);
  beginInsertRows({}, viewFirst, viewFirst + static_cast<int>(added.size()) - 1);
  FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  endInsertRows();
}

void TGridProxy::SourceRowsAboutToBeRemoved(int first, int last) {
  if (FResetting) return;
  if (!FMapped) {
    beginRemoveRows({}, first, last);
    return;
  }
  // The shown rows among the removed ones go now, run by run from the bottom, while the table still holds
  // them; the rows after them are renumbered once the table has removed them.
  std::vector<int> gone;
  for (int r = first; r <= last; ++r)
    if (const int row = ViewRow(r); row >= 0) gone.push_back(row);
  std::sort(gone.begin(), gone.end());
  // Runs are taken from the bottom up. Example: view rows 2, 3, 4, 8 are removed as [8,8] and then
  // [2,4], so the lower numbers are still valid when their turn comes.
  while (!gone.empty()) {
    int top = gone.back();
    const int bottom = top;
    gone.pop_back();
    while (!gone.empty() && gone.back() == top - 1) {
      top = gone.back();
      gone.pop_back();
    }
    beginRemoveRows({}, top, bottom);
    FRows.erase(FRows.begin() + top, FRows.begin() + bottom + 1);
    endRemoveRows();
  }
}

void TGridProxy::SourceRowsRemoved(int first, int last) {
  if (FResetting) return;
  if (!FMapped) {
    endRemoveRows();
    return;
  }
  const int count = last - first + 1;
  // Example: removing rows 3 to 4 (count 2) turns row 9 into 7; the removed rows themselves
  // already left FRows.
  for (int32_t& row : FRows)
    if (row > last) row -= count;
}

void TGridProxy::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
  // During a reset, or with nothing shown, changes are ignored.
  if (FResetting || !topLeft.isValid() || !bottomRight.isValid() || rowCount() == 0) return;
  if (!FMapped) {
    emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()),
                     roles);
    return;
  }
  if (topLeft.row() == bottomRight.row()) {
    const int row = ViewRow(topLeft.row());
    // A change to a single row is reported only when that row is shown.
    if (row >= 0) emit dataChanged(index(row, topLeft.column()), index(row, bottomRight.column()), roles);
    return;
  }
  // Several table rows are spread over the view: every row is looked at again.
  emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
}

// Every kind of structural change reaches here. The flag makes the row handlers and Remap skip
// their own work until SourceReset, and a second about-to-be signal does not begin a second reset.
void TGridProxy::SourceAboutToBeReset() {
  if (FResetting) return;
  FResetting = true;
  beginResetModel();
}

void TGridProxy::SourceReset() {
  // Without a matching begin, nothing happens, so endResetModel never runs unpaired.
  if (!FResetting) return;
  // Filters and sort are applied again to what the table holds now.
  Build();
  FResetting = false;
  endResetModel();
}

}  // namespace qel
