#include "editor/TableDiff.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "text/Ascii.h"

namespace qel {
namespace {

int IndexOf(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (AsciiEqualNoCase(names[i], name)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> ColumnNames(const TMemData* table) {
  std::vector<std::string> names;
  if (table == nullptr) return names;
  for (int i = 1; i < table->FieldCount(); ++i) names.push_back(table->Field(i).Name);
  return names;
}

const TValue& NullValue() {
  static const TValue null;
  return null;
}

// One side of the comparison: where each compared column sits in that table (-1: the table lacks it).
struct TSide {
  const TMemData* Table = nullptr;
  std::vector<int> Where;

  int Rows() const { return Table == nullptr ? 0 : Table->RecordCount(); }
  const TValue& Cell(int row, int column) const {
    const int at = Where[static_cast<size_t>(column)];
    return at < 0 ? NullValue() : Table->Cell(row, at);
  }
  std::string Text(int row, int column) const {
    const int at = Where[static_cast<size_t>(column)];
    return at < 0 ? std::string() : Table->CellText(row, at);
  }
};

TSide SideOf(const TMemData* table, const std::vector<std::string>& columns) {
  TSide side{table, {}};
  for (const auto& name : columns) side.Where.push_back(table == nullptr ? -1 : table->FindField(name));
  return side;
}

bool SameCell(const TSide& a, int rowA, const TSide& b, int rowB, int column) {
  const TValue& x = a.Cell(rowA, column);
  const TValue& y = b.Cell(rowB, column);
  // A file and a node may type a column differently (and one may hold null where the other holds ""), so
  // values of different kinds are compared as the grid shows them.
  if (x.index() == y.index() && x.index() != 0) return x == y;
  return a.Text(rowA, column) == b.Text(rowB, column);
}

// The key of a row as text: a view of the cell itself for a one-column text key (no copy per row),
// otherwise the cells joined in scratch with the unit separator, which settings text does not hold.
std::string_view KeyOf(const TSide& side, int row, const std::vector<int>& keys, std::string& scratch) {
  if (keys.size() == 1)
    if (const auto* s = std::get_if<std::string>(&side.Cell(row, keys[0]))) return *s;
  scratch.clear();
  for (const int k : keys) {
    if (const auto* s = std::get_if<std::string>(&side.Cell(row, k)))
      scratch += *s;
    else
      scratch += side.Text(row, k);
    scratch += '\x1f';
  }
  return scratch;
}

}  // namespace

std::vector<std::string> RowKeyColumns(const std::string& name, const std::vector<std::string>& columns) {
  std::vector<std::string> wanted;
  if (name == "INFO") {
    wanted = {"PARAMETR", "ID"};
  } else if (name.starts_with("LIST_")) {
    for (const auto& c : columns)
      if (AsciiUpper(c).ends_with("GUID")) wanted.push_back(c);
    if (wanted.size() != 2) wanted.clear();
  } else {
    wanted = {"GUID"};
  }
  std::vector<std::string> found;
  for (const auto& w : wanted) {
    const int at = IndexOf(columns, w);
    if (at < 0) return {};
    found.push_back(columns[static_cast<size_t>(at)]);
  }
  return found;
}

TTableDiff DiffTable(const std::string& name, const TMemData* before, const TMemData* after) {
  TTableDiff diff;
  diff.Name = name;
  diff.MissingBefore = before == nullptr && after != nullptr;
  diff.MissingAfter = after == nullptr && before != nullptr;
  diff.Columns = ColumnNames(before);
  for (const auto& c : ColumnNames(after))
    if (IndexOf(diff.Columns, c) < 0) diff.Columns.push_back(c);
  diff.KeyColumns = RowKeyColumns(name, diff.Columns);
  const TSide a = SideOf(before, diff.Columns);
  const TSide b = SideOf(after, diff.Columns);

  std::vector<int> keys;
  for (const auto& k : diff.KeyColumns.empty() ? diff.Columns : diff.KeyColumns)
    keys.push_back(IndexOf(diff.Columns, k));

  // A hash join on the before rows. Rows sharing a key are chained in row order, so duplicates pair first
  // with first; a bucket's Head is the first of its rows not yet paired.
  struct TBucket {
    int Head = -1;
    int Tail = -1;
  };
  const size_t rowsA = static_cast<size_t>(a.Rows());
  std::vector<int> nextSame(rowsA, -1);
  std::deque<std::string> joined;  // the keys that are not views of a cell; a deque never moves them
  std::unordered_map<std::string_view, TBucket> byKey;
  byKey.reserve(rowsA);
  std::string scratch;
  for (int row = 0; row < a.Rows(); ++row) {
    std::string_view key = KeyOf(a, row, keys, scratch);
    if (key.data() == scratch.data()) key = joined.emplace_back(scratch);
    TBucket& bucket = byKey[key];
    if (bucket.Tail < 0)
      bucket.Head = row;
    else
      nextSame[static_cast<size_t>(bucket.Tail)] = row;
    bucket.Tail = row;
  }
  std::vector<bool> paired(rowsA, false);

  const int columns = static_cast<int>(diff.Columns.size());
  for (int row = 0; row < b.Rows(); ++row) {
    const auto hit = byKey.find(KeyOf(b, row, keys, scratch));
    if (hit == byKey.end() || hit->second.Head < 0) {
      diff.Rows.push_back({TRowChange::rcAdded, -1, row, {}});
      ++diff.Added;
      continue;
    }
    const int match = hit->second.Head;
    hit->second.Head = nextSame[static_cast<size_t>(match)];
    paired[static_cast<size_t>(match)] = true;
    TRowDiff change{TRowChange::rcChanged, match, row, {}};
    for (int c = 0; c < columns; ++c)
      if (!SameCell(a, match, b, row, c)) change.Changed.push_back(c);
    if (!change.Changed.empty()) {
      diff.Rows.push_back(std::move(change));
      ++diff.ChangedRows;
    }
  }
  for (int row = 0; row < a.Rows(); ++row) {
    if (paired[static_cast<size_t>(row)]) continue;
    diff.Rows.push_back({TRowChange::rcRemoved, row, -1, {}});
    ++diff.Removed;
  }
  return diff;
}

std::vector<TTableDiff> DiffNodeTables(const TNodeTables& before, const TNodeTables& after) {
  // A page without a data packet (a table the node does not hold) is the same as no page at all.
  const auto held = [](const TNodeTables& tables, const std::string& name) -> const TMemData* {
    const TMemData* table = tables.FindTable(name);
    return table != nullptr && table->Active() ? table : nullptr;
  };
  std::vector<std::string> names;
  for (const TNodeTables* side : {&before, &after})
    for (int i = 0; i < side->Count(); ++i)
      if (std::find(names.begin(), names.end(), side->Table(i).Name) == names.end())
        names.push_back(side->Table(i).Name);
  std::vector<TTableDiff> diffs;
  for (const auto& name : names) {
    const TMemData* a = held(before, name);
    const TMemData* b = held(after, name);
    if (a != nullptr || b != nullptr) diffs.push_back(DiffTable(name, a, b));
  }
  return diffs;
}

std::vector<TTableDiff> DiffWrite(const TNodeTables& live, const TNodeTables& outgoing) {
  std::vector<TTableDiff> diffs;
  for (int i = 0; i < outgoing.Count(); ++i) {
    const TMemData& table = outgoing.Table(i);
    if (!table.Active()) continue;
    const TMemData* held = live.FindTable(table.Name);
    diffs.push_back(DiffTable(table.Name, held != nullptr && held->Active() ? held : nullptr, &table));
  }
  return diffs;
}

}  // namespace qel
