// Text forms of cell values: what a user types and sees, and what a data packet carries.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packets/FieldDef.h"

namespace qel {

// The parts of a date-time, as the calendar and the clock name them.
struct TDateTimeParts {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// A date-time from its parts; empty when they form no valid date (years 1 to 9999) or time of day.
std::optional<TDateTime> TryEncodeDateTime(const TDateTimeParts& parts);

// The parts of a date-time; never fails.
TDateTimeParts DecodeDateTime(TDateTime value);

// Packet date and date-time text in the forms yyyymmdd, yyyy-mm-dd, yyyymmddThh:nn:ssZZZ and
// yyyy-mm-ddThh:nn:ss[.zzz]; throws EConvertError with the conversion message, one blank and the text.
TDateTime StrToDtTime(std::string_view dt);

// Packet time text "hh:mm:ss" followed by up to three millisecond digits; an unreadable time gives
// midnight, unreadable milliseconds count as none. Never fails.
std::chrono::milliseconds StrToTimeMs(std::string_view text);

// Value of a text typed by a user: "" is null for every kind but the text kinds; accepts "," or "." as
// decimal separator. Throws EConvertError naming the text (and the column for range errors).
TValue TextToValue(const TFieldDef& def, std::string_view text);

// Display text of a value; null gives "". Never fails.
std::string ValueToText(const TFieldDef& def, const TValue& value);

// Brings a value of any alternative into the storage of the column's kind (e.g. an integer into a float
// column, a text into a date column); throws EConvertError when it does not fit.
TValue CoerceValue(const TFieldDef& def, TValue value);

// Value of a row attribute's text for a column that is not a blob, as the packet reader converts it;
// throws EConvertError. The 8-bit unsigned kind keeps only the lowest 8 bits of the number.
TValue PacketTextToValue(const TFieldDef& def, std::string_view text);

// Appends the packet text of a non-null, non-blob value (before XML escaping); a value of another
// alternative than the kind stores is written in its own plain form. Never fails.
void AppendPacketText(std::string& out, TFieldType type, const TValueView& value);

// The in-place forms AppendPacketText is made of, for the packet writer, which formats straight into its
// output. Each writes at p, which has room for kPacketTextRoom bytes, and returns the end of what it wrote.
inline constexpr std::size_t kPacketTextRoom = 32;

// The packet text of an integer held by a column of type (milliseconds for dates, date-times and times);
// nullptr for a date outside the four-digit years, whose longer form only AppendPacketText writes.
char* PutPacketInteger(char* p, TFieldType type, int64_t value);

// The shortest text that reads back as value, exactly as std::to_chars writes it.
char* PutPacketFloat(char* p, double value);

// "TRUE" or "FALSE".
char* PutPacketBoolean(char* p, bool value);

}  // namespace qel
