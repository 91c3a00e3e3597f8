/*
 * Converts cell values between three forms: text a user types, the text of a data packet, and the
 * typed TValue storage of each column kind. TextToValue and PacketTextToValue parse those two text
 * forms, ValueToText renders a value for display, and CoerceValue brings a value of any storage
 * alternative to the one its column keeps. Every parse failure throws EConvertError. The packet
 * writers (PutPacketInteger, PutPacketFloat, PutPacketBoolean) write straight into a caller buffer
 * of kPacketTextRoom bytes and return the new end, or nullptr for a date outside the four-digit
 * years; AppendPacketText wraps them for strings and falls back to a slower form on nullptr.
 */
#include "packets/FieldValue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "packets/Errors.h"
#include "text/Ascii.h"
#include "text/Unicode.h"

namespace qel {
namespace {

using std::chrono::days;
using std::chrono::milliseconds;

constexpr int64_t kMsPerDay = 86'400'000;

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Every conversion failure in this file ends here, so callers see one exception type whose text
// quotes the offending value.
[[noreturn]] void ThrowConvert(std::string message) {
  throw EConvertError(message);
}

// An empty run is not digits, so an empty year, month, day or fraction fails the callers' checks;
// signs are not accepted.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Value of a short run of decimal digits (checked by the caller).
int DigitsValue(std::string_view s) {
  // No overflow check: callers pass at most four digits, which they check themselves.
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Strict decimal integer: optional sign, at least one digit, nothing else.
std::optional<int64_t> ParseInt64(std::string_view s) {
  // from_chars accepts a leading '-' but not '+', so one '+' is dropped here and a second one is
  // refused; "+5" gives 5, "++5" and "" give nothing.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "12abc" and " 12" are refused; a number beyond int64_t
  // makes from_chars report result_out_of_range, which is refused too.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

int64_t ParseIntegerOrThrow(std::string_view s) {
  const auto v = ParseInt64(s);
  if (!v) ThrowConvert(Quoted(s) + " is not a valid integer value");
  return *v;
}

struct TRange {
  int64_t Min, Max;
};

// The default covers ftLargeint and every other kind, so CheckRange lets any int64_t through for
// them.
TRange IntRange(TFieldType type) {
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

// A number that does not fit its column is refused rather than wrapped, so no value changes silently.
int64_t CheckRange(const TFieldDef& def, int64_t v) {
  // For ftByte and 300 this throws "300 is not a valid value for field 'F'. The allowed range is 0
  // to 255".
  const TRange r = IntRange(def.DataType);
  if (v < r.Min || v > r.Max) {
    ThrowConvert(std::to_string(v) + " is not a valid value for field '" + def.Name +
                 "'. The allowed range is " + std::to_string(r.Min) + " to " + std::to_string(r.Max));
  }
  return v;
}

// Accepts "," and "." as decimal separator, as the packet rules and users both expect.
std::optional<double> ParseFloat(std::string_view s) {
  // A copy is needed because commas are rewritten in place: "1,5" is read as 1.5.
  std::string buf(s);
  for (char& c : buf)
    if (c == ',') c = '.';
  std::string_view v = buf;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty() || v.front() == '+') return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return d;
}

double ParseFloatOrThrow(std::string_view s) {
  const auto v = ParseFloat(s);
  if (!v) ThrowConvert(Quoted(s) + " is not a valid floating point value");
  return *v;
}

// Canonical exact decimal: optional "-", integer digits without leading zeros, "." and fraction digits
// without trailing zeros; the text is never rounded, so no digit is lost.
std::optional<std::string> ParseDecimal(std::string_view s) {
  // Trace: "-007.50" gives int "7", fraction "5", result "-7.5"; ".5" gives "0.5"; "5." gives "5";
  // "1,25" gives "1.25". A second separator lands in the fraction and fails the digit check.
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const std::size_t sep = s.find_first_of(".,");
  std::string_view intPart = s.substr(0, sep);
  std::string_view fracPart = sep == std::string_view::npos ? std::string_view() : s.substr(sep + 1);
  // A lone sign, a lone separator or empty text has no digits at all.
  if (intPart.empty() && fracPart.empty()) return std::nullopt;
  if ((!intPart.empty() && !AllDigits(intPart)) || (!fracPart.empty() && !AllDigits(fracPart)))
    return std::nullopt;
  while (intPart.size() > 1 && intPart.front() == '0') intPart.remove_prefix(1);
  while (!fracPart.empty() && fracPart.back() == '0') fracPart.remove_suffix(1);
  std::string out;
  // Only empty when the text starts at the separator, as in ".5".
  if (intPart.empty()) intPart = "0";
  // Any spelling of zero ("-0", "-0.00") comes out as "0", never "-0".
  const bool zero = intPart == "0" && fracPart.empty();
  if (negative && !zero) out.push_back('-');
  out.append(intPart);
  if (!fracPart.empty()) {
    out.push_back('.');
    out.append(fracPart);
  }
  return out;
}

std::string ParseDecimalOrThrow(std::string_view s) {
  auto v = ParseDecimal(s);
  if (!v) ThrowConvert(Quoted(s) + " is not a valid BCD value");
  return std::move(*v);
}

bool ParseBooleanOrThrow(std::string_view s) {
  // "TRUE"/"FALSE" in any letter case or exactly "1"/"0"; anything else, such as "yes" or "",
  // throws.
  if (AsciiEqualNoCase(s, "TRUE") || s == "1") return true;
  if (AsciiEqualNoCase(s, "FALSE") || s == "0") return false;
  ThrowConvert(Quoted(s) + " is not a valid boolean value");
}

// Appends what put writes at a cursor with room for kPacketTextRoom bytes; put may return nullptr, which
// appends nothing and is passed on.
template <typename TPut>
char* AppendPut(std::string& out, const TPut& put) {
  // The put callback must stay within kPacketTextRoom bytes; the returned end lets the caller see
  // the nullptr case.
  std::array<char, kPacketTextRoom> buf;
  char* end = put(buf.data());
  if (end) out.append(buf.data(), end);
  return end;
}

void AppendInt(std::string& out, int64_t v) {
  AppendPut(out, [v](char* p) { return PutPacketInteger(p, TFieldType::ftLargeint, v); });
}

void AppendFloat(std::string& out, double v) {
  AppendPut(out, [v](char* p) { return PutPacketFloat(p, v); });
}

// Pads the magnitude to width digits and puts the sign before the padding: (7, 2) gives "07", (-5,
// 4) gives "-0005"; wider values are not cut.
void AppendPadded(std::string& out, int v, int width) {
  std::array<char, 12> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v < 0 ? -v : v);
  if (v < 0) out.push_back('-');
  for (auto n = r.ptr - buf.data(); n < width; ++n) out.push_back('0');
  out.append(buf.data(), r.ptr);
}

// C++ % keeps the sign of ms, so a negative remainder is moved into 0 to kMsPerDay-1: -1 gives
// 86,399,999, the last millisecond of the previous day.
int64_t TimeOfDayMs(int64_t ms) {
  const int64_t r = ms % kMsPerDay;
  return r < 0 ? r + kMsPerDay : r;
}

// Rounds down, not toward zero: -1 gives -86,400,000, the midnight before the epoch, not 0.
int64_t FloorToDay(int64_t ms) {
  return ms - TimeOfDayMs(ms);
}

// Delphi-style substring: positions from 1, clipped to the text.
std::string_view Copy(std::string_view s, std::size_t from1, std::size_t len) {
  // Position 0 or past the end gives empty text; substr clips the length, so Copy("abcd", 3, 5) is
  // "cd".
  if (from1 == 0 || from1 > s.size()) return {};
  return s.substr(from1 - 1, len);
}

// "H:M[:S[.zzz]]" with one or two digits per clock part.
std::optional<milliseconds> ParseClock(std::string_view s) {
  // Trace: "9:05" gives 9 h 5 min, 32,700,000 ms; "12:30:45.5" pads the fraction on the right to
  // 500 and gives 45,045,500. A fraction is only allowed after seconds, at least hours and minutes
  // are needed, and a part of three digits or hour 24 is refused.
  int parts[3] = {0, 0, 0};
  int count = 0;
  int ms = 0;
  std::size_t i = 0;
  while (count < 3) {
    std::size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == i || j - i > 2) return std::nullopt;
    parts[count++] = (j - i == 1) ? s[i] - '0' : (s[i] - '0') * 10 + (s[i + 1] - '0');
    i = j;
    if (i == s.size()) break;
    if (s[i] == ':' && count < 3) {
      ++i;
      continue;
    }
    if ((s[i] == '.' || s[i] == ',') && count == 3) {
      const std::string_view frac = s.substr(i + 1);
      if (frac.empty() || frac.size() > 3 || !AllDigits(frac)) return std::nullopt;
      ms = 0;
      for (std::size_t k = 0; k < 3; ++k) ms = ms * 10 + (k < frac.size() ? frac[k] - '0' : 0);
      i = s.size();
      break;
    }
    return std::nullopt;
  }
  if (i != s.size() || count < 2) return std::nullopt;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return milliseconds((parts[0] * 3600 + parts[1] * 60 + parts[2]) * 1000 + ms);
}

// "Y-M-D" with optional " " or "T" and a clock.
std::optional<TDateTime> ParseUserDateTime(std::string_view s, bool allowClock) {
  // The search starts after the first character, so a leading '-' stays in the year and fails the
  // digit check; negative years cannot be entered.
  const std::size_t d1 = s.find('-', 1);
  if (d1 == std::string_view::npos) return std::nullopt;
  const std::size_t d2 = s.find('-', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  // The day runs up to the first space or 'T' after the second '-'; whatever follows is the clock.
  std::size_t end = s.find_first_of(" T", d2 + 1);
  const std::string_view y = s.substr(0, d1), m = s.substr(d1 + 1, d2 - d1 - 1),
                         d = s.substr(d2 + 1,
                                      end == std::string_view::npos ? std::string_view::npos : end - d2 - 1);
  // Only lengths are checked here; a month of 13 or a day past the month's end is refused by
  // TryEncodeDateTime.
  if (!AllDigits(y) || !AllDigits(m) || !AllDigits(d) || y.size() > 4 || m.size() > 2 || d.size() > 2)
    return std::nullopt;
  TDateTimeParts p;
  p.Year = DigitsValue(y);
  p.Month = DigitsValue(m);
  p.Day = DigitsValue(d);
  auto date = TryEncodeDateTime(p);
  if (!date) return std::nullopt;
  if (end == std::string_view::npos) return date;
  if (!allowClock) return std::nullopt;
  const auto clock = ParseClock(s.substr(end + 1));
  if (!clock) return std::nullopt;
  // The clock is added to the midnight of the parsed date.
  return *date + *clock;
}

// Wide memo is kept as UTF-16 bytes, so incoming UTF-8 text is converted; every other kind keeps
// the bytes as they are.
TValue BytesFromText(const TFieldDef& def, std::string_view text) {
  if (def.DataType == TFieldType::ftWideMemo) return Utf8ToUtf16Bytes(text);
  return std::string(text);
}

}  // namespace

// Date and time kinds are integer milliseconds; anything not listed (text, GUID, decimals, blobs)
// falls to the byte storage.
TStorage StorageOf(TFieldType type) {
  switch (type) {
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return TStorage::stInt;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return TStorage::stFloat;
    case TFieldType::ftBoolean:
      return TStorage::stBool;
    default:
      return TStorage::stBytes;
  }
}

bool IsBlobType(TFieldType type) {
  return type == TFieldType::ftBlob || type == TFieldType::ftMemo || type == TFieldType::ftWideMemo ||
         type == TFieldType::ftGraphic;
}

std::string_view FieldTypeName(TFieldType type) {
  // The entries follow the order of TFieldType, 22 of them, so a new kind needs its name at the
  // same position; a value beyond the table gives "unknown".
  static constexpr std::array<std::string_view, 22> kNames = {
      "string",  "wide string", "guid",    "i1",    "ui1",       "i2",     "ui2",      "i4",
      "autoinc", "i8",          "boolean", "float", "currency",  "fixed",  "fixedFMT", "date",
      "time",    "dateTime",    "binary",  "memo",  "wide memo", "graphic"};
  const auto i = static_cast<std::size_t>(type);
  return i < kNames.size() ? kNames[i] : std::string_view("unknown");
}

std::optional<TDateTime> TryEncodeDateTime(const TDateTimeParts& p) {
  // The year is bounded first because std::chrono::year accepts far wider values; failures give
  // nullopt rather than throwing.
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > 31)
    return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(p.Year),
                                        std::chrono::month(static_cast<unsigned>(p.Month)),
                                        std::chrono::day(static_cast<unsigned>(p.Day))};
  // ok() refuses days past a month's end, such as day 31 in a 30-day month or February 29 outside
  // a leap year.
  if (!ymd.ok()) return std::nullopt;
  if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59 ||
      p.MSec < 0 || p.MSec > 999)
    return std::nullopt;
  // The result counts from 1970-01-01, so earlier years give negative values; the hour is widened
  // so the sum is done in 64 bits.
  return TDateTime(std::chrono::sys_days(ymd)) +
         milliseconds((int64_t{p.Hour} * 3600 + p.Minute * 60 + p.Second) * 1000 + p.MSec);
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // floor, not truncation, so a value before the epoch gets the previous day and a non-negative
  // time of day: -1 ms decodes to 1969-12-31 23:59:59.999.
  const auto dayPoint = std::chrono::floor<days>(value);
  const std::chrono::year_month_day ymd{dayPoint};
  const int64_t ms = (value - dayPoint).count();
  TDateTimeParts p;
  p.Year = static_cast<int>(ymd.year());
  p.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.Hour = static_cast<int>(ms / 3'600'000);
  p.Minute = static_cast<int>(ms / 60'000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MSec = static_cast<int>(ms % 1000);
  return p;
}

