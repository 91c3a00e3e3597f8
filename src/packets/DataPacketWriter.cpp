// The packet writer: streams the exact layout (CR LF + TABs, empty-element tags) straight into the output
// instead of building a document first, since the layout is fixed and packets can be large. Values are
// formatted in place at an output cursor: a packet is mostly short numbers and texts, so per-value
// temporaries and per-piece appends would cost more than the bytes themselves.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"
#include "packets/Utf16.h"

namespace qel {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Views for the rare paths that take one, whether the row hands out values or views.
const TValueView& AsView(const TValueView& value) {
  return value;
}
TValueView AsView(const TValue& value) {
  return ViewOf(value);
}

// Room a value of a non-text kind needs at most: the longest shortest double text has 24 characters.
constexpr std::size_t kNumberRoom = 32;

// The output string and a cursor into it. The string is grown ahead of the cursor in steps small enough
// to stay in cache while they are filled, and cut to the written length at the end.
class TOutput {
 public:
  TOutput() = default;
  // The cursor points into the string's own storage.
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  // Makes n bytes writable at the cursor and returns it; the string may move, so pointers taken before
  // are stale.
  char* Room(std::size_t n) {
    if (static_cast<std::size_t>(FEnd - FPos) < n) Grow(n);
    return FPos;
  }
  void Advance(char* to) { FPos = to; }
  std::size_t Size() const { return static_cast<std::size_t>(FPos - FOut.data()); }

  void Put(std::string_view s) {
    char* p = Room(s.size());
    std::memcpy(p, s.data(), s.size());
    FPos = p + s.size();
  }
  void Put(char c) {
    *Room(1) = c;
    ++FPos;
  }

  // Capacity for a packet of about total bytes, so the string is not copied while it grows.
  void Reserve(std::size_t total) {
    const std::size_t used = Size();
    FOut.reserve(total);
    Rebase(used);
  }

  std::string Take() {
    FOut.resize(Size());
    FPos = FEnd = nullptr;
    return std::move(FOut);
  }

 private:
  static constexpr std::size_t kStep = std::size_t{64} << 10;

  void Grow(std::size_t n) {
    const std::size_t used = Size();
    FOut.resize(used + n + kStep);
    Rebase(used);
  }
  void Rebase(std::size_t used) {
    FPos = FOut.data() + used;
    FEnd = FOut.data() + FOut.size();
  }

  std::string FOut;
  char* FPos = FOut.data();
  char* FEnd = FOut.data();
};

// Only the four characters that would break the markup are replaced; CR, LF and TAB stay raw.
bool IsSpecial(char c) {
  return c == '&' || c == '<' || c == '>' || c == '"';
}

// Bytes added by escaping: an entity replaces its one character.
std::size_t EscapeGrowth(std::string_view value) {
  std::size_t n = 0;
  for (char c : value) n += c == '&' ? 4 : c == '"' ? 5 : c == '<' || c == '>' ? 3 : 0;
  return n;
}

// Bytes of a word that are &, <, > or ", each flagged by its high bit. Setting one bit folds each pair
// that differs only there (" and &, < and >) onto one value, so two zero-byte tests find all four. Only
// the lowest flag is exact (a borrow may flag the bytes above it), which is all a search for the first
// one needs.
inline uint64_t SpecialBytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const auto zeroBytes = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return zeroBytes((w | kOnes * 0x04) ^ (kOnes * '&')) | zeroBytes((w | kOnes * 0x02) ^ (kOnes * '>'));
}

inline uint64_t LoadWord(const char* at) {
  uint64_t w;
  std::memcpy(&w, at, 8);
  return w;
}

