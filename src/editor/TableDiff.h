// Table-aware comparison of a node's settings: rows of the same table are matched by their key (not by
// position), so a reordered table is equal and an edited row shows as one changed row with its columns.
// Pure functions over in-memory tables; any thread, as long as no other thread changes the tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/NodeTables.h"

namespace qel {

enum class TRowChange : uint8_t { rcAdded, rcRemoved, rcChanged };

struct TRowDiff {
  TRowChange Kind = TRowChange::rcChanged;
  int Before = -1;  // row in the "before" table; -1 for an added row
  int After = -1;   // row in the "after" table; -1 for a removed row
  // For a changed row: indexes into TTableDiff::Columns of the cells that differ.
  std::vector<int> Changed;
};

struct TTableDiff {
  std::string Name;
  bool MissingBefore = false;  // the table exists only after (all its rows count as added)
  bool MissingAfter = false;   // the table exists only before (all its rows count as removed)
  // The compared columns: the before table's, then those only the after table has (letter case ignored).
  std::vector<std::string> Columns;
  // The columns rows are matched by (a subset of Columns; all of them when the table has no key).
  std::vector<std::string> KeyColumns;
  std::vector<TRowDiff> Rows;  // in the after table's row order, removed rows after them in before order
  int Added = 0, Removed = 0, ChangedRows = 0;
  bool Equal() const { return Rows.empty() && !MissingBefore && !MissingAfter; }
};

// The columns rows of table name are matched by, among the columns the table has (letter case ignored):
// INFO by PARAMETR and ID, a LIST_* table by its two GUID columns, any other table by a column named GUID;
// empty when none applies (then rows are matched by all their columns).
std::vector<std::string> RowKeyColumns(const std::string& name, const std::vector<std::string>& columns);

// Compares two tables of the same name; either may be null (a table one side does not have). Rows with
// the same key are paired in order of appearance, so duplicate keys pair first with first. Cells are
// compared by value, and by their text where the two columns store different kinds of value.
TTableDiff DiffTable(const std::string& name, const TMemData* before, const TMemData* after);

// Compares every table either side holds: the before side's tables in page order, then those only the after
// side has. A page without a data packet counts as no table; a table neither side holds is left out.
std::vector<TTableDiff> DiffNodeTables(const TNodeTables& before, const TNodeTables& after);

// What writing outgoing changes on a node that holds live: for each outgoing table with data, in page order,
// its rows against the node's table of that name (a table the node lacks: every row added). Tables the
// write does not send are left out.
std::vector<TTableDiff> DiffWrite(const TNodeTables& live, const TNodeTables& outgoing);

}  // namespace qel