TDateTime StrToDtTime(std::string_view dt) {
  // The layout is told by the length and the place of the first "T" alone; separators are not checked.
  struct TLayout {
    std::size_t Year, Month, Day, Hour, Minute, Second, MSec;
  };
  std::optional<TLayout> layout;
  bool hasClock = false;
  // Layouts by size: 8 characters is "yyyymmdd", 10 is "yyyy-mm-dd"; 19 or more needs the 'T' at
  // index 8 or 10 and adds the clock. Any other shape leaves every part 0, which fails as a bad
  // date.
  const std::size_t t = dt.find('T');
  if (dt.size() == 8) {
    layout = TLayout{1, 5, 7, 0, 0, 0, 0};
  } else if (dt.size() == 10) {
    layout = TLayout{1, 6, 9, 0, 0, 0, 0};
  } else if (dt.size() >= 19 && t == 8) {
    layout = TLayout{1, 5, 7, 10, 13, 16, 18}, hasClock = true;
  } else if (dt.size() >= 19 && t == 10) {
    layout = TLayout{1, 6, 9, 12, 15, 18, 21}, hasClock = true;
  }
  const auto fail = [&](const std::string& message) -> void {
    throw EConvertError(message + " " + std::string(dt));
  };
  const auto part = [&](std::size_t from1, std::size_t len) -> int {
    const std::string_view s = Copy(dt, from1, len);
    // A non-digit inside a part throws at once, with the whole input appended by fail.
    if (!AllDigits(s)) fail(Quoted(s) + " is not a valid integer value");
    return DigitsValue(s);
  };
  TDateTimeParts p{0, 0, 0, 0, 0, 0, 0};
  if (layout) {
    p.Year = part(layout->Year, 4);
    p.Month = part(layout->Month, 2);
    p.Day = part(layout->Day, 2);
    if (hasClock) {
      p.Hour = part(layout->Hour, 2);
      p.Minute = part(layout->Minute, 2);
      p.Second = part(layout->Second, 2);
      const std::string_view msText = Copy(dt, layout->MSec, 3);
      // Milliseconds are optional: if the three characters at the layout's MSec position are not
      // all digits (or the text is too short), they are 0.
      p.MSec = AllDigits(msText) ? DigitsValue(msText) : 0;
    }
  }
  TDateTimeParts dateOnly{p.Year, p.Month, p.Day, 0, 0, 0, 0};
  // The date alone is checked first so a bad date and a bad clock give different messages; hour 25
  // in a valid date gives "Invalid argument to time encode".
  if (!TryEncodeDateTime(dateOnly)) fail("Invalid argument to date encode");
  const auto value = TryEncodeDateTime(p);
  if (!value) fail("Invalid argument to time encode");
  return *value;
}

