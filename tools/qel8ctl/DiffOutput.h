// How qel8ctl shows a table-aware diff: as text for people (a line per row added, removed or changed, and
// old -> new per changed column) or as JSON for scripts. Scrambled passwords show as "***". Names and values
// in the text go through TerminalText, so a cell cannot start a line of its own; the JSON keeps them exact.
#pragma once

#include <ostream>
#include <vector>

#include "editor/NodeTables.h"
#include "editor/TableDiff.h"

namespace qel::ctl {

// The differing tables (with "(only in A)" / "(only in B)"), then "equal: N tables" or "K of N tables
// differ". a and b are the tables the diffs were made of (before and after).
void PrintDiffText(const std::vector<TTableDiff>& diffs, const TNodeTables& a, const TNodeTables& b,
                   std::ostream& out);

// {"equal": bool, "tables": [{"name", "equal", "only_in", "key", "added", "removed", "changed", "rows":
// [{"kind", "key": {column: value}, "columns": {column: {"before", "after"}}}]}]}
void PrintDiffJson(const std::vector<TTableDiff>& diffs, const TNodeTables& a, const TNodeTables& b,
                   std::ostream& out);

}  // namespace qel::ctl
