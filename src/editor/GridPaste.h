// Copy and paste of a grid's cells as tab-separated text (what spreadsheets put on the clipboard): the text
// both ways, and a paste into a table that is checked whole before anything changes and is one undo step.
// No Qt; UI thread only when a table is given (as the table).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/EditHistory.h"
#include "packets/MemData.h"
#include "text/UserText.h"

namespace qel {

using TTabRows = std::vector<std::vector<std::string>>;

// The most cells one paste may hold: more is refused, not cut.
constexpr std::size_t MaxPasteCells = 500000;

// Lines of tab-separated fields; a field in double quotes may hold tabs, line breaks and "" for a quote, as
// spreadsheets write them. One line break at the end adds no empty line. Throws std::invalid_argument when
// the text holds a NUL byte (not text) or more than MaxPasteCells cells.
TTabRows ParseTabText(std::string_view text);
// The rows as tab-separated text, a field quoted when it holds a tab, a line break or a quote; lines end with
// "\n".
std::string FormatTabText(const TTabRows& rows);
// The rows as an HTML table (the first row as header cells when header), text escaped.
std::string FormatHtmlTable(const TTabRows& rows, bool header);

// Why text cannot be stored in column col (counted with the hidden record id), as a phrase that follows the
// quoted value ("is longer than 20 characters (25)"), or empty when it can, with stored set to the value in
// the column's storage: the grid's value rules (TValueRules::RefusalText with its stored argument; a plain
// std::string is taken as it stands). A paste converts each value once, in this check.
using TCellCheck = std::function<TUserText(int col, std::string_view text, TValue& stored)>;

struct TPasteResult {
  bool Ok = false;
  std::string Error;       // on failure: table, row, column, value and why; nothing was changed
  TUserText ShownError{};  // the same for the window, which shows it in its language
  int Rows = 0;            // rows written or added
  int Cells = 0;
};

// Writes cells into table: pasted line i goes to row rows[i], its field j to column firstCol + j (columns
// counted with the record id). Every value is checked first (by check when given, else by the column's
// conversion); any refusal, a paste wider than the table or into a column that cannot take text changes
// nothing. The whole paste is one step of history (when given), rolled back when a write fails part-way.
TPasteResult PasteCells(TMemData& table, TEditHistory* history, const std::vector<int>& rows, int firstCol,
                        const TTabRows& cells, const TCellCheck& check = {});
// Appends one row per pasted line, fields from firstCol on; otherwise as PasteCells.
TPasteResult PasteRows(TMemData& table, TEditHistory* history, int firstCol, const TTabRows& cells,
                       const TCellCheck& check = {});

}  // namespace qel