milliseconds StrToTimeMs(std::string_view text) {
  // Reads the packet time form "hh:mm:ss" followed by three millisecond digits: "12:30:45123"
  // gives 45,045,000 + 123 = 45,045,123. Unreadable text gives 0 instead of throwing.
  milliseconds result = ParseClock(Copy(text, 1, 8)).value_or(milliseconds(0));
  // Whole seconds only from the clock part; a fraction belongs to the next three characters.
  result -= milliseconds(result.count() % 1000);
  const std::string_view msText = Copy(text, 9, 3);
  // A missing, non-numeric or negative millisecond part adds nothing.
  if (const auto ms = ParseInt64(msText); ms && *ms > 0) result += milliseconds(*ms);
  return result;
}

// User text: text and blob kinds take any text, empty included, as a value; for every other kind
// empty text is null. Numbers are range-checked, dates take "Y-M-D" with an optional clock.
TValue TextToValue(const TFieldDef& def, std::string_view text) {
  switch (def.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftGraphic:
      return BytesFromText(def, text);
    default:
      break;
  }
  if (text.empty()) return std::monostate{};
  switch (def.DataType) {
    case TFieldType::ftBoolean:
      return ParseBooleanOrThrow(text);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return ParseFloatOrThrow(text);
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      return ParseDecimalOrThrow(text);
    case TFieldType::ftDate: {
      const auto v = ParseUserDateTime(text, true);
      if (!v) ThrowConvert(Quoted(text) + " is not a valid date");
      // A date entered with a clock keeps only its midnight.
      return FloorToDay(v->time_since_epoch().count());
    }
    case TFieldType::ftDateTime: {
      const auto v = ParseUserDateTime(text, true);
      if (!v) ThrowConvert(Quoted(text) + " is not a valid date and time");
      return int64_t{v->time_since_epoch().count()};
    }
    case TFieldType::ftTime: {
      const auto v = ParseClock(text);
      if (!v) ThrowConvert(Quoted(text) + " is not a valid time");
      return int64_t{v->count()};
    }
    default:
      return CheckRange(def, ParseIntegerOrThrow(text));
  }
}

