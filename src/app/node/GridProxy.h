// TGridProxy: what a table page's grid shows of its table model: rows filtered by the filter row's patterns
// and sorted by a column, as a view only (record order, record numbers, row colours and what a save sends
// stay as they are). Its row index is one int32 per shown row while sorted or filtered, none otherwise.
// TCellFilter: one column's pattern. UI thread only.
#pragma once

#include <QAbstractProxyModel>
#include <QString>
#include <QStringList>
#include <cstdint>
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

class TGridProxy : public QAbstractProxyModel {
  Q_OBJECT

 public:
  // Shows source's rows as they are until a filter or a sort is set; source must outlive the proxy.
  explicit TGridProxy(TMemTableModel* source, QObject* parent = nullptr);

  // Sets column's pattern (empty: no filter). A malformed pattern changes nothing and returns why; "" when
  // the filter applies.
  QString SetFilter(int column, const QString& pattern);
  void ClearFilters();
  // Applies the filters again to every row: rows added by a paste are shown when they match (typed rows are
  // not refiltered on their own, so a row being written stays in sight).
  void Refilter() { Remap(QAbstractItemModel::NoLayoutChangeHint); }
  bool Filtered() const;
  // Patterns per column as typed ("" where none).
  QStringList Patterns() const { return FPatterns; }
  // Sorts by column (ascending, then descending, then the table's own order at the third call).
  void CycleSort(int column);
  // The column sorted by (-1: the table's order) and its direction.
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }
  // Bytes the row index holds, for the benchmarks.
  std::size_t IndexBytes() const;

  // Sorts by column (-1: the table's order); rows of equal cells keep the table's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  // Column titles as the table has them (also while no row is shown); row titles are record numbers.
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  // Invalid for a row the filters hide.
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

 private:
  bool Accepts(int sourceRow) const;
  // The table row shown at view row, and the view row of a table row (-1: hidden).
  int SourceRow(int viewRow) const;
  int ViewRow(int sourceRow) const;
  // Builds the row index from the filters and the sort, or drops it when neither applies.
  void Build();
  void SortRows(std::vector<int32_t>& rows) const;
  // Build() between a layout change's notifications, the persistent indexes (current cell, selection)
  // following their table rows.
  void Remap(QAbstractItemModel::LayoutChangeHint hint);

  // The source's notifications, passed on in view rows.
  void SourceRowsAboutToBeInserted(int first, int last);
  void SourceRowsInserted(int first, int last);
  void SourceRowsAboutToBeRemoved(int first, int last);
  void SourceRowsRemoved(int first, int last);
  void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
  void SourceAboutToBeReset();
  void SourceReset();

  TMemTableModel* FSource;
  QStringList FPatterns;
  std::vector<std::optional<TCellFilter>> FFilters;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  bool FMapped = false;
  bool FResetting = false;
  // While sorted or filtered: the table rows shown, in view order (ascending when not sorted).
  std::vector<int32_t> FRows;
};

}  // namespace qel