// CopyUpToSpecial for n >= 8, a word at a time; the last word overlaps bytes already found clean, so its
// first flag lies in the new ones.
std::size_t CopyUpToSpecialByWords(char* p, const char* s, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = LoadWord(s + i);
    if (const uint64_t hits = SpecialBytes(w))
      return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
    std::memcpy(p + i, &w, 8);
  }
  if (i == n) return n;
  const uint64_t w = LoadWord(s + n - 8);
  if (const uint64_t hits = SpecialBytes(w))
    return n - 8 + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
  std::memcpy(p + n - 8, &w, 8);
  return n;
}

#if defined(__SSE2__)
// The same for n >= 16, sixteen bytes at a time.
std::size_t CopyUpToSpecialByBlocks(char* p, const char* s, std::size_t n) {
  const __m128i bit2 = _mm_set1_epi8(0x04), quoteOrAmp = _mm_set1_epi8('&');
  const __m128i bit1 = _mm_set1_epi8(0x02), angles = _mm_set1_epi8('>');
  const auto hitsAt = [&](__m128i v) {
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, bit2), quoteOrAmp),
                                      _mm_cmpeq_epi8(_mm_or_si128(v, bit1), angles));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (const unsigned hits = hitsAt(v)) return i + static_cast<std::size_t>(std::countr_zero(hits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
  }
  if (i == n) return n;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
  if (const unsigned hits = hitsAt(v)) return n - 16 + static_cast<std::size_t>(std::countr_zero(hits));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), v);
  return n;
}
#endif

// Copies value to p, up to its first &, <, > or ", and returns that position (value.size() when there is
// none); in blocks, since most values have none. p has room for value.size() bytes.
std::size_t CopyUpToSpecial(char* p, std::string_view value) {
  const char* s = value.data();
  const std::size_t n = value.size();
#if defined(__SSE2__)
  if (n >= 16) return CopyUpToSpecialByBlocks(p, s, n);
#endif
  if (std::endian::native == std::endian::little && n >= 8) return CopyUpToSpecialByWords(p, s, n);
  for (std::size_t i = 0; i < n; ++i) {
    if (IsSpecial(s[i])) return i;
    p[i] = s[i];
  }
  return n;
}

// The text that opens an attribute, ` name="`, kept in a fixed block when it is short so that it is
// copied without a length-dependent loop.
class TPrefix {
 public:
  explicit TPrefix(std::string_view name) : FText(" " + std::string(name) + "=\"") {
    std::memcpy(FBlock, FText.data(), std::min(FText.size(), sizeof FBlock));
  }
  // Bytes a copy may touch at the cursor.
  std::size_t Room() const { return std::max(FText.size(), sizeof FBlock); }
  char* CopyTo(char* p) const {
    if (FText.size() <= sizeof FBlock)
      std::memcpy(p, FBlock, sizeof FBlock);
    else
      std::memcpy(p, FText.data(), FText.size());
    return p + FText.size();
  }

 private:
  char FBlock[32] = {};
  std::string FText;
};

// Writes prefix, the escaped value and the closing quote.
void PutQuoted(TOutput& out, const TPrefix& prefix, std::string_view value) {
  char* p = prefix.CopyTo(out.Room(prefix.Room() + value.size() + 1));
  std::size_t special = CopyUpToSpecial(p, value);
  if (special == value.size()) {
    p += value.size();
    *p++ = '"';
    out.Advance(p);
    return;
  }
  // Some character needs an entity: start over with the room the entities take.
  p = prefix.CopyTo(out.Room(prefix.Room() + value.size() + EscapeGrowth(value.substr(special)) + 1));
  do {
    std::memcpy(p, value.data(), special);
    p += special;
    switch (value[special]) {
      case '&':
        p = std::copy_n("&amp;", 5, p);
        break;
      case '<':
        p = std::copy_n("&lt;", 4, p);
        break;
      case '>':
        p = std::copy_n("&gt;", 4, p);
        break;
      default:
        p = std::copy_n("&quot;", 6, p);
    }
    value.remove_prefix(special + 1);
    special = CopyUpToSpecial(p, value);
  } while (special < value.size());
  p += value.size();
  *p++ = '"';
  out.Advance(p);
}