std::string ValueToText(const TFieldDef& def, const TValue& value) {
  std::string out;
  // Chooses by the stored alternative before the kind, so a float or boolean renders whatever
  // column it sits in; booleans show as "True"/"False", unlike the packet's "TRUE"/"FALSE".
  switch (value.index()) {
    case 0:
      return out;
    case 2:
      AppendFloat(out, std::get<double>(value));
      return out;
    case 3:
      return std::get<bool>(value) ? "True" : "False";
    case 4:
      // Wide memo bytes are read as UTF-16LE, with TOddByte::obReplace deciding an odd trailing
      // byte.
      if (def.DataType == TFieldType::ftWideMemo)
        return Utf16BytesToUtf8(std::get<std::string>(value), TByteOrder::boLittleEndian,
                                TOddByte::obReplace);
      return std::get<std::string>(value);
    default:
      break;
  }
  const int64_t v = std::get<int64_t>(value);
  const auto appendClock = [&](const TDateTimeParts& p) {
    AppendPadded(out, p.Hour, 2);
    out.push_back(':');
    AppendPadded(out, p.Minute, 2);
    out.push_back(':');
    AppendPadded(out, p.Second, 2);
    // Milliseconds are shown only when non-zero, so "12:30:45" and "12:30:45.123" both read back
    // through ParseClock.
    if (p.MSec != 0) {
      out.push_back('.');
      AppendPadded(out, p.MSec, 3);
    }
  };
  const auto appendDate = [&](const TDateTimeParts& p) {
    AppendPadded(out, p.Year, 4);
    out.push_back('-');
    AppendPadded(out, p.Month, 2);
    out.push_back('-');
    AppendPadded(out, p.Day, 2);
  };
  switch (def.DataType) {
    case TFieldType::ftDate:
      appendDate(DecodeDateTime(TDateTime(milliseconds(v))));
      break;
    case TFieldType::ftTime:
      // Only the time of day is shown, so a stored -1 renders "23:59:59.999".
      appendClock(DecodeDateTime(TDateTime(milliseconds(TimeOfDayMs(v)))));
      break;
    case TFieldType::ftDateTime: {
      const TDateTimeParts p = DecodeDateTime(TDateTime(milliseconds(v)));
      appendDate(p);
      out.push_back(' ');
      appendClock(p);
      break;
    }
    default:
      AppendInt(out, v);
  }
  return out;
}

