// TGridProxy: what a table page's grid shows of its table model: rows filtered by the filter row's patterns
// and sorted by a column, as a view only (record order, record numbers, row colours and what a save sends
// stay as they are). TCellFilter: one column's pattern. UI thread only.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "packets/FieldDef.h"

namespace qel {

class TMemTableModel;

// One column's filter, typed into the filter row: text (shown when a cell contains it, letter case aside),
// a whole-cell pattern with * and ?, "=x", "<>x", "<x", "<=x", ">x", ">=x" (numbers and dates compared as
// such), or "empty".
class TCellFilter {
 public:
  // Parses pattern for a column of def; on a malformed pattern returns nothing and sets error to why.
  static std::optional<TCellFilter> Parse(const QString& pattern, const TFieldDef& def, QString& error);
  bool Matches(const TValue& value, const TFieldDef& def) const;

 private:
  enum class TOp {
    opContains,
    opWildcard,
    opEmpty,
    opEqual,
    opNotEqual,
    opLess,
    opLessEqual,
    opGreater,
    opGreaterEqual
  };
  TOp FOp = TOp::opContains;
  QString FText;    // folded text for contains, or the wildcard pattern
  TValue FOperand;  // the compared value, in the column's storage
};

// Order of two cells of one column by its kind: numbers and dates as numbers, text as text; null first.
int CompareCells(const TValue& a, const TValue& b, const TFieldDef& def);

class TGridProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit TGridProxy(TMemTableModel* source, QObject* parent = nullptr);

  // Sets column's pattern (empty: no filter). A malformed pattern changes nothing and returns why; "" when
  // the filter applies.
  QString SetFilter(int column, const QString& pattern);
  void ClearFilters();
  // Applies the filters again to every row: rows added by a paste are shown when they match (typed rows are
  // not refiltered on their own, so a row being written stays in sight).
  void Refilter() { invalidateRowsFilter(); }
  bool Filtered() const;
  // Patterns per column as typed ("" where none).
  QStringList Patterns() const { return FPatterns; }
  // Sorts by column (ascending, then descending, then the table's own order at the third call).
  void CycleSort(int column);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  TMemTableModel* FSource;
  QStringList FPatterns;
  std::vector<std::optional<TCellFilter>> FFilters;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

}  // namespace qel
