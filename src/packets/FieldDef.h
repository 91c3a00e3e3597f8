// Column kinds, column descriptions and the value held in one cell of a table.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qel {

// The kinds of column a table can hold; each maps to one storage alternative of TValue (see StorageOf).
enum class TFieldType : uint8_t {
  ftString,      // text in the host code page (UTF-8 here)
  ftWideString,  // text of UTF-16 width, held as UTF-8
  ftGuid,        // 38-character GUID text
  ftShortint,    // 8-bit signed
  ftByte,        // 8-bit unsigned
  ftSmallint,    // 16-bit signed
  ftWord,        // 16-bit unsigned
  ftInteger,     // 32-bit signed
  ftAutoInc,     // 32-bit, numbered by the table
  ftLargeint,    // 64-bit signed
  ftBoolean,
  ftFloat,     // double
  ftCurrency,  // double marked as money
  ftBCD,       // exact decimal, held as canonical decimal text
  ftFMTBcd,    // exact decimal of larger precision, held as canonical decimal text
  ftDate,      // milliseconds since 1970-01-01 at midnight
  ftTime,      // milliseconds since midnight
  ftDateTime,  // milliseconds since 1970-01-01
  ftBlob,      // bytes
  ftMemo,      // text bytes in the host code page
  ftWideMemo,  // UTF-16LE bytes
  ftGraphic,   // bytes of a picture
};

// A date and time with millisecond resolution; dates count from the civil calendar's 1970-01-01.
using TDateTime = std::chrono::sys_time<std::chrono::milliseconds>;

// One cell: null (monostate), integer kinds and date/time kinds (int64_t), float kinds (double), boolean,
// or text/decimal/blob kinds (std::string holding the bytes).
using TValue = std::variant<std::monostate, int64_t, double, bool, std::string>;

// The same alternatives without owning the bytes: lets a foreign table hand values to the writer uncopied.
using TValueView = std::variant<std::monostate, int64_t, double, bool, std::string_view>;

// Index into TValue of the alternative a column kind stores.
enum class TStorage : uint8_t { stInt = 1, stFloat = 2, stBool = 3, stBytes = 4 };

// Storage alternative of a kind.
TStorage StorageOf(TFieldType type);

// True for the kinds whose value is a byte sequence read and written through the packed form.
bool IsBlobType(TFieldType type);

// Display name of a kind ("string", "i4", "blob" ...), used in listings and error texts.
std::string_view FieldTypeName(TFieldType type);

// A column: its name, its kind, and for text its width (for decimals: precision and scale).
struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftString;
  int Size = 0;   // width of text kinds; precision of decimal kinds
  int Scale = 0;  // fraction digits of decimal kinds
};

// A view of a cell value; never fails.
inline TValueView ViewOf(const TValue& value) {
  switch (value.index()) {
    case 1:
      return std::get<1>(value);
    case 2:
      return std::get<2>(value);
    case 3:
      return std::get<3>(value);
    case 4:
      return std::string_view(std::get<4>(value));
    default:
      return std::monostate{};
  }
}

}  // namespace qel