// Null passes as is. Text into a text or blob kind is kept; text into any other kind, decimals
// included, goes through TextToValue, so empty text becomes null there.
TValue CoerceValue(const TFieldDef& def, TValue value) {
  if (value.index() == 0) return value;
  if (value.index() == 4) {
    if (StorageOf(def.DataType) == TStorage::stBytes && def.DataType != TFieldType::ftBCD &&
        def.DataType != TFieldType::ftFMTBcd)
      return value;
    return TextToValue(def, std::get<std::string>(value));
  }
  switch (StorageOf(def.DataType)) {
    case TStorage::stInt: {
      int64_t v;
      if (value.index() == 1) {
        v = std::get<int64_t>(value);
      } else if (value.index() == 3) {
        v = std::get<bool>(value) ? 1 : 0;
      } else {
        const double d = std::get<double>(value);
        // The double must be whole and within ±9.2e18, inside int64_t, so the cast is defined: 3.0
        // gives 3, 2.5 throws "'2.5' is not a valid integer value".
        if (!(std::trunc(d) == d) || d < -9.2e18 || d > 9.2e18) {
          std::string text;
          AppendFloat(text, d);
          ThrowConvert(Quoted(text) + " is not a valid integer value");
        }
        v = static_cast<int64_t>(d);
      }
      // Dates drop their time of day and times their date, as TextToValue does; plain integer
      // kinds are range-checked.
      switch (def.DataType) {
        case TFieldType::ftDate:
          return FloorToDay(v);
        case TFieldType::ftTime:
          return TimeOfDayMs(v);
        case TFieldType::ftDateTime:
          return v;
        default:
          return CheckRange(def, v);
      }
    }
    case TStorage::stFloat:
      if (value.index() == 1) return static_cast<double>(std::get<int64_t>(value));
      if (value.index() == 3) return std::get<bool>(value) ? 1.0 : 0.0;
      return value;
    case TStorage::stBool:
      if (value.index() == 1) return std::get<int64_t>(value) != 0;
      if (value.index() == 2) return std::get<double>(value) != 0;
      return value;
    // A number or boolean for a text kind is written in packet form first: 42 into a string column
    // gives "42", 1.50 into a decimal gives canonical "1.5", true into a decimal gives "TRUE" and
    // throws.
    case TStorage::stBytes: {
      std::string text;
      AppendPacketText(text, def.DataType, ViewOf(value));
      if (def.DataType == TFieldType::ftBCD || def.DataType == TFieldType::ftFMTBcd)
        return ParseDecimalOrThrow(text);
      return BytesFromText(def, text);
    }
  }
  return value;
}

