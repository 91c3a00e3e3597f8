/*
 * Checks the conversions between field values and text in two forms. The packet form covers
 * StrToDtTime, StrToTimeMs, PacketTextToValue and AppendPacketText, and the user form covers
 * TextToValue and ValueToText. Case tables fix the exact value or text for each field kind, and
 * the exact EConvertError message for input that does not convert. The float writer's output is
 * compared against std::to_chars shortest form over fixed and random doubles.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "packets/Errors.h"
#include "packets/FieldValue.h"

namespace qel {
namespace {

using std::chrono::milliseconds;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // The tests pass only valid parts, so value() always has a result to return.
  return TryEncodeDateTime({y, mo, d, h, mi, s, ms}).value();
}

// Returns the message of an EConvertError thrown by fn, or "<no error>" if it returns normally.
// Exceptions of other types propagate.
std::string ErrorOf(auto&& fn) {
  try {
    fn();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(StrToDtTime, ReadsEveryLayout) {
  struct TCase {
    const char* Text;
    TDateTime Expected;
  };
  // Accepted layouts: 8-digit compact date, 10-character date, compact date with T and five digits
  // after the seconds, and dashed date with T, optional fraction and optional offset. The offset
  // is ignored and the value kept as written.
  const TCase cases[] = {
      {"20150307", At(2015, 3, 7)},
      {"2015-03-07", At(2015, 3, 7)},
      {"2015/03/07", At(2015, 3, 7)},  // separators are not checked
      {"20150307T13:45:07000", At(2015, 3, 7, 13, 45, 7)},
      {"20150307T13:45:07123", At(2015, 3, 7, 13, 45, 7, 123)},
      {"2015-03-07T13:45:07", At(2015, 3, 7, 13, 45, 7)},
      {"2015-03-07T13:45:07.123", At(2015, 3, 7, 13, 45, 7, 123)},
      {"2015-03-07T13:45:07.abc", At(2015, 3, 7, 13, 45, 7)},  // unreadable milliseconds count as 0
      {"2015-03-07T13:45:07.123+03:00", At(2015, 3, 7, 13, 45, 7, 123)},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToDtTime(c.Text), c.Expected) << c.Text;
}

TEST(StrToDtTime, RefusesWithTheConversionMessageAndTheText) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  // Each message is the conversion error followed by a space and the whole input text.
  const TCase cases[] = {
      {"20150307T13:45:07", "Invalid argument to date encode 20150307T13:45:07"},  // 17 characters
      {"", "Invalid argument to date encode "},
      {"2015-03-07 13:45:07", "Invalid argument to date encode 2015-03-07 13:45:07"},  // no "T"
      {"2015-02-30", "Invalid argument to date encode 2015-02-30"},
      {"2015-0x-07", "'0x' is not a valid integer value 2015-0x-07"},
      {"2015-03-07T24:00:00", "Invalid argument to time encode 2015-03-07T24:00:00"},
      {"2015-03-07T1a:00:00", "'1a' is not a valid integer value 2015-03-07T1a:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { StrToDtTime(c.Text); }), c.Message) << c.Text;
}

TEST(StrToTimeMs, ClockThenMilliseconds) {
  // 13:45:07 is 49,507 seconds, so the expected value is 49,507,123 ms.
  EXPECT_EQ(StrToTimeMs("13:45:07123"), milliseconds(((13 * 60 + 45) * 60 + 7) * 1000 + 123));
  EXPECT_EQ(StrToTimeMs("13:45:07"), milliseconds(((13 * 60 + 45) * 60 + 7) * 1000));
  // Trailing text that is not digits adds no milliseconds.
  EXPECT_EQ(StrToTimeMs("13:45:07abc"), milliseconds(((13 * 60 + 45) * 60 + 7) * 1000));
  EXPECT_EQ(StrToTimeMs("25:00:00123"), milliseconds(123));  // no valid time: midnight, plus the digits
  EXPECT_EQ(StrToTimeMs("garbage"), milliseconds(0));
  EXPECT_EQ(StrToTimeMs(""), milliseconds(0));
}

TEST(PacketText, ReadValuesPerKind) {
  struct TCase {
    TFieldType Type;
    const char* Text;
    TValue Expected;
  };
  // Packet reading accepts a comma as decimal point and normalizes BCD text, turning "0012,50"
  // into "12.5". Dates and times read as int64 milliseconds, and a date column drops the time of
  // day.
  const TCase cases[] = {
      {TFieldType::ftString, "a \"b\"\r\n", std::string("a \"b\"\r\n")},
      {TFieldType::ftSmallint, "-32768", int64_t{-32768}},
      {TFieldType::ftInteger, "2147483647", int64_t{2147483647}},
      {TFieldType::ftLargeint, "-9223372036854775808", INT64_MIN},
      {TFieldType::ftByte, "257", int64_t{1}},  // only the lowest 8 bits
      {TFieldType::ftShortint, "-128", int64_t{-128}},
      {TFieldType::ftFloat, "1,5", 1.5},
      {TFieldType::ftCurrency, "-0.25", -0.25},
      {TFieldType::ftFloat, "1e+20", 1e20},
      {TFieldType::ftBoolean, "true", true},
      {TFieldType::ftBoolean, "FALSE", false},
      {TFieldType::ftBCD, "0012,50", std::string("12.5")},
      {TFieldType::ftFMTBcd, "-123456789012345678901234.000001",
       std::string("-123456789012345678901234.000001")},
      {TFieldType::ftDate, "2015-03-07T13:45:07", int64_t{At(2015, 3, 7).time_since_epoch().count()}},
      {TFieldType::ftDateTime, "20150307T13:45:07123",
       int64_t{At(2015, 3, 7, 13, 45, 7, 123).time_since_epoch().count()}},
      {TFieldType::ftTime, "13:45:07123", int64_t{49'507'123}},
  };
  for (const auto& c : cases) {
    // The field is named F because the range messages quote the field name.
    const TFieldDef def{"F", c.Type};
    EXPECT_EQ(PacketTextToValue(def, c.Text), c.Expected) << FieldTypeName(c.Type) << " " << c.Text;
  }
}

TEST(PacketText, ValuesThatDoNotConvert) {
  struct TCase {
    TFieldType Type;
    const char* Text;
    const char* Message;
  };
  // Unparsable text gives the "is not a valid" message, while text that parses but exceeds the
  // kind's range names the field and its allowed bounds.
  const TCase cases[] = {
      {TFieldType::ftInteger, "12x", "'12x' is not a valid integer value"},
      {TFieldType::ftInteger, "", "'' is not a valid integer value"},
      {TFieldType::ftLargeint, "9223372036854775808", "'9223372036854775808' is not a valid integer value"},
      {TFieldType::ftSmallint, "40000",
       "40000 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
      {TFieldType::ftInteger, "2147483648",
       "2147483648 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647"},
      {TFieldType::ftFloat, "1.2.3", "'1.2.3' is not a valid floating point value"},
      {TFieldType::ftBoolean, "yes", "'yes' is not a valid boolean value"},
      {TFieldType::ftBCD, "1e5", "'1e5' is not a valid BCD value"},
      {TFieldType::ftDateTime, "2015-03-07T13:45", "Invalid argument to date encode 2015-03-07T13:45"},
  };
  for (const auto& c : cases) {
    const TFieldDef def{"F", c.Type};
    EXPECT_EQ(ErrorOf([&] { PacketTextToValue(def, c.Text); }), c.Message) << c.Text;
  }
}

TEST(PacketText, WrittenTextPerKind) {
  const auto text = [](TFieldType type, TValueView v) {
    std::string out;
    AppendPacketText(out, type, v);
    return out;
  };
  // A dateTime with 123 ms, used to show what each date kind keeps.
  const int64_t dt = At(2015, 3, 7, 13, 45, 7, 123).time_since_epoch().count();
  EXPECT_EQ(text(TFieldType::ftDateTime, dt), "2015-03-07T13:45:07");
  // A date is written with a midnight time part, not just the day.
  EXPECT_EQ(text(TFieldType::ftDate, dt), "2015-03-07T00:00:00");
  EXPECT_EQ(text(TFieldType::ftTime, int64_t{49'507'123}), "13:45:07123");
  // The milliseconds are zero-padded to three digits, so 5 ms gives 00005 after the seconds.
  EXPECT_EQ(text(TFieldType::ftTime, int64_t{5}), "00:00:00005");
  // Year 1 is padded to four digits.
  EXPECT_EQ(text(TFieldType::ftDateTime, At(1, 1, 1).time_since_epoch().count()), "0001-01-01T00:00:00");
  EXPECT_EQ(text(TFieldType::ftInteger, int64_t{-42}), "-42");
  EXPECT_EQ(text(TFieldType::ftFloat, 0.1), "0.1");
  EXPECT_EQ(text(TFieldType::ftCurrency, -1234.5), "-1234.5");
  EXPECT_EQ(text(TFieldType::ftBoolean, true), "TRUE");
  EXPECT_EQ(text(TFieldType::ftBoolean, false), "FALSE");
  // A foreign table may hand over another alternative (SQLite keeps decimals as floats, dates as text).
  EXPECT_EQ(text(TFieldType::ftBCD, 2.5), "2.5");
  EXPECT_EQ(text(TFieldType::ftDateTime, std::string_view("2015-03-07T13:45:07")), "2015-03-07T13:45:07");
}

// The packet form of a float takes a shortcut for short decimals; it must still be exactly the shortest
// text std::to_chars gives, or a value would change its text between writer versions and peers.
TEST(PacketText, FloatsAsTheShortestTextThatReadsBack) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.1,
                                0.3,
                                2.5,
                                100000,
                                1e5,
                                123456,
                                1e15,
                                1e16,
                                1e21,
                                0.5e-7,
                                1.0 / 3,
                                1e300,
                                -1e-300,
                                5e-324,
                                0x1p50,
                                0x1p50 + 1,
                                0x1p53 + 2,
                                9.995,
                                1.005,
                                1234567.891,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // Fixed seed for repeatable samples.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // Two-decimal values like prices, for example 1234567 / 100 = 12345.67.
    values.push_back(static_cast<double>(rng() % 10'000'000) / 100.0);  // prices and amounts
    values.push_back(static_cast<double>(rng() % 1'000'000) / static_cast<double>(1 + rng() % 1000));
    // A random bit pattern, which may be NaN, infinite or subnormal.
    double any;
    const uint64_t bits = rng();
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
  }
  for (const double v : values) {
    char expected[64];
    // std::to_chars with no format argument gives the shortest text that reads back to the same
    // double.
    const auto end = std::to_chars(expected, expected + sizeof expected, v).ptr;
    // The "x" prefix checks that the writer appends to the string rather than replacing it.
    std::string out = "x";
    AppendPacketText(out, TFieldType::ftFloat, v);
    EXPECT_EQ(out, "x" + std::string(expected, end)) << std::string(expected, end);
  }
}

TEST(UserText, ConvertsAndShowsPerKind) {
  struct TCase {
    TFieldType Type;
    const char* Typed;
    const char* Shown;
  };
  // The user form differs from the packet form. A boolean shows as True or False, a dateTime shows
  // with a space and milliseconds, and input without seconds is accepted. A fraction like .5 shows
  // as three digits (.500).
  const TCase cases[] = {
      {TFieldType::ftInteger, "-7", "-7"},
      {TFieldType::ftWord, "65535", "65535"},
      {TFieldType::ftBoolean, "1", "True"},
      {TFieldType::ftBoolean, "false", "False"},
      {TFieldType::ftFloat, "2,25", "2.25"},
      {TFieldType::ftBCD, "-0,10", "-0.1"},
      {TFieldType::ftDate, "2015-03-07", "2015-03-07"},
      {TFieldType::ftDateTime, "2015-03-07 13:45:07.123", "2015-03-07 13:45:07.123"},
      {TFieldType::ftDateTime, "2015-03-07T08:05", "2015-03-07 08:05:00"},
      {TFieldType::ftTime, "13:45:07.5", "13:45:07.500"},
      {TFieldType::ftWideMemo, "Жук", "Жук"},
      {TFieldType::ftString, "", ""},
  };
  for (const auto& c : cases) {
    const TFieldDef def{"F", c.Type};
    EXPECT_EQ(ValueToText(def, TextToValue(def, c.Typed)), c.Shown) << c.Typed;
  }
  // Clearing a typed cell gives null for every kind but text.
  EXPECT_EQ(TextToValue({"F", TFieldType::ftInteger}, "").index(), 0u);
  EXPECT_EQ(TextToValue({"F", TFieldType::ftString}, ""), TValue(std::string()));
  // A bad date in the user form gives a message naming the text as a date, not the date-encode
  // message of the packet form.
  EXPECT_EQ(ErrorOf([] {
              TextToValue({"F", TFieldType::ftDate}, "2015-02-30");
            }),
            "'2015-02-30' is not a valid date");
  // In the user form, 256 is a range error for a byte, where the packet form would keep only the
  // lowest 8 bits.
  EXPECT_EQ(ErrorOf([] {
              TextToValue({"F", TFieldType::ftByte}, "256");
            }),
            "256 is not a valid value for field 'F'. The allowed range is 0 to 255");
}

}  // namespace
}  // namespace qel
