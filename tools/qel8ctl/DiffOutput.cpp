/*
 * Renders a list of TTableDiff as text or JSON, finding each diff's before and after tables by
 * name in a and b and reading every cell through CellOf, which masks the PASS column. Rows are
 * named by the key columns, or by all columns when there is no key: RowName does this for text and
 * RowJson for JSON. The text form skips equal tables and counts the rest. The JSON form lists
 * every table and ANDs their Equal() into the top-level "equal".
 */
#include "DiffOutput.h"

#include <nlohmann/json.hpp>
#include <string>

#include "JsonOutput.h"
#include "text/Ascii.h"
#include "text/TerminalText.h"

namespace qel::ctl {
namespace {

// Scrambled passwords are still secrets: a diff says that they differ, not what they are.
bool IsSecret(const std::string& column) {
  // The column name is compared after AsciiUpper, so the match does not rest on how the name is
  // cased in the table.
  return AsciiUpper(column) == "PASS";
}

std::string CellOf(const TMemData* table, int row, const std::string& column) {
  // A null table or a negative row index reads as an empty cell instead of reaching the table.
  if (table == nullptr || row < 0) return {};
  const int at = table->FindField(column);
  // A column the table does not have also reads as empty.
  if (at < 0) return {};
  // Masking here covers every caller, so text names, JSON keys and before/after values all show
  // "***".
  return IsSecret(column) ? std::string("***") : table->CellText(row, at);
}

// The columns that name a row: its key, or all columns for a table without one.
const std::vector<std::string>& NamingColumns(const TTableDiff& diff) {
  return diff.KeyColumns.empty() ? diff.Columns : diff.KeyColumns;
}

std::string RowName(const TTableDiff& diff, const TMemData* table, int row) {
  std::string text;
  for (const auto& c : NamingColumns(diff)) {
    if (!text.empty()) text += ' ';
    // With key columns ID and NAME holding 7 and Kazan, the result is "ID=7 NAME=Kazan".
    text += TerminalText(c) + "=" + TerminalText(CellOf(table, row, c));
  }
  return text;
}

nlohmann::ordered_json RowJson(const TTableDiff& d, const TMemData* table, int row) {
  nlohmann::ordered_json key = nlohmann::ordered_json::object();
  for (const auto& c : NamingColumns(d)) key[c] = CellOf(table, row, c);
  return key;
}

}  // namespace

void PrintDiffText(const std::vector<TTableDiff>& diffs, const TNodeTables& a, const TNodeTables& b,
                   std::ostream& out) {
  int differing = 0;
  for (const auto& d : diffs) {
    // An equal table prints nothing but still counts in diffs.size() for the closing total.
    if (d.Equal()) continue;
    ++differing;
    const TMemData* before = a.FindTable(d.Name);
    const TMemData* after = b.FindTable(d.Name);
    out << "== " << TerminalText(d.Name);
    if (d.MissingBefore) out << " (only in B)";
    if (d.MissingAfter) out << " (only in A)";
    out << ": " << d.Added << " added, " << d.Removed << " removed, " << d.ChangedRows << " changed\n";
    for (const auto& r : d.Rows) {
      // An added row exists only in the after table and a removed row only in the before one, so
      // each is named from the side whose index it carries.
      if (r.Kind == TRowChange::rcAdded) out << "+ " << RowName(d, after, r.After) << "\n";
      if (r.Kind == TRowChange::rcRemoved) out << "- " << RowName(d, before, r.Before) << "\n";
      if (r.Kind != TRowChange::rcChanged) continue;
      out << "~ " << RowName(d, after, r.After) << "\n";
      for (const int c : r.Changed) {
        // r.Changed holds indexes into d.Columns, not into either table's fields; CellOf looks the
        // name up separately in before and after with FindField.
        const std::string& column = d.Columns[static_cast<size_t>(c)];
        out << "    " << TerminalText(column) << ": " << TerminalText(CellOf(before, r.Before, column))
            << " -> " << TerminalText(CellOf(after, r.After, column)) << "\n";
      }
    }
  }
  // With three diffs and one of them unequal, this prints "1 of 3 tables differ".
  if (differing == 0)
    out << "equal: " << diffs.size() << " tables\n";
  else
    out << differing << " of " << diffs.size() << " tables differ\n";
}

void PrintDiffJson(const std::vector<TTableDiff>& diffs, const TNodeTables& a, const TNodeTables& b,
                   std::ostream& out) {
  nlohmann::ordered_json tables = nlohmann::ordered_json::array();
  bool equal = true;
  for (const auto& d : diffs) {
    // A single unequal table makes the whole document unequal; an empty diff list leaves it true.
    equal = equal && d.Equal();
    const TMemData* before = a.FindTable(d.Name);
    const TMemData* after = b.FindTable(d.Name);
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& r : d.Rows) {
      nlohmann::ordered_json row;
      if (r.Kind == TRowChange::rcAdded) {
        row["kind"] = "added";
        row["key"] = RowJson(d, after, r.After);
      } else if (r.Kind == TRowChange::rcRemoved) {
        row["kind"] = "removed";
        row["key"] = RowJson(d, before, r.Before);
      } else {
        row["kind"] = "changed";
        row["key"] = RowJson(d, after, r.After);
        nlohmann::ordered_json columns = nlohmann::ordered_json::object();
        for (const int c : r.Changed) {
          const std::string& column = d.Columns[static_cast<size_t>(c)];
          columns[column] = {{"before", CellOf(before, r.Before, column)},
                             {"after", CellOf(after, r.After, column)}};
        }
        row["columns"] = std::move(columns);
      }
      rows.push_back(std::move(row));
    }
    nlohmann::ordered_json table;
    table["name"] = d.Name;
    table["equal"] = d.Equal();
    // MissingBefore is tested first; a table present on both sides gets "".
    table["only_in"] = d.MissingBefore ? "B" : d.MissingAfter ? "A" : "";
    table["key"] = NamingColumns(d);
    table["added"] = d.Added;
    table["removed"] = d.Removed;
    table["changed"] = d.ChangedRows;
    table["rows"] = std::move(rows);
    tables.push_back(std::move(table));
  }
  nlohmann::ordered_json doc;
  doc["equal"] = equal;
  doc["tables"] = std::move(tables);
  PrintJson(doc, out);
}

}  // namespace qel::ctl