// Packet text follows the packet rules, not the user ones: empty text is not turned into null, so
// numeric kinds throw on it, and dates use the fixed layouts of StrToDtTime and StrToTimeMs.
TValue PacketTextToValue(const TFieldDef& def, std::string_view text) {
  switch (def.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
      return std::string(text);
    case TFieldType::ftByte:
      // Byte values keep their low eight bits instead of being range-checked: "256" gives 0, "-1"
      // gives 255.
      return ParseIntegerOrThrow(text) & 0xFF;
    case TFieldType::ftBoolean:
      return ParseBooleanOrThrow(text);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return ParseFloatOrThrow(text);
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      return ParseDecimalOrThrow(text);
    case TFieldType::ftDate:
      return FloorToDay(StrToDtTime(text).time_since_epoch().count());
    case TFieldType::ftDateTime:
      return int64_t{StrToDtTime(text).time_since_epoch().count()};
    case TFieldType::ftTime:
      return int64_t{StrToTimeMs(text).count()};
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftWideMemo:
      return BytesFromText(def, text);
    default:
      return CheckRange(def, ParseIntegerOrThrow(text));
  }
}

namespace {

// The packet forms are written in place: a packet is mostly short numbers, so per-value temporaries would
// cost more than the bytes themselves.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of v (0 to 99).
char* PutTwo(char* p, int64_t v) {
  // v must be 0 to 99; each pair sits at offset 2*v, so 7 copies "07".
  std::memcpy(p, kDigitPairs + 2 * v, 2);
  return p + 2;
}

// Decimal text of v: the digit count first, then pairs of digits from the end, in 32-bit steps once the
// rest fits.
char* PutDecimal(char* p, uint64_t v) {
  // Powers of ten up to 10^19, the largest that fits in uint64_t; floorLog never exceeds 19, since
  // bit_width 64 gives 64*1233 >> 12 = 19.
  static constexpr uint64_t kPow10[] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000,
                                        10000000000000000,
                                        100000000000000000,
                                        1000000000000000000,
                                        10000000000000000000u};
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  // bit_width * log10(2), rounded down, is the digit count or one less.
  const int floorLog = std::bit_width(v) * 1233 >> 12;
  // 1233/4096 is just under log10(2). v = 99: bit_width 7 gives floorLog 2, 99 < 100, so 2 digits;
  // v = 100 gives floorLog 2 and 100 >= 100, so 3 digits.
  char* const end = p + floorLog + (v >= kPow10[floorLog] ? 1 : 0);
  char* q = end;
  // Digits are filled from the end backwards. 12345: end is p+5, "45" and "23" are written, then w
  // = 1 goes to p[0]. 64-bit division is used only while v exceeds 32 bits.
  for (; v > UINT32_MAX; v /= 100) {
    q -= 2;
    PutTwo(q, static_cast<int64_t>(v % 100));
  }
  auto w = static_cast<uint32_t>(v);
  for (; w >= 100; w /= 100) {
    q -= 2;
    PutTwo(q, w % 100);
  }
  if (w >= 10)
    PutTwo(q - 2, w);
  else
    q[-1] = static_cast<char>('0' + w);
  return end;
}

