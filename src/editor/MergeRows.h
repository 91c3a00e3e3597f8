// Copying rows from another node's (or a file's, or a snapshot's) table into the window's table, as the
// compare window does: each copied row becomes what the other side holds. The window's table records the
// changes in its change log, so "Save settings on server" sends them. UI thread (the table is a page's).
#pragma once

#include <optional>
#include <string>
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

// The compare window's copy buttons. Rows are the diff's rows (DiffTable with before = window, after =
// other), so rows pair by the table's key (RowKeyColumns), not by position.

// The diff rows behind the rows chosen in the grid, where -1 stands for a row both sides hold alike:
// ascending, each once, the -1s left out. Empty when none of them differs: then there is nothing to copy
// (never "every row", as ApplyRows would take it).
std::vector<int> ChosenDiffRows(const std::vector<int>& gridDiffRows);
// Whether "Copy selected rows here" has anything to do: the window has a page for the table and a chosen
// grid row differs.
bool CanCopyChosenRows(bool windowHasPage, const std::vector<int>& gridDiffRows);
// Whether "Copy whole table here" has anything to do: the window has a page for the table, the sides differ,
// and the other side holds the table (copying one it does not hold would only empty the window's page).
bool CanCopyWholeTable(bool windowHasPage, const TTableDiff& diff);

enum class TCopyOutcome {
  coCopied,         // every row asked for was copied
  coNothingChosen,  // no differing row was chosen: nothing was touched
  coStale,          // the window's table no longer matched the diff: nothing was copied
  coRefused,        // a copied row holds a value a rule of the window's table refuses: nothing was copied
  coStopped,        // a value the window refused while copying stopped it; rows before it stay copied
};

struct TCopyResult {
  TCopyOutcome Outcome = TCopyOutcome::coCopied;
  int Applied = 0;  // rows changed in the window's table
  // coRefused: "TABLE, row N, column NAME: "value" rule" (the row the value would go to, from 1);
  // coStopped: the refusal's message.
  std::string Failure;
  // coCopied: the other side's columns the window's table lacks, in the other side's order; their values
  // were not copied.
  std::vector<std::string> LackingColumns;
};

// Copies rows of other (null: the other side does not hold the table) into window: the chosen diff rows
// (ChosenDiffRows; an empty choice gives coNothingChosen and touches nothing), or every row when rows is
// nullopt, which makes window equal to other. First a row left in edit in window is settled as leaving it
// would (posted when modified, else cancelled); if diff then no longer describes window and other, diff
// becomes the current one and nothing is copied (coStale). Then every value the copy would write is checked
// against the window's table (TValueRules of the table as it is; of other for a page the node did not
// hold): the first one refused refuses the whole copy (coRefused), nothing copied. Values a changed row
// already holds alike are not checked. A window table without columns (a page the node did not hold) first
// takes other's. Afterwards diff is remade, whatever happened; after a refusal Applied
// counts the rows that left the diff. Never throws.
TCopyResult CopyRowsHere(TMemDataWithXML& window, const TMemData* other, TTableDiff& diff,
                         const std::optional<std::vector<int>>& rows);

}  // namespace qel
