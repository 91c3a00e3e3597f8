/*
 * Converts between clipboard tab-separated text and rows of cells, and writes parsed cells into a
 * TMemData table. ParseTabText splits text into lines of fields, while FormatTabText and
 * FormatHtmlTable go the other way. PasteCells and PasteRows check the target rows and then hand
 * over to Apply. Apply has CheckAll convert every cell into one flat vector of values, posts any
 * pending row, writes line by line inside one TEditStep, and undoes through the history when a
 * write fails part-way. The values are consumed in the same line-then-field order in which
 * CheckAll filled them.
 */
#include "editor/GridPaste.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "editor/ValueRules.h"
#include "packets/FieldValue.h"
#include "text/Translatable.h"

namespace qel {
namespace {

// Above this many cells a paste reaches the grids as one reset instead of a notification per row.
constexpr std::size_t kQuietCells = 256;

// Quotes are needed exactly for the characters the parser treats as separators or quoting: tab,
// CR, LF and the double quote.
bool NeedsQuotes(const std::string& field) {
  return field.find_first_of("\t\r\n\"") != std::string::npos;
}

// The converted values of a paste, line after line in one allocation (a paste of many short lines would
// otherwise cost an allocation per line).
using TValueRows = std::vector<TValue>;

// Every value of the paste checked, and converted into values, before anything is written; empty when all
// may be stored.
TUserText CheckAll(const TMemData& table, const std::vector<int>& rows, int firstCol, const TTabRows& cells,
                   const TCellCheck& check, TValueRows& values) {
  // The widest line decides the width check, so a ragged paste is refused if any one of its lines
  // overruns. For example, firstCol 3 with a widest line of 5 and FieldCount 7 gives 8 > 7, which
  // is refused with 4 columns reported as left.
  std::size_t widest = 0;
  for (const auto& line : cells) widest = std::max(widest, line.size());
  if (firstCol + static_cast<int>(widest) > table.FieldCount()) {
    return TUserText(
        QEL_TRANSLATABLE("qel::editor",
                         "The paste is %1 columns wide; from column %2 the table %3 has only %4: "
                         "nothing was pasted"),
        widest, table.Field(firstCol).Name, table.Name, table.FieldCount() - firstCol);
  }
  std::size_t count = 0;
  for (const auto& line : cells) count += line.size();
  // The vector holds one slot per cell, and next runs across lines, so values[next] follows the
  // cells in line-then-field order.
  values.resize(count);
  std::size_t next = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The row number only serves the message. Appended lines are numbered after the existing
    // records, so with 10 records line i=2 is row 12, shown as 13.
    const int row = rows.empty() ? table.RecordCount() + static_cast<int>(i) : rows[i];
    for (std::size_t j = 0; j < cells[i].size(); ++j, ++next) {
      const int col = firstCol + static_cast<int>(j);
      const TFieldDef& def = table.Field(col);
      const std::string& text = cells[i][j];
      TUserText why;
      // The record-id column 0 and binary columns refuse any text. Otherwise check converts the
      // text and fills the value itself; without a check, TextToValue then CoerceValue do the
      // conversion, and any exception they throw becomes the reason.
      if (col == 0 || IsBlobType(def.DataType)) {
        why = TUserText(QEL_TRANSLATABLE("qel::editor", "cannot go into a column of binary data"));
      } else if (check) {
        why = check(col, text, values[next]);
      } else {
        try {
          values[next] = CoerceValue(def, TextToValue(def, text));
        } catch (const std::exception& e) {
          why = TUserText(QEL_TRANSLATABLE("qel::editor", "is refused: %1"), UserTextOf(e));
        }
      }
      // The first refusal ends the check and names the table, the 1-based row, the column and the
      // shown value.
      if (!why.Empty())
        return TUserText(QEL_TRANSLATABLE("qel::editor", "%1, row %2, column %3: %4 %5; nothing was pasted"),
                         table.Name, row + 1, def.Name, ShownValue(text), why);
    }
  }
  return {};
}

// Fills both Error (its English) and ShownError from one text, and leaves Ok false with Rows and
// Cells at zero.
TPasteResult Refused(TUserText why) {
  TPasteResult result;
  result.Error = why.English();
  result.ShownError = std::move(why);
  return result;
}

TPasteResult Apply(TMemData& table, TEditHistory* history, const std::vector<int>& rows, int firstCol,
                   const TTabRows& cells, const TCellCheck& check) {
  // An empty paste, or a firstCol that is the record id or lies past the last field, is refused
  // before any value is checked.
  if (cells.empty())
    return Refused(
        TUserText(QEL_TRANSLATABLE("qel::editor", "The clipboard holds no cells: nothing was pasted")));
  if (firstCol < 1 || firstCol >= table.FieldCount())
    return Refused(TUserText(QEL_TRANSLATABLE("qel::editor", "No column to paste into")));
  TValueRows values;
  if (TUserText refusal = CheckAll(table, rows, firstCol, cells, check, values); !refusal.Empty())
    return Refused(std::move(refusal));
  TPasteResult result;
  const std::size_t count = values.size();
  try {
    // The pending row is settled before the step begins, so it stays out of the paste's undo step.
    // If it cannot be settled, the whole paste is refused.
    table.PostOrCancelPendingRow();
  } catch (const std::exception& e) {
    return Refused(TUserText(
        QEL_TRANSLATABLE("qel::editor", "The row being edited cannot be stored: %1; nothing was pasted"),
        UserTextOf(e)));
  }
  bool failed = false;
  {
    // The step lives only within this block, so it has ended by the time the undo below runs.
    TEditStep step(history, TEditKind::ekPaste);
    // Above kQuietCells cells (257 or more), the controls are disabled for the writes. They are
    // re-enabled below even after a failure, because the catch does not leave the block.
    const bool quiet = count > kQuietCells;
    if (quiet) table.DisableControls();
    try {
      std::size_t next = 0;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        // With no target rows, each line appends a new record; otherwise it moves to rows[i] and
        // edits that record.
        if (rows.empty()) {
          table.Append();
        } else {
          table.MoveTo(rows[i]);
          table.Edit();
        }
        for (std::size_t j = 0; j < cells[i].size(); ++j)
          table.StoreValue(firstCol + static_cast<int>(j), std::move(values[next++]));
        table.Post();
        ++result.Rows;
      }
    } catch (const std::exception& e) {
      failed = true;
      result.ShownError = TUserText(QEL_TRANSLATABLE("qel::editor", "The paste stopped at its line %1: %2"),
                                    result.Rows + 1, UserTextOf(e));
      try {
        // The half-written row is cancelled, and any exception from the cancel is dropped so that
        // the write failure stays the one reported.
        table.Cancel();
      } catch (...) {
        // The failure above is the one to report.
      }
    }
    if (quiet) table.EnableControls();
  }
  if (failed) {
    // All or nothing: take back the lines already written.
    if (history != nullptr && result.Rows > 0) {
      try {
        history->Undo();
        result.ShownError =
            TUserText(QEL_TRANSLATABLE("qel::editor", "%1; nothing was pasted"), result.ShownError);
      } catch (const std::exception& e) {
        result.ShownError =
            TUserText(QEL_TRANSLATABLE("qel::editor", "%1; the lines before it could not be taken back: %2"),
                      result.ShownError, UserTextOf(e));
      }
    }
    result.Error = result.ShownError.English();
    // On failure Rows is reset to 0, and Cells is never set.
    result.Rows = 0;
    return result;
  }
  result.Ok = true;
  // Cells counts every value written, whatever the length of each ragged line.
  result.Cells = static_cast<int>(count);
  return result;
}

}  // namespace

