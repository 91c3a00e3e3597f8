/*
 * Checks text or values before they are written into table cells, and builds the refusal messages
 * shown for them. TValueRules::Of reads a loaded table's field definitions and rows once and keeps
 * one TColumnRule per column. RefusalText, Refusal, RefusalOfValue and Check then consult only
 * those rules, so no table is touched after Of returns. A refusal is a short phrase naming the
 * broken rule; ValueRefusalText and ValueRefusalMessage add the table, row, column and the value
 * quoted by ShownValue.
 */
#include "editor/ValueRules.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>

#include "editor/HostPort.h"
#include "packets/FieldValue.h"
#include "store/Schema.h"
#include "text/Ascii.h"
#include "text/GuidText.h"
#include "text/Translatable.h"

namespace qel {
namespace {

// The most characters ShownValue copies into a message before it cuts the text.
constexpr std::size_t kShownChars = 60;

// Only bytes below 0x20 count as control characters; ShownValue escapes 0x7F on its own.
bool IsControl(unsigned char c) {
  return c < 0x20;
}

bool IsTextKind(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftWideString || type == TFieldType::ftGuid;
}

bool IsIntegerKind(TFieldType type) {
  switch (type) {
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      return true;
    default:
      return false;
  }
}

struct TRange {
  int64_t Lowest, Highest;
};

// The bounds each integer kind can store; ftLargeint and any other kind get the full int64_t
// range.
TRange RangeOf(TFieldType type) {
  switch (type) {
    case TFieldType::ftShortint:
      return {-128, 127};
    case TFieldType::ftByte:
      return {0, 255};
    case TFieldType::ftSmallint:
      return {-32768, 32767};
    case TFieldType::ftWord:
      return {0, 65535};
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    default:
      return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
}

// Whether name is word or ends with "_" + word, letter case ignored.
bool NamedAs(std::string_view name, std::string_view word) {
  // For example, "PORT" and "server_port" match "PORT", but "SPORT" does not, because the
  // character before the word must be an underscore.
  const std::string upper = AsciiUpper(name);
  if (upper == word) return true;
  return upper.size() > word.size() && upper.ends_with(word) && upper[upper.size() - word.size() - 1] == '_';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether the settings file declares column of table with its GUID type. The creation statements are the
// one place that says so: a packet carries a GUID column as plain text of width 38.
bool DeclaredGuid(std::string_view table, std::string_view column) {
  // Only the first table of that name is looked at: if the column is not declared in it, the
  // answer is false without searching further.
  for (const TSettingsTable& t : SettingsTables()) {
    if (t.Name != table) continue;
    std::string_view sql = t.CreateSQL;
    const std::size_t open = sql.find('(');
    const std::size_t close = sql.rfind(')');
    // The column list is taken between the first '(' and the last ')'; anything else is treated as
    // undeclared.
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return false;
    sql = sql.substr(open + 1, close - open - 1);
    // Each comma-separated part is one declaration: its first word is the column name (single
    // quotes removed), and the rest of the part is its type.
    while (!sql.empty()) {
      const std::size_t comma = sql.find(',');
      std::string_view part = Trimmed(sql.substr(0, comma));
      sql = comma == std::string_view::npos ? std::string_view() : sql.substr(comma + 1);
      const std::size_t blank = part.find(' ');
      std::string_view name = part.substr(0, blank);
      if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
        name = name.substr(1, name.size() - 2);
      if (!AsciiEqualNoCase(name, column)) continue;
      return blank != std::string_view::npos && AsciiContainsNoCase(part.substr(blank), "_GUID");
    }
    return false;
  }
  return false;
}

// Characters of text as the column counts them: code points, or UTF-16 code units for wide text.
std::size_t WidthOf(std::string_view text, bool utf16) {
  std::size_t n = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // UTF-8 continuation bytes are skipped, so each code point is counted once, at its lead byte.
    if ((c & 0xC0) == 0x80) continue;
    // A lead byte of 0xF0 or more starts a four-byte sequence, which UTF-16 stores as a surrogate
    // pair: "a" followed by an emoji counts 3 for wide text and 2 otherwise.
    n += utf16 && c >= 0xF0 ? 2 : 1;
  }
  return n;
}

std::string ControlName(unsigned char c) {
  switch (c) {
    case '\t':
      return "TAB";
    case '\n':
      return "LF";
    case '\r':
      return "CR";
    case 0:
      return "NUL";
    default: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      return std::string("0x") + kHex[c >> 4] + kHex[c & 15];
    }
  }
}

// A conversion error's message without the quoted text it begins with ("'abc' is not a valid integer
// value" -> "is not a valid integer value"), so the value is not named twice.
TUserText ConversionRule(const std::string& message, std::string_view text) {
  // The conversions' own phrases, so that the window can show them in its language.
  static const TUserText kPhrases[] = {
      TUserText(QEL_TRANSLATABLE("qel::editor", "is not a valid integer value")),
      TUserText(QEL_TRANSLATABLE("qel::editor", "is not a valid floating point value")),
      TUserText(QEL_TRANSLATABLE("qel::editor", "is not a valid BCD value")),
      TUserText(QEL_TRANSLATABLE("qel::editor", "is not a valid boolean value")),
      TUserText(QEL_TRANSLATABLE("qel::editor", "is not a valid date")),
      TUserText(QEL_TRANSLATABLE("qel::editor", "is not a valid date and time")),
      TUserText(QEL_TRANSLATABLE("qel::editor", "is not a valid time")),
  };
  // Both quote styles are tried: for text abc the prefix is "'abc' " or "\"abc\" ", and what
  // follows it becomes the rule.
  for (const char quote : {'\'', '"'}) {
    const std::string prefix = quote + std::string(text) + quote + " ";
    if (!message.starts_with(prefix)) continue;
    const std::string rule = message.substr(prefix.size());
    // A rule that matches one of the known English phrases is returned as that translatable
    // phrase; any other rule is kept as plain text.
    for (const TUserText& phrase : kPhrases)
      if (phrase.English() == rule) return phrase;
    return TUserText::Plain(rule);
  }
  // A message that does not start with the quoted text is kept whole inside the generic phrase.
  return TUserText(QEL_TRANSLATABLE("qel::editor", "cannot be stored here (%1)"), message);
}

// Whether text is a whole number; its value when it is one that fits 64 bits.
bool ParseWhole(std::string_view text, int64_t& value, bool& overflow) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Only one leading '+' is taken off, so "++5" and "+" alone are not whole numbers; a leading '-'
  // is left for from_chars.
  if (digits.empty() || digits.front() == '+') return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters ("12a", "1.5") make the text not whole, and the caller then leaves it to
  // the column's own conversion.
  if (end != digits.data() + digits.size()) return false;
  // An out-of-range number still counts as whole, so the caller can name the range instead of a
  // conversion error.
  overflow = ec == std::errc::result_out_of_range;
  return ec == std::errc() || overflow;
}

}  // namespace

