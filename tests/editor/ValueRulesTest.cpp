// The value checks every path that writes a cell makes: a table of refused and accepted values per column
// kind, what the loaded rows relax, and the message that names table, row, column, value and rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/ValueRules.h"

namespace qel {
namespace {

using namespace std::string_literals;

struct TColumn {
  TFieldDef Def;
  std::vector<std::string> Loaded;  // the column's texts in the loaded rows ("" stays null)
};

std::unique_ptr<TMemData> Table(const std::string& name, const std::vector<TColumn>& columns) {
  auto table = std::make_unique<TMemData>();
  table->Name = name;
  std::size_t rows = 0;
  for (const TColumn& c : columns) {
    table->AddField(c.Def);
    rows = std::max(rows, c.Loaded.size());
  }
  table->Open();
  for (std::size_t r = 0; r < rows; ++r) {
    table->Append();
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (r < columns[c].Loaded.size() && !columns[c].Loaded[r].empty())
        table->SetAsString(static_cast<int>(c) + 1, columns[c].Loaded[r]);
    table->Post();
  }
  return table;
}

constexpr const char* kGuid = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}";

TEST(ValueRules, RefusesAndAcceptsByColumnKind) {
  const auto table =
      Table("MASTER_CONNECTIONS", {
                                      {{"NOTE", TFieldType::ftString, 5}, {"plain"}},
                                      {{"WIDE", TFieldType::ftWideString, 3}, {}},
                                      {{"SCRIPT", TFieldType::ftString, 100}, {"line1\r\nline2"}},
                                      {{"SMALL", TFieldType::ftSmallint}, {}},
                                      {{"TINY", TFieldType::ftByte}, {}},
                                      {{"BIG", TFieldType::ftLargeint}, {}},
                                      {{"PORT", TFieldType::ftLargeint}, {"60006"}},
                                      {{"SERVICE_PORT", TFieldType::ftString, 10}, {}},
                                      {{"HOST", TFieldType::ftString, 50}, {"qel-master"}},
                                      {{"GUID", TFieldType::ftString, 38}, {kGuid}},
                                      {{"KEY", TFieldType::ftGuid, 38}, {}},
                                      {{"OLD_GUID", TFieldType::ftString, 38}, {"A"}},
                                      {{"WHEN", TFieldType::ftDateTime}, {}},
                                      {{"BODY", TFieldType::ftMemo}, {"one line"}},
                                  });
  const TValueRules rules = TValueRules::Of(*table);
  struct TCase {
    const char* Column;
    std::string Text;
    std::string Refusal;  // "" when accepted
  };
  const TCase cases[] = {
      // Width: characters, not bytes; UTF-16 code units for wide text.
      {"NOTE", "12345", ""},
      {"NOTE", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5", ""},  // five Cyrillic letters, ten bytes
      {"NOTE", "123456", "is longer than 5 characters (6)"},
      {"WIDE", "abc", ""},
      {"WIDE", "a\xF0\x9F\x98\x80", ""},  // one letter and a character outside the BMP: 3 code units
      {"WIDE", "ab\xF0\x9F\x98\x80", "is longer than 3 characters (4)"},
      // Control characters: refused where the loaded rows held none, kept where they held some.
      {"NOTE", "a\tb", "holds a control character (TAB)"},
      {"NOTE", "a\nb", "holds a control character (LF)"},
      {"NOTE", "ab\r", "holds a control character (CR)"},
      {"NOTE", "a\x01"s, "holds a control character (0x01)"},
      {"NOTE", "a\0b"s, "holds a control character (NUL)"},
      {"SCRIPT", "x\ty\r\nz", ""},
      {"BODY", "two\r\nlines", ""},  // memo text is free text
      // Integers within their kind's range.
      {"SMALL", "-32768", ""},
      {"SMALL", "32768", "is outside the range -32768 to 32767"},
      {"TINY", "255", ""},
      {"TINY", "-1", "is outside the range 0 to 255"},
      {"BIG", "9223372036854775807", ""},
      {"BIG", "9223372036854775808", "is outside the range -9223372036854775808 to 9223372036854775807"},
      {"BIG", "12abc", "is not a valid integer value"},
      // Ports, whatever the column's kind.
      {"PORT", "1", ""},
      {"PORT", "65535", ""},
      {"PORT", "0", "is not a TCP port (1 to 65535)"},
      {"PORT", "70000", "is not a TCP port (1 to 65535)"},
      {"PORT", "-5", "is not a TCP port (1 to 65535)"},
      {"SERVICE_PORT", "8080", ""},
      {"SERVICE_PORT", "80a", "is not a TCP port (1 to 65535)"},
      // Hosts: a name or an address alone.
      {"HOST", "10.1.2.3", ""},
      {"HOST", "fe80::1", ""},
      {"HOST", "[::1]", ""},
      {"HOST", "qel-master.retail.local", ""},
      {"HOST", "http://qel-master", "holds a URL scheme: give the host name or address alone"},
      {"HOST", "qel-master/soap", "holds a path: give the host name or address alone"},
      {"HOST", "qel-master:60006", "holds a port: give the host name or address alone"},
      {"HOST", "[::1]:60006", "holds a port: give the host name or address alone"},
      {"HOST", std::string(300, 'h'), "is longer than 50 characters (300)"},
      // GUIDs: by kind, or by name unless the loaded texts were no GUIDs.
      {"GUID", kGuid, ""},
      {"GUID", "{6f1d2a10-3b4c-4e5f-8a9b-0c1d2e3f4a01}", ""},
      {"GUID", "6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01",
       "is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})"},
      {"KEY", "B", "is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})"},
      {"OLD_GUID", "B", ""},
      // Other kinds: what the column can convert.
      {"WHEN", "2026-12-13 20:00:00", ""},
      {"WHEN", "yesterday", "is not a valid date and time"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Column) + " <- " + ShownValue(c.Text));
    EXPECT_EQ(rules.Refusal(table->FieldIndex(c.Column), c.Text), c.Refusal);
  }
  // The empty value stores the empty text or null: every column takes it.
  for (int col = 1; col < table->FieldCount(); ++col) EXPECT_EQ(rules.Refusal(col, ""), "") << col;
  EXPECT_NE(rules.Refusal(0, "1"), "") << "the record id is no column to write";
  EXPECT_NE(rules.Refusal(table->FieldCount(), "1"), "");

  // A copied value already in the column's storage.
  EXPECT_EQ(rules.RefusalOfValue(table->FieldIndex("PORT"), TValue(int64_t{70000})),
            "is not a TCP port (1 to 65535)");
  EXPECT_EQ(rules.RefusalOfValue(table->FieldIndex("NOTE"), TValue("a\tb"s)),
            "holds a control character (TAB)");
  EXPECT_EQ(rules.RefusalOfValue(table->FieldIndex("NOTE"), TValue()), "");
}

TEST(ValueRules, SettingsFileGuidColumnsAreKnownByTheirDeclaredType) {
  // Packets carry GUID columns as plain text; the settings file's declared type still names them.
  const std::vector<TColumn> columns = {{{"GUID_DB_CONNECT", TFieldType::ftString, 40}, {}},
                                        {{"VERSION_REQUEST", TFieldType::ftString, 40}, {}},
                                        {{"NAME", TFieldType::ftString, 100}, {}}};
  const auto versions = Table("VERSIONS", {columns[0], columns[2]});
  const auto requests = Table("REQUEST_STATE", {columns[1], columns[2]});
  const auto other = Table("SOMETHING_ELSE", {columns[0], columns[2]});
  EXPECT_NE(TValueRules::Of(*versions).Refusal(1, "db"), "");
  EXPECT_NE(TValueRules::Of(*requests).Refusal(1, "v1"), "");
  EXPECT_EQ(TValueRules::Of(*requests).Refusal(2, "v1"), "");
  EXPECT_EQ(TValueRules::Of(*other).Refusal(1, "db"), "") << "only the settings file's tables are known";
}

TEST(ValueRules, TheMessageNamesTableRowColumnValueAndRule) {
  const auto table = Table("MAPPING", {{{"SOURCE_FIELD", TFieldType::ftString, 100}, {"NAME"}},
                                       {{"PASS", TFieldType::ftString, 5}, {}}});
  const TValueRules rules = TValueRules::Of(*table);
  EXPECT_EQ(rules.Check(3, 1, "a\tb"),
            "MAPPING, row 3, column SOURCE_FIELD: \"a\\tb\" holds a control character (TAB)");
  EXPECT_EQ(rules.Check(3, 1, "fine"), "");
  EXPECT_EQ(rules.Check(1, 2, "Pa55-Secret!", true),
            "MAPPING, row 1, column PASS: the value is longer than 5 characters (12)");
  // A long value is cut; its length is said.
  const std::string pasted = std::string(100, 'x') + "\n" + std::string(64, 'y');
  EXPECT_EQ(rules.Check(7, 1, pasted), "MAPPING, row 7, column SOURCE_FIELD: \"" + std::string(60, 'x') +
                                           "\"... (165 characters) holds a control character (LF)");
  EXPECT_EQ(ShownValue("\x1B[0m\r\n"), "\"\\x1B[0m\\r\\n\"");
}

}  // namespace
}  // namespace qel