void PutAttribute(TOutput& out, std::string_view name, std::string_view value) {
  PutQuoted(out, TPrefix(name), value);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of v (0 to 99).
char* PutTwo(char* p, int64_t v) {
  std::memcpy(p, kDigitPairs + 2 * v, 2);
  return p + 2;
}

// Decimal text of v: the digit count first, then pairs of digits from the end, in 32-bit steps once the
// rest fits.
char* PutDecimal(char* p, uint64_t v) {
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
  char* const end = p + floorLog + (v >= kPow10[floorLog] ? 1 : 0);
  char* q = end;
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
  return PutDecimal(p + 1, 0 - static_cast<uint64_t>(v));
}

constexpr int64_t kMsPerDay = 86'400'000;
// 0000-01-01T00:00:00 and the last millisecond of 9999-12-31: the range of four-digit years.
constexpr int64_t kFourDigitFirst = -62'167'219'200'000;
constexpr int64_t kFourDigitLast = 253'402'300'799'999;

// hh:mm:ss of a time of day in milliseconds.
char* PutClock(char* p, int64_t ms) {
  p = PutTwo(p, ms / 3'600'000);
  *p++ = ':';
  p = PutTwo(p, ms / 60'000 % 60);
  *p++ = ':';
  return PutTwo(p, ms / 1000 % 60);
}

// yyyy-mm-ddThh:nn:ss of a date-time within the four-digit years (civil calendar, proleptic Gregorian).
char* PutDateTime(char* p, int64_t ms) {
  const int64_t dayMs = ((ms % kMsPerDay) + kMsPerDay) % kMsPerDay;
  const int64_t z = (ms - dayMs) / kMsPerDay + 719'468;  // days since 0000-03-01
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t doe = z - era * 146'097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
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
char* PutFloat(char* p, double v) {
  static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double a = std::fabs(v);
  if (FLT_EVAL_METHOD == 0 && a >= 1) {
    for (int k = 0; k < 10; ++k) {
      const double scaled = a * kPow10[k];
      if (!(scaled < 0x1p50)) break;
      const auto n = static_cast<uint64_t>(scaled + 0.5);
      if (static_cast<double>(n) / kPow10[k] != a) continue;
      if (n % 10 == 0 && (k > 0 || n >= 100'000)) break;
      if (v < 0) *p++ = '-';
      char digits[24];
      const auto len = static_cast<std::size_t>(PutDecimal(digits, n) - digits);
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
  return std::to_chars(p, p + kNumberRoom - 1, v).ptr;
}

// The type token and its attributes, or nothing for kinds that packets do not carry (the 8-bit integers).
struct TToken {
  std::string_view FieldType;
  std::string_view SubType;
  bool HasWidth = false;
  bool HasDecimals = false;
};

std::optional<TToken> TokenOf(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
      return TToken{"string", {}, true, false};
    case TFieldType::ftWideString:
      return TToken{"string.uni", {}, true, false};
    case TFieldType::ftGuid:
      return TToken{"string", "Guid", true, false};
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
      return TToken{"i2", {}, false, false};
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return TToken{"i4", {}, false, false};
    case TFieldType::ftLargeint:
      return TToken{"i8", {}, false, false};
    case TFieldType::ftBoolean:
      return TToken{"boolean", {}, false, false};
    case TFieldType::ftFloat:
      return TToken{"r8", {}, false, false};
    case TFieldType::ftCurrency:
      return TToken{"r8", "Money", false, false};
    case TFieldType::ftBCD:
      return TToken{"fixed", {}, true, true};
    case TFieldType::ftFMTBcd:
      return TToken{"fixedFMT", {}, true, true};
    case TFieldType::ftDate:
      return TToken{"date", {}, false, false};
    case TFieldType::ftTime:
      return TToken{"time", {}, false, false};
    case TFieldType::ftDateTime:
      return TToken{"dateTime", {}, false, false};
    case TFieldType::ftBlob:
      return TToken{"bin.hex", "Binary", false, false};
    case TFieldType::ftMemo:
      return TToken{"bin.hex", "Text", false, false};
    case TFieldType::ftGraphic:
      return TToken{"bin.hex", "Graphics", false, false};
    case TFieldType::ftWideMemo:
      return TToken{"bin.hex", "WideText", false, false};
    default:
      return std::nullopt;
  }
}

// Column names become attribute names: one that is no XML name would make the whole packet unreadable.
bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  const auto nameChar = [](unsigned char c, bool first) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80) return true;
    return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
  };
  for (std::size_t i = 0; i < name.size(); ++i)
    if (!nameChar(static_cast<unsigned char>(name[i]), i == 0)) return false;
  return true;
}

class TPacketWriter {
 public:
  explicit TPacketWriter(bool autoBlobPack) : FAutoBlobPack(autoBlobPack) {}

  void WriteHead(const TPacketSource& source) {
    FOut.Put(kBom);
    FOut.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET");
    PutAttribute(FOut, "version", "2.0");
    PutAttribute(FOut, "AutoBlobPack", FAutoBlobPack ? "true" : "false");
    FOut.Put(">\r\n\t<METADATA>\r\n\t\t<FIELDS");
    for (int i = 0; i < source.FieldCount(); ++i) {
      const TFieldDef& def = source.Field(i);
      const auto token = TokenOf(def.DataType);
      if (!token) continue;
      if (!IsXmlName(def.Name))
        throw EDataPacketError("Invalid column name for a data packet: '" + def.Name + "'");
      if (FColumns.empty()) FOut.Put('>');
      FColumns.push_back({i, def.DataType, KindOf(def.DataType), TPrefix(def.Name)});
      FOut.Put("\r\n\t\t\t<FIELD");
      PutAttribute(FOut, "attrname", def.Name);
      PutAttribute(FOut, "fieldtype", token->FieldType);
      if (!token->SubType.empty()) PutAttribute(FOut, "SUBTYPE", token->SubType);
      if (token->HasWidth)
        PutAttribute(FOut, "WIDTH", std::to_string(def.DataType == TFieldType::ftGuid ? 38 : def.Size));
      if (token->HasDecimals) PutAttribute(FOut, "DECIMALS", std::to_string(def.Scale));
      FOut.Put("/>");
    }
    FOut.Put(FColumns.empty() ? "/>" : "\r\n\t\t</FIELDS>");
    FOut.Put("\r\n\t</METADATA>\r\n\t<ROWDATA");
    FRowsStart = FOut.Size();
  }

  // Appends the ROW of one row; value(i) gives the value of the source's column i.
  template <typename TValueOf>
  void WriteRow(const TValueOf& value) {
    OpenRow();
    for (const TColumn& col : FColumns) WriteValue(col, value(col.Index));
    char* p = FOut.Room(2);
    std::memcpy(p, "/>", 2);
    FOut.Advance(p + 2);
  }

  void WriteDeletedRow(std::string_view guid) {
    OpenRow();
    PutAttribute(FOut, "GUIDSTRING", guid);
    PutAttribute(FOut, "STATUS", "0");
    FOut.Put("/>");
  }

  // Capacity for rows more rows like the ones written so far, with a margin, so the output is not copied
  // while it grows; rows written tell the size better than the column kinds, since texts dominate.
  void ReserveRows(std::size_t rows) {
    if (FRows == 0) return;
    const std::size_t perRow = (FOut.Size() - FRowsStart) / FRows + 1;
    FOut.Reserve(FOut.Size() + rows * perRow + rows * perRow / 16 + 4096);
  }
  std::size_t RowsWritten() const { return FRows; }

  std::string Finish() {
    FOut.Put(FRows == 0 ? "/>" : "\r\n\t</ROWDATA>");
    FOut.Put("\r\n</DATAPACKET>");
    return FOut.Take();
  }

 private:
  // How a column's integers read: as a date-time, a time of day, or a plain number.
  enum class TKind : uint8_t { Plain, Date, DateTime, Time, Blob };

  static TKind KindOf(TFieldType type) {
    if (IsBlobType(type)) return TKind::Blob;
    switch (type) {
      case TFieldType::ftDate:
        return TKind::Date;
      case TFieldType::ftDateTime:
        return TKind::DateTime;
      case TFieldType::ftTime:
        return TKind::Time;
      default:
        return TKind::Plain;
    }
  }

  // A described column: its index in the source, its kind, and the text that opens its attribute.
  struct TColumn {
    int Index;
    TFieldType Type;
    TKind Kind;
    TPrefix Prefix;
  };

  void OpenRow() {
    if (FRows++ == 0) FOut.Put('>');
    char* p = FOut.Room(8);
    std::memcpy(p, "\r\n\t\t<ROW", 8);
    FOut.Advance(p + 8);
  }

  // The attribute of one value (a TValue or a TValueView); null writes none. Numbers, flags, dates and
  // times never hold a character that needs escaping, so they are formatted in place.
  template <typename TAnyValue>
  void WriteValue(const TColumn& col, const TAnyValue& value) {
    if (value.index() == 0) return;
    if (col.Kind == TKind::Blob) {
      FText.clear();
      if (BlobText(col.Type, AsView(value))) PutQuoted(FOut, col.Prefix, FText);
      return;
    }
    if (value.index() == 4) {
      PutQuoted(FOut, col.Prefix, std::get<4>(value));
      return;
    }
    char* p = col.Prefix.CopyTo(FOut.Room(col.Prefix.Room() + kNumberRoom + 1));
    switch (value.index()) {
      case 1:
        p = PutInteger(p, col, std::get<1>(value));
        break;
      case 2:
        p = PutFloat(p, std::get<2>(value));
        break;
      default:
        if (std::get<3>(value)) {
          std::memcpy(p, "TRUE", 4);
          p += 4;
        } else {
          std::memcpy(p, "FALSE", 5);
          p += 5;
        }
    }
    if (p == nullptr) {
      // A date beyond the four-digit years: the general form, rare enough to go through a string.
      FText.clear();
      AppendPacketText(FText, col.Type, AsView(value));
      PutQuoted(FOut, col.Prefix, FText);
      return;
    }
    *p++ = '"';
    FOut.Advance(p);
  }

  // The text of an integer in a column of its kind (milliseconds for dates and times); nullptr when it
  // needs the general form.
  static char* PutInteger(char* p, const TColumn& col, int64_t v) {
    switch (col.Kind) {
      case TKind::Date:
      case TKind::DateTime: {
        if (v < kFourDigitFirst || v > kFourDigitLast) return nullptr;
        // Milliseconds are not part of the packet form; a date carries midnight.
        if (col.Kind == TKind::Date) v -= ((v % kMsPerDay) + kMsPerDay) % kMsPerDay;
        return PutDateTime(p, v);
      }
      case TKind::Time: {
        const int64_t ms = ((v % kMsPerDay) + kMsPerDay) % kMsPerDay;
        p = PutClock(p, ms);
        *p++ = static_cast<char>('0' + ms % 1000 / 100);
        return PutTwo(p, ms % 100);
      }
      default:
        return PutSigned(p, v);
    }
  }

  // Fills FText with the blob's text; false for a value of zero bytes, which gets no attribute.
  bool BlobText(TFieldType type, const TValueView& value) {
    const auto* bytes = std::get_if<std::string_view>(&value);
    if (!bytes) {
      AppendPacketText(FText, type, value);
      return !FText.empty();
    }
    if (bytes->empty()) return false;
    if (FAutoBlobPack) {
      FText = PackBlob(*bytes);
      // A value holding a packed text as UTF-16LE comes back as it is: write it as the text it holds, since
      // its zero bytes cannot stand in XML.
      if (FText.size() > 1 && FText[1] == '\0') FText = Utf16LeToUtf8(FText);
    } else if (type == TFieldType::ftWideMemo) {
      FText = Utf16LeToUtf8(*bytes);
    } else {
      FText.assign(*bytes);
    }
    return true;
  }

  bool FAutoBlobPack;
  std::vector<TColumn> FColumns;
  TOutput FOut;
  std::string FText;
  std::size_t FRows = 0;
  std::size_t FRowsStart = 0;
};

// The columns of an in-memory table without its hidden record id column, for the packet head.
class TMemDataColumns : public TPacketSource {
 public:
  explicit TMemDataColumns(const TMemData& table) : FTable(table) {}
  int FieldCount() const override { return FTable.FieldCount() - 1; }
  const TFieldDef& Field(int index) const override { return FTable.Field(index + 1); }
  bool First() override { return false; }
  bool Next() override { return false; }
  TValueView Value(int) const override { return std::monostate{}; }

 private:
  const TMemData& FTable;
};

std::string Finish(TPacketWriter& writer, bool packOut) {
  std::string packet = writer.Finish();
  return packOut ? PackBlob(packet) : packet;
}

// Rows are read straight from the table: a virtual call per value would cost as much as its text.
void WriteAllRows(TPacketWriter& writer, const TMemData& table) {
  constexpr int kSampleRows = 64;
  const int rows = table.RecordCount();
  for (int row = 0; row < rows; ++row) {
    writer.WriteRow([&table, row](int index) -> const TValue& { return table.Cell(row, index + 1); });
    if (row + 1 == kSampleRows) writer.ReserveRows(static_cast<std::size_t>(rows - kSampleRows));
  }
}

}  // namespace

std::string WriteDataPacket(TPacketSource& table, bool AutoBlobPack, bool PackOut) {
  TPacketWriter writer(AutoBlobPack);
  writer.WriteHead(table);
  {
    TControlsGuard guard(table);
    const auto value = [&table](int index) { return table.Value(index); };
    for (bool more = table.First(); more; more = table.Next()) writer.WriteRow(value);
    table.First();
  }
  return Finish(writer, PackOut);
}

std::string WriteTableRows(const TMemData& table, bool AutoBlobPack, bool PackOut) {
  if (!table.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  TPacketWriter writer(AutoBlobPack);
  writer.WriteHead(TMemDataColumns(table));
  WriteAllRows(writer, table);
  return Finish(writer, PackOut);
}

std::string WriteDataPacket(TMemData& table, bool AutoBlobPack, bool PackOut, bool bDelta) {
  const auto* logged = bDelta ? dynamic_cast<const TMemDataWithXML*>(&table) : nullptr;
  TPacketWriter writer(AutoBlobPack);
  writer.WriteHead(TMemDataColumns(table));
  {
    TControlsGuard guard(table);
    std::unordered_set<int32_t> changed;
    if (logged)
      for (int i = 0; i < logged->Delta().Count(); ++i) changed.insert(logged->Delta().GetItem(i).FRecID);
    // Posts or cancels a pending row, so every row is read from the table's storage.
    table.First();
    if (logged) {
      for (int row = 0; row < table.RecordCount(); ++row) {
        if (!changed.contains(static_cast<int32_t>(std::get<int64_t>(table.Cell(row, 0))))) continue;
        writer.WriteRow([&table, row](int index) -> const TValue& { return table.Cell(row, index + 1); });
      }
    } else {
      WriteAllRows(writer, table);
    }
    table.First();
  }
  if (logged) {
    for (int i = 0; i < logged->Delta().Count(); ++i) {
      const TDeltaElement& e = logged->Delta().GetItem(i);
      if (e.FStatus == dsmDeleted) writer.WriteDeletedRow(e.FGuid);
    }
  }
  return Finish(writer, PackOut);
}

}  // namespace qel