TTabRows ParseTabText(std::string_view text) {
  // A NUL anywhere marks the text as binary before any parsing starts.
  if (text.find('\0') != std::string_view::npos)
    ThrowShown<std::invalid_argument>(
        QEL_TRANSLATABLE("qel::editor", "The clipboard holds binary data, not text: nothing was pasted"));
  TTabRows rows;
  std::vector<std::string> line;
  std::string field;
  std::size_t cells = 0;
  std::size_t width = 0;  // the last line's: most pastes are rectangular, so a line is allocated once
  // Moves the current field into the line, reserving the last line's width on a line's first
  // field. It counts cells across the whole text and throws as soon as the count exceeds
  // MaxPasteCells.
  const auto endField = [&] {
    if (line.empty()) line.reserve(width);
    line.push_back(std::move(field));
    field.clear();
    if (++cells > MaxPasteCells)
      ThrowShown<std::invalid_argument>(
          QEL_TRANSLATABLE("qel::editor", "The clipboard holds more than %1 cells: nothing was pasted"),
          MaxPasteCells);
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool lineOpen = false;
  while (i < n) {
    lineOpen = true;
    // A quote opens a quoted field only at the start of a field; a quote later in a field is kept
    // as text. An unclosed quote falls through, and the quote character is then read as plain text
    // together with what follows it.
    if (field.empty() && text[i] == '"') {
      // A quoted field, if its closing quote comes before the end.
      std::string quoted;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        if (text[j] == '"') {
          // Inside quotes, a doubled quote stands for one quote character.
          if (j + 1 < n && text[j + 1] == '"') {
            quoted += '"';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        quoted += text[j++];
      }
      // Characters after the closing quote, up to the next separator, are appended as plain text,
      // so "ab"c gives abc.
      if (closed) {
        field = std::move(quoted);
        i = j;
        continue;
      }
    }
    // The run of plain characters up to the next separator is taken at once.
    std::size_t end = i;
    while (end < n && text[end] != '\t' && text[end] != '\n' && text[end] != '\r') ++end;
    if (end > i) {
      field.append(text.data() + i, end - i);
      i = end;
      continue;
    }
    const char c = text[i];
    if (c == '\t') {
      endField();
      ++i;
    } else {  // a line break
      endField();
      width = line.size();
      rows.push_back(std::move(line));
      line = {};
      lineOpen = false;
      i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    }
  }
  // lineOpen is true only when characters follow the last line break. So a trailing break adds no
  // empty line, empty text yields no rows, and a trailing tab still closes an empty last field.
  if (lineOpen) {
    endField();
    rows.push_back(std::move(line));
  }
  return rows;
}

// Every line ends with "\n", the last one too; the parser ignores one trailing break.
std::string FormatTabText(const TTabRows& rows) {
  std::string out;
  for (const auto& line : rows) {
    for (std::size_t j = 0; j < line.size(); ++j) {
      if (j > 0) out += '\t';
      if (!NeedsQuotes(line[j])) {
        out += line[j];
        continue;
      }
      out += '"';
      for (const char c : line[j]) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

std::string FormatHtmlTable(const TTabRows& rows, bool header) {
  std::string out = "<table>";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The header flag only affects the first row.
    const char* cell = header && i == 0 ? "th" : "td";
    out += "<tr>";
    for (const std::string& text : rows[i]) {
      out += std::string("<") + cell + ">";
      for (const char c : text) {
        // Only <, >, & and the double quote are escaped; every other byte, UTF-8 included, passes
        // through unchanged.
        switch (c) {
          case '<':
            out += "&lt;";
            break;
          case '>':
            out += "&gt;";
            break;
          case '&':
            out += "&amp;";
            break;
          case '"':
            out += "&quot;";
            break;
          default:
            out += c;
        }
      }
      out += std::string("</") + cell + ">";
    }
    out += "</tr>";
  }
  return out + "</table>";
}

TPasteResult PasteCells(TMemData& table, TEditHistory* history, const std::vector<int>& rows, int firstCol,
                        const TTabRows& cells, const TCellCheck& check) {
  // Each pasted line needs exactly one target row; any difference between the two counts is
  // refused.
  if (rows.size() != cells.size())
    return Refused(
        TUserText(QEL_TRANSLATABLE("qel::editor",
                                   "The paste has %1 lines but only %2 rows follow the current one: nothing "
                                   "was pasted (\"Paste as new rows\" adds rows)"),
                  cells.size(), rows.size()));
  for (const int row : rows) {
    // Every target row must still lie within the table's current record count.
    if (row < 0 || row >= table.RecordCount())
      return Refused(TUserText(
          QEL_TRANSLATABLE("qel::editor", "A row of the paste no longer exists: nothing was pasted")));
  }
  return Apply(table, history, rows, firstCol, cells, check);
}

TPasteResult PasteRows(TMemData& table, TEditHistory* history, int firstCol, const TTabRows& cells,
                       const TCellCheck& check) {
  // An empty row list tells Apply to append each line as a new record.
  return Apply(table, history, {}, firstCol, cells, check);
}

}  // namespace qel
