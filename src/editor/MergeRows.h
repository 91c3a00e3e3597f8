// Copying rows from another node's (or a file's, or a snapshot's) table into the window's table, as the
// compare window does: each copied row becomes what the other side holds. The window's table records the
// changes in its change log, so "Save settings on server" sends them. UI thread (the table is a page's).
#pragma once

#include <vector>

#include "editor/TableDiff.h"
#include "packets/MemDataWithXML.h"

namespace qel {

// Applies the rows rows (indexes into diff.Rows; all of them when empty) of diff, made with before = window
// and after = other: a row only the other side has is appended, a changed row takes the other side's values,
// a row only the window has is deleted. Columns are matched by name (letter case ignored); a column the
// window lacks is skipped. Returns how many rows changed. A value the window's column rejects throws
// EConvertError naming the column, after cancelling that row; rows applied before it stay applied.
int ApplyRows(TMemDataWithXML& window, const TMemData& other, const TTableDiff& diff,
              const std::vector<int>& rows = {});

}  // namespace qel