TValueRules TValueRules::Of(const TMemData& table) {
  TValueRules rules;
  rules.FTable = table.Name;
  // The vector has one slot for every field, but slot 0 (the record id) is never filled and is
  // refused by the checks.
  rules.FColumns.resize(static_cast<std::size_t>(table.FieldCount()));
  for (int c = 1; c < table.FieldCount(); ++c) {
    TColumnRule& rule = rules.FColumns[static_cast<std::size_t>(c)];
    rule.Def = table.Field(c);
    const TFieldType type = rule.Def.DataType;
    if (IsTextKind(type)) {
      rule.Kind = TKind::vkText;
      // A GUID column is held to 38 characters; a declared size of 0 or below gives width 0,
      // meaning no width check.
      rule.Width = type == TFieldType::ftGuid ? 38 : std::max(0, rule.Def.Size);
      rule.Utf16 = type == TFieldType::ftWideString;
      rule.Host = NamedAs(rule.Def.Name, "HOST");
      // The name-based GUID guesses here may be withdrawn by the row scan below; a column of
      // ftGuid kind always stays a GUID column.
      rule.Guid = type == TFieldType::ftGuid || DeclaredGuid(table.Name, rule.Def.Name) ||
                  AsciiUpper(rule.Def.Name).ends_with("GUID");
    } else if (IsIntegerKind(type)) {
      rule.Kind = TKind::vkInteger;
      const TRange range = RangeOf(type);
      rule.Lowest = range.Lowest;
      rule.Highest = range.Highest;
    }
    rule.Port = rule.Kind != TKind::vkOther && NamedAs(rule.Def.Name, "PORT");
  }
  // What the loaded rows hold: control characters keep being accepted where some were, and a column named
  // like a GUID column whose texts are no GUIDs is not one (a GUID kind column stays strict). Row by row, as
  // the rows lie in memory; a column leaves the scan once nothing more can change for it.
  std::vector<int> open;
  for (int c = 1; c < table.FieldCount(); ++c)
    if (rules.FColumns[static_cast<std::size_t>(c)].Kind == TKind::vkText) open.push_back(c);
  for (int r = 0; r < table.RecordCount() && !open.empty(); ++r) {
    for (std::size_t i = 0; i < open.size();) {
      TColumnRule& rule = rules.FColumns[static_cast<std::size_t>(open[i])];
      const TValue& value = table.Cell(r, open[i]);
      // Index 4 is the string alternative, read with std::get<std::string>; other cells, null
      // included, change nothing.
      if (value.index() == 4) {
        const std::string& text = std::get<std::string>(value);
        if (!rule.Controls)
          rule.Controls = std::any_of(text.begin(), text.end(),
                                      [](char ch) { return IsControl(static_cast<unsigned char>(ch)); });
        // An empty text does not withdraw the guess, so an empty cell is no evidence against a
        // GUID column.
        if (rule.Guid && rule.Def.DataType != TFieldType::ftGuid && !text.empty() && !IsGUIDString(text))
          rule.Guid = false;
      }
      // A column leaves the scan once it has seen a control character and no longer has a GUID
      // guess to withdraw; removing it swaps in the last open column, so i is not advanced in that
      // case.
      const bool guidOpen = rule.Guid && rule.Def.DataType != TFieldType::ftGuid;
      if (rule.Controls && !guidOpen) {
        open[i] = open.back();
        open.pop_back();
      } else {
        ++i;
      }
    }
  }
  return rules;
}

