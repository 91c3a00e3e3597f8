// Small builders shared by the packet and table tests.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packets/MemDataWithXML.h"

namespace qel::test {

// Adds the columns to a closed table and opens it.
inline void DefineColumns(TMemData& table, std::initializer_list<TFieldDef> defs) {
  for (const auto& d : defs) table.AddField(d);
  table.Open();
}

// Appends and posts one row; values are given as user text by column name.
inline void AddRow(TMemData& table,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  table.Append();
  for (const auto& [name, text] : values) table.SetAsString(name, text);
  table.Post();
}

// Every cell of every row (RecId left out), as display text with "<null>" for null.
inline std::vector<std::vector<std::string>> Snapshot(const TMemData& table) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < table.RecordCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 1; c < table.FieldCount(); ++c)
      row.push_back(table.Cell(r, c).index() == 0 ? "<null>" : table.CellText(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qel::test
