// TValueRules: the checks a value must pass before any path writes it into a cell of a table (typing,
// paste, the Install tab, the connection dialogs, rows copied from a compare, qel8ctl node install): the
// column's width, control characters, integer ranges, ports, host names and GUIDs. Built once from a loaded
// table on the thread that owns the table (Of reads its rows); the rules are then a plain value that any
// thread may ask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packets/MemData.h"
#include "text/UserText.h"

namespace qel {

class TValueRules {
 public:
  // Rules for no table: every column is unknown and refused (see Refusal).
  TValueRules() = default;

  // The rules of every column of table, reading its rows once (O(rows x columns)): the declared kind and
  // width of each column, which text columns held control characters, and which GUID columns named only by
  // their name held texts that are no GUIDs (those keep accepting them). Never fails.
  static TValueRules Of(const TMemData& table);

  // "" when text may be stored in column col (as TMemData::SetAsString takes it); else the rule it breaks,
  // as a short phrase that follows the quoted value ("holds a control character (TAB)", "is longer than 50
  // characters (300)", "is not a TCP port (1 to 65535)"). The empty text is always accepted: it stores the
  // empty text or null. Column 0 (the record id) and a column out of range are refused. Never throws.
  std::string Refusal(int col, std::string_view text) const;
  // The same phrase for the window, which shows it in its language; its English() is Refusal's. When the
  // text is accepted and stored is given, *stored is the value in the column's storage (what
  // TMemData::SetAsString would store), so that a caller checking many values converts each once.
  TUserText RefusalText(int col, std::string_view text, TValue* stored = nullptr) const;

  // As Refusal for a value already in the column's storage (a cell copied from a table of the same kind):
  // integers are checked for their range and port, texts by the text rules; null, numbers of other kinds,
  // dates and blobs refuse nothing. Never throws.
  std::string RefusalOfValue(int col, const TValue& value) const;

  // The full message for the user when Refusal(col, text) refuses: "TABLE, row N, column NAME: "value" rule"
  // (ValueRefusalMessage, row counted from 1), "" when the text is accepted. With secret the value is left
  // out. Never throws.
  std::string Check(int row, int col, std::string_view text, bool secret = false) const;

  // The table's name and column name of col ("" out of range), as the messages name them.
  const std::string& TableName() const { return FTable; }
  std::string_view ColumnName(int col) const;
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }

 private:
  enum class TKind : uint8_t { vkOther, vkText, vkInteger };
  struct TColumnRule {
    TFieldDef Def;
    TKind Kind = TKind::vkOther;
    int Width = 0;          // 0: no width to keep (a width of 0 declares none)
    bool Utf16 = false;     // the width counts UTF-16 code units (wide text), not characters
    bool Controls = false;  // held a control character when loaded: keeps accepting them
    bool Port = false;      // by name: PORT, *_PORT
    bool Host = false;      // by name: HOST, *_HOST
    bool Guid = false;      // by kind, by the settings file's declared type, or by a name ending in GUID
    int64_t Lowest = 0;     // integer range
    int64_t Highest = 0;
  };

  TUserText TextRefusal(const TColumnRule& rule, std::string_view text) const;
  TUserText IntegerRefusal(const TColumnRule& rule, int64_t value) const;

  std::string FTable;
  std::vector<TColumnRule> FColumns;
};

// "TABLE, row N, column NAME: "value" rule"; with secret, "TABLE, row N, column NAME: the value rule". The
// value is shown as ShownValue shows it. Never throws.
std::string ValueRefusalMessage(std::string_view table, int row, std::string_view column,
                                std::string_view value, std::string_view rule, bool secret = false);
// The same message for the window, with the rule's own words (RefusalText); its English() is
// ValueRefusalMessage's. Never throws.
TUserText ValueRefusalText(std::string_view table, int row, std::string_view column, std::string_view value,
                           const TUserText& rule, bool secret = false);

// text quoted for a message: control characters escaped (\t, \r, \n, \xNN) and a text of more than 60
// characters cut after 60 with "..." and its length; backslashes and quotes stay as they are. Never throws.
std::string ShownValue(std::string_view text);

}  // namespace qel