std::string_view TValueRules::ColumnName(int col) const {
  if (col < 0 || col >= ColumnCount()) return {};
  return FColumns[static_cast<std::size_t>(col)].Def.Name;
}

TUserText TValueRules::IntegerRefusal(const TColumnRule& rule, int64_t value) const {
  // The port check comes first, so a PORT column holding 70000 is reported as not a TCP port
  // rather than as out of its integer range.
  if (rule.Port && !AnyTcpPort.Contains(value))
    return TUserText(QEL_TRANSLATABLE("qel::editor", "is not a TCP port (%1 to %2)"), AnyTcpPort.Lowest,
                     AnyTcpPort.Highest);
  if (value < rule.Lowest || value > rule.Highest)
    return TUserText(QEL_TRANSLATABLE("qel::editor", "is outside the range %1 to %2"), rule.Lowest,
                     rule.Highest);
  return {};
}

TUserText TValueRules::TextRefusal(const TColumnRule& rule, std::string_view text) const {
  if (text.empty()) return {};
  // A column that held control characters when loaded keeps accepting them; otherwise the first
  // one found is named, such as TAB or 0x07.
  if (!rule.Controls)
    for (const char ch : text)
      if (IsControl(static_cast<unsigned char>(ch)))
        return TUserText(QEL_TRANSLATABLE("qel::editor", "holds a control character (%1)"),
                         ControlName(static_cast<unsigned char>(ch)));
  // A text counts no more characters than it has bytes: only a longer one needs counting.
  if (rule.Width > 0 && text.size() > static_cast<std::size_t>(rule.Width)) {
    const std::size_t width = WidthOf(text, rule.Utf16);
    if (width > static_cast<std::size_t>(rule.Width))
      return TUserText(QEL_TRANSLATABLE("qel::editor", "is longer than %1 characters (%2)"), rule.Width,
                       width);
  }
  if (rule.Guid && !IsGUIDString(text))
    return TUserText(
        QEL_TRANSLATABLE("qel::editor", "is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})"));
  // A port kept as text must parse as port digits and lie in the TCP range; a failure passes -1 to
  // IntegerRefusal to get its port message.
  if (rule.Port) {
    const std::optional<int> port = ParsePortDigits(text);
    if (!port || !AnyTcpPort.Contains(*port)) return IntegerRefusal(rule, -1);
  }
  if (rule.Host) {
    switch (CheckHostText(text)) {
      case THostTextProblem::htScheme:
        return TUserText(
            QEL_TRANSLATABLE("qel::editor", "holds a URL scheme: give the host name or address alone"));
      case THostTextProblem::htPath:
        return TUserText(
            QEL_TRANSLATABLE("qel::editor", "holds a path: give the host name or address alone"));
      case THostTextProblem::htPort:
        return TUserText(
            QEL_TRANSLATABLE("qel::editor", "holds a port: give the host name or address alone"));
      case THostTextProblem::htNone:
        break;
    }
  }
  return {};
}

