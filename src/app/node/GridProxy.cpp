#include "app/node/GridProxy.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdlib>
#include <exception>

#include "app/node/MemTableModel.h"
#include "packets/FieldValue.h"

namespace qel {
namespace {

// Column 0 of the table is its hidden record id; the grid starts at column 1.
constexpr int kFirstShown = 1;

bool IsDecimalText(TFieldType type) {
  return type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd;
}

bool IsNumeric(TFieldType type) {
  const TStorage storage = StorageOf(type);
  return storage == TStorage::stInt || storage == TStorage::stFloat || storage == TStorage::stBool ||
         IsDecimalText(type);
}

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

bool IsEmptyCell(const TValue& value) {
  if (value.index() == 0) return true;
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->empty();
}

}  // namespace

int CompareCells(const TValue& a, const TValue& b, const TFieldDef& def) {
  const bool nullA = a.index() == 0;
  const bool nullB = b.index() == 0;
  if (nullA || nullB) return nullA == nullB ? 0 : (nullA ? -1 : 1);
  if (const auto* x = std::get_if<int64_t>(&a)) {
    if (const auto* y = std::get_if<int64_t>(&b)) return *x < *y ? -1 : (*y < *x ? 1 : 0);
  }
  if (IsNumeric(def.DataType)) {
    const double x = AsNumber(a);
    const double y = AsNumber(b);
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  const auto* x = std::get_if<std::string>(&a);
  const auto* y = std::get_if<std::string>(&b);
  if (x == nullptr || y == nullptr) return 0;
  const int order = x->compare(*y);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::optional<TCellFilter> TCellFilter::Parse(const QString& pattern, const TFieldDef& def, QString& error) {
  TCellFilter filter;
  const QString text = pattern.trimmed();
  if (text.compare(QStringLiteral("empty"), Qt::CaseInsensitive) == 0) {
    filter.FOp = TOp::opEmpty;
    return filter;
  }
  static const std::pair<const char*, TOp> kOperators[] = {
      {"<>", TOp::opNotEqual}, {"<=", TOp::opLessEqual}, {">=", TOp::opGreaterEqual},
      {"=", TOp::opEqual},     {"<", TOp::opLess},       {">", TOp::opGreater}};
  for (const auto& [sign, op] : kOperators) {
    if (!text.startsWith(QLatin1String(sign))) continue;
    const QString operand = text.mid(static_cast<int>(qstrlen(sign))).trimmed();
    filter.FOp = op;
    if (operand.isEmpty() && IsNumeric(def.DataType)) {
      error = QCoreApplication::translate("qel::TGridProxy", "\"%1\" needs a value after %2")
                  .arg(text, QLatin1String(sign));
      return std::nullopt;
    }
    try {
      filter.FOperand = TextToValue(def, operand.toStdString());
    } catch (const std::exception& e) {
      error = QStringLiteral("\"%1\": %2").arg(operand, QString::fromStdString(e.what()));
      return std::nullopt;
    }
    return filter;
  }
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
    : QSortFilterProxyModel(parent), FSource(source) {
  setSourceModel(source);
  // Rows typed in a sorted or filtered view stay where the user is working until the next sort or filter.
  setDynamicSortFilter(false);
}

QString TGridProxy::SetFilter(int column, const QString& pattern) {
  TMemData& table = FSource->Table();
  if (column < 0 || column + kFirstShown >= table.FieldCount()) return tr("no such column");
  const TFieldDef& def = table.Field(column + kFirstShown);
  std::optional<TCellFilter> filter;
  if (!pattern.trimmed().isEmpty()) {
    QString error;
    filter = TCellFilter::Parse(pattern, def, error);
    if (!filter) return tr("Filter of %1 not applied: %2").arg(QString::fromStdString(def.Name), error);
  }
  const int columns = FSource->columnCount();
  if (FFilters.size() != static_cast<std::size_t>(columns)) {
    FFilters.assign(static_cast<std::size_t>(columns), std::nullopt);
    FPatterns = QStringList(columns, QString());
  }
  FFilters[static_cast<std::size_t>(column)] = std::move(filter);
  FPatterns[column] = pattern;
  invalidateRowsFilter();
  return {};
}

void TGridProxy::ClearFilters() {
  if (!Filtered()) return;
  FFilters.clear();
  FPatterns.clear();
  invalidateRowsFilter();
}

bool TGridProxy::Filtered() const {
  for (const auto& filter : FFilters)
    if (filter) return true;
  return false;
}

void TGridProxy::CycleSort(int column) {
  if (column != FSortColumn) {
    FSortColumn = column;
    FSortOrder = Qt::AscendingOrder;
  } else if (FSortOrder == Qt::AscendingOrder) {
    FSortOrder = Qt::DescendingOrder;
  } else {
    FSortColumn = -1;
  }
  sort(FSortColumn, FSortOrder);
}

bool TGridProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  // Filters typed for other columns (the table was replaced) no longer apply.
  if (FFilters.empty() || static_cast<int>(FFilters.size()) != FSource->columnCount()) return true;
  const TMemData& table = FSource->Table();
  if (sourceRow >= table.RecordCount()) return true;
  for (std::size_t c = 0; c < FFilters.size(); ++c) {
    if (!FFilters[c]) continue;
    const int col = static_cast<int>(c) + kFirstShown;
    if (!FFilters[c]->Matches(table.Cell(sourceRow, col), table.Field(col))) return false;
  }
  return true;
}

bool TGridProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const TMemData& table = FSource->Table();
  const int col = left.column() + kFirstShown;
  const int order = CompareCells(table.Cell(left.row(), col), table.Cell(right.row(), col), table.Field(col));
  // Equal cells keep the table's order.
  return order != 0 ? order < 0 : left.row() < right.row();
}

}  // namespace qel