char* PutSigned(char* p, int64_t v) {
  if (v >= 0) return PutDecimal(p, static_cast<uint64_t>(v));
  *p = '-';
  // Negating in unsigned arithmetic gives INT64_MIN its magnitude 9223372036854775808 without
  // signed overflow.
  return PutDecimal(p + 1, 0 - static_cast<uint64_t>(v));
}

// 0000-01-01T00:00:00 and the last millisecond of 9999-12-31: the range of four-digit years.
constexpr int64_t kFourDigitFirst = -62'167'219'200'000;
constexpr int64_t kFourDigitLast = 253'402'300'799'999;

// hh:mm:ss of a time of day in milliseconds.
char* PutClock(char* p, int64_t ms) {
  // ms must be a time of day; an hour past 99 would index past the pair table. Both callers pass a
  // value already reduced to one day.
  p = PutTwo(p, ms / 3'600'000);
  *p++ = ':';
  p = PutTwo(p, ms / 60'000 % 60);
  *p++ = ':';
  return PutTwo(p, ms / 1000 % 60);
}

// yyyy-mm-ddThh:nn:ss of a date-time within the four-digit years (civil calendar, proleptic Gregorian).
char* PutDateTime(char* p, int64_t ms) {
  // Floored time of day, then whole days are shifted to count from 0000-03-01 so a leap day ends
  // its year. era counts 400-year cycles of 146,097 days with floor division for negative days;
  // yoe is the year within the cycle, doy the day from March 1, mp the month from March.
  const int64_t dayMs = ((ms % kMsPerDay) + kMsPerDay) % kMsPerDay;
  const int64_t z = (ms - dayMs) / kMsPerDay + 719'468;  // days since 0000-03-01
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t doe = z - era * 146'097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the following civil year. Trace for ms = 0: z 719,468, era 4,
  // doe 135,080, yoe 369, doy 306, mp 10, day 1, month 1, year 1970.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // The caller's range check keeps year within 0 to 9999, so two pairs always suffice.
  p = PutTwo(p, year / 100);
  p = PutTwo(p, year % 100);
  *p++ = '-';
  p = PutTwo(p, month);
  *p++ = '-';
  p = PutTwo(p, day);
  *p++ = 'T';
  return PutClock(p, dayMs);
}

// The shortest text that reads back as v, exactly as std::to_chars writes it. Most floats in tables are
// decimal fractions of few digits (prices, amounts), and for those the text is found far more cheaply:
// n / 10^k == v, computed with one correctly rounded division, proves that the k-digit decimal reads back
// as v. While v * 10^k stays below 2^50 no other decimal of k or fewer fraction digits lies that close to
// v, so the smallest such k whose n does not end in 0 gives the shortest text; with an integer part it is
// also shorter than any exponent form, except for whole numbers with trailing zeros, which std::to_chars
// may write as 1e+05. Everything else is left to std::to_chars, and so is every value where double
// arithmetic may run at a wider precision, which would make the division test unsound.
char* PutShortestFloat(char* p, double v) {
  static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double a = std::fabs(v);
  // Magnitudes below 1, NaN and zero skip the fast path; infinity does too, because its scaled
  // value fails the 2^50 test.
  if (FLT_EVAL_METHOD == 0 && a >= 1) {
    for (int k = 0; k < 10; ++k) {
      const double scaled = a * kPow10[k];
      if (!(scaled < 0x1p50)) break;
      // Trace for 2.75: k=0 rounds to 3, k=1 to 28, neither divides back; k=2 gives 275, 275/100
      // equals 2.75 exactly, so "2.75" is written.
      const auto n = static_cast<uint64_t>(scaled + 0.5);
      if (static_cast<double>(n) / kPow10[k] != a) continue;
      // A whole 120 is written as "120"; 100000 is handed to std::to_chars, which picks its own
      // shortest form.
      if (n % 10 == 0 && (k > 0 || n >= 100'000)) break;
      if (v < 0) *p++ = '-';
      char digits[24];
      const auto len = static_cast<std::size_t>(PutDecimal(digits, n) - digits);
      // n is at least 10^k because a >= 1, so the integer part has at least one digit.
      const std::size_t whole = len - static_cast<std::size_t>(k);
      std::memcpy(p, digits, whole);
      p += whole;
      if (k > 0) {
        *p++ = '.';
        std::memcpy(p, digits + whole, static_cast<std::size_t>(k));
        p += k;
      }
      return p;
    }
  }
  return std::to_chars(p, p + kPacketTextRoom - 1, v).ptr;
}

}  // namespace

// Returns nullptr only for dates outside the four-digit years; every other kind always writes.
char* PutPacketInteger(char* p, TFieldType type, int64_t value) {
  switch (type) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      if (value < kFourDigitFirst || value > kFourDigitLast) return nullptr;
      // Milliseconds are not part of the packet form; a date carries midnight.
      return PutDateTime(p, type == TFieldType::ftDate ? FloorToDay(value) : value);
    case TFieldType::ftTime: {
      const int64_t ms = TimeOfDayMs(value);
      p = PutClock(p, ms);
      *p++ = static_cast<char>('0' + ms % 1000 / 100);
      return PutTwo(p, ms % 100);
    }
    default:
      return PutSigned(p, value);
  }
}

char* PutPacketFloat(char* p, double value) {
  return PutShortestFloat(p, value);
}

char* PutPacketBoolean(char* p, bool value) {
  // Upper case; ParseBooleanOrThrow reads it back in any case.
  if (value) return std::copy_n("TRUE", 4, p);
  return std::copy_n("FALSE", 5, p);
}

void AppendPacketText(std::string& out, TFieldType type, const TValueView& value) {
  // Dispatch is on the stored alternative; type matters only for integers. Bytes are appended
  // unchanged, wide memo included, and a null appends nothing.
  switch (value.index()) {
    case 0:
      return;
    case 2:
      AppendFloat(out, std::get<double>(value));
      return;
    case 3:
      AppendPut(out, [&value](char* p) { return PutPacketBoolean(p, std::get<bool>(value)); });
      return;
    case 4:
      out.append(std::get<std::string_view>(value));
      return;
    default:
      break;
  }
  const int64_t v = std::get<int64_t>(value);
  if (AppendPut(out, [type, v](char* p) { return PutPacketInteger(p, type, v); })) return;
  // Only reachable through raw values set outside the calendar range: the slower general form.
  const TDateTimeParts p =
      DecodeDateTime(TDateTime(milliseconds(type == TFieldType::ftDate ? FloorToDay(v) : v)));
  // DecodeDateTime covers any range; the year is padded to at least four digits and may run wider
  // or carry a sign, and milliseconds are left out as in the fast form.
  AppendPadded(out, p.Year, 4);
  for (const auto& [sep, part] :
       {std::pair{'-', p.Month}, {'-', p.Day}, {'T', p.Hour}, {':', p.Minute}, {':', p.Second}}) {
    out.push_back(sep);
    AppendPadded(out, part, 2);
  }
}

}  // namespace qel