std::string TValueRules::Refusal(int col, std::string_view text) const {
  return RefusalText(col, text).English();
}

TUserText TValueRules::RefusalText(int col, std::string_view text, TValue* stored) const {
  if (col <= 0 || col >= ColumnCount())
    return TUserText(QEL_TRANSLATABLE("qel::editor", "has no column to go to"));
  const TColumnRule& rule = FColumns[static_cast<std::size_t>(col)];
  // Empty text is accepted at once unless a stored value is asked for; then it is converted like
  // any other text, and a throw there falls to the outer catch.
  if (text.empty() && stored == nullptr) return {};
  try {
    if (text.empty()) {
      *stored = CoerceValue(rule.Def, TextToValue(rule.Def, text));
      return {};
    }
    if (rule.Kind == TKind::vkInteger) {
      int64_t value = 0;
      bool overflow = false;
      // Text that is not a whole number skips these checks, and the conversion below reports it in
      // its own words.
      if (ParseWhole(text, value, overflow)) {
        if (overflow)
          return TUserText(QEL_TRANSLATABLE("qel::editor", "is outside the range %1 to %2"), rule.Lowest,
                           rule.Highest);
        if (TUserText refusal = IntegerRefusal(rule, value); !refusal.Empty()) return refusal;
      }
    }
    if (rule.Kind == TKind::vkText)
      if (TUserText refusal = TextRefusal(rule, text); !refusal.Empty()) return refusal;
    // Even text that passed every rule must convert; a std::exception from the conversion becomes
    // its rule phrase, while any other throw reaches the outer catch.
    try {
      TValue value = CoerceValue(rule.Def, TextToValue(rule.Def, text));
      if (stored != nullptr) *stored = std::move(value);
    } catch (const std::exception& e) {
      return ConversionRule(e.what(), text);
    }
    return {};
  } catch (...) {
    return TUserText(QEL_TRANSLATABLE("qel::editor", "cannot be checked"));
  }
}

std::string TValueRules::RefusalOfValue(int col, const TValue& value) const {
  if (col <= 0 || col >= ColumnCount()) return "has no column to go to";
  const TColumnRule& rule = FColumns[static_cast<std::size_t>(col)];
  try {
    // Index 1 is the int64_t alternative and index 4 the string one; a value of any other
    // alternative refuses nothing here.
    if (rule.Kind == TKind::vkInteger && value.index() == 1)
      return IntegerRefusal(rule, std::get<int64_t>(value)).English();
    if (rule.Kind == TKind::vkText && value.index() == 4)
      return TextRefusal(rule, std::get<std::string>(value)).English();
    return {};
  } catch (...) {
    return "cannot be checked";
  }
}

std::string TValueRules::Check(int row, int col, std::string_view text, bool secret) const {
  std::string rule = Refusal(col, text);
  if (rule.empty()) return {};
  // The row is passed through as the caller gives it; only a refused text builds a message.
  return ValueRefusalMessage(FTable, row, ColumnName(col), text, rule, secret);
}

std::string ValueRefusalMessage(std::string_view table, int row, std::string_view column,
                                std::string_view value, std::string_view rule, bool secret) {
  return ValueRefusalText(table, row, column, value, TUserText::Plain(std::string(rule)), secret).English();
}

TUserText ValueRefusalText(std::string_view table, int row, std::string_view column, std::string_view value,
                           const TUserText& rule, bool secret) {
  try {
    if (secret)
      return TUserText(QEL_TRANSLATABLE("qel::editor", "%1, row %2, column %3: the value %4"), table, row,
                       column, rule);
    return TUserText(QEL_TRANSLATABLE("qel::editor", "%1, row %2, column %3: %4 %5"), table, row, column,
                     ShownValue(value), rule);
  } catch (...) {
    return {};
  }
}

std::string ShownValue(std::string_view text) {
  std::string out = "\"";
  std::size_t chars = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A new character starts at each byte that is not a UTF-8 continuation byte, so the cut after
    // kShownChars characters never splits a multibyte sequence.
    if ((c & 0xC0) != 0x80) {
      if (chars == kShownChars) break;
      ++chars;
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (IsControl(c) || c == 0x7F) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  // The length is counted in code points of the whole text: a 70-character ASCII text shows its
  // first 60 characters, then "... (70 characters)".
  if (i < text.size()) out += "... (" + std::to_string(WidthOf(text, false)) + " characters)";
  return out;
}

}  // namespace qel
