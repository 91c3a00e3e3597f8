// Small builders shared by the packet and table tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packets/DataPacket.h"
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

// A table whose values try every escape of the packet layout: markup characters, raw TAB and CR LF,
// non-Latin text, bytes XML cannot carry (their column goes as a memo), a value its integer column's token
// would not read back (the column goes as i4), blobs long enough for the packed form's line breaks, nulls and
// an empty text.
inline void FillAwkwardTable(TMemData& table) {
  DefineColumns(table, {{"NAME", TFieldType::ftString, 40},
                        {"ODD", TFieldType::ftString, 20},
                        {"W", TFieldType::ftWord},
                        {"WHEN", TFieldType::ftDateTime},
                        {"BIN", TFieldType::ftBlob},
                        {"DOC", TFieldType::ftMemo},
                        {"WIDE", TFieldType::ftWideMemo}});
  table.Append();
  table.SetValue(1, std::string("a&b<c>\"d\"\r\ne\tf 'g' Жук 😀"));
  table.SetValue(2, std::string("bad \x01 and \xFF"));
  table.SetValue(3, int64_t{40000});
  table.SetAsString("WHEN", "2015-03-07 13:45:07");
  table.SetValue(5, std::string(300, '\x7F') + std::string("\0\x01\x02", 3));
  table.SetValue(6, std::string("memo\r\n&amp; <text>"));
  table.SetValue(7, std::string("A\x00\x16\x04", 4));
  table.Post();
  table.Append();
  table.SetValue(1, std::string());
  table.Post();
  AddRow(table, {{"W", "7"}});
}

// A table that is not an in-memory table, e.g. the rows of a query: values are handed over as views. Scans
// counts the passes over the rows (a writer scans again when a column has to be described otherwise).
class TVectorSource : public TPacketSource {
 public:
  std::vector<TFieldDef> Defs;
  std::vector<std::vector<TValue>> Rows;
  int Scans = 0;
  int FieldCount() const override { return static_cast<int>(Defs.size()); }
  const TFieldDef& Field(int index) const override { return Defs.at(static_cast<std::size_t>(index)); }
  bool First() override {
    ++Scans;
    FRow = 0;
    return !Rows.empty();
  }
  bool Next() override { return ++FRow < Rows.size(); }
  TValueView Value(int index) const override { return ViewOf(Rows[FRow][static_cast<std::size_t>(index)]); }

 private:
  std::size_t FRow = 0;
};

}  // namespace qel::test
