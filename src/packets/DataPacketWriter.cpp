// The packet writer: streams the exact layout (CR LF + TABs, empty-element tags) straight into the output
// instead of building a document first, since the layout is fixed and packets can be large. Values are
// formatted in place at an output cursor, by the same in-place forms AppendPacketText is made of: a packet
// is mostly short numbers and texts, so per-value temporaries and per-piece appends would cost more than the
// bytes themselves.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/Base64.h"
#include "codec/Zlib.h"
#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/FieldValue.h"
#include "packets/MemDataWithXML.h"
#include "text/Unicode.h"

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
  [[gnu::always_inline]] char* Room(std::size_t n) {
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

  // resize() zero-fills: steps double up to kStep, so a small packet does not zero a whole step.
  [[gnu::noinline]] void Grow(std::size_t n) {
    const std::size_t used = Size();
    FOut.resize(used + n + std::min(kStep, std::max(FOut.size(), std::size_t{1024})));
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

// Bytes the block copy stops at: the four special characters, and every control or non-ASCII byte, since
// XML 1.0 has no form at all for most controls and a text must be well-formed UTF-8.
bool IsFlagged(char c) {
  const auto u = static_cast<unsigned char>(c);
  return IsSpecial(c) || u < 0x20 || u >= 0x80;
}

// Length of the UTF-8 sequence at the start of s (its first byte 0x80 or above) when it encodes a character
// XML 1.0 allows; 0 for invalid UTF-8 (stray, overlong or cut sequences), surrogates, U+FFFE and U+FFFF.
std::size_t XmlCharLength(std::string_view s) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto follows = [&](std::size_t i, unsigned lo, unsigned hi) {
    return i < s.size() && at(i) >= lo && at(i) <= hi;
  };
  const unsigned c = at(0);
  if (c >= 0xC2 && c <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!follows(1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) || !follows(2, 0x80, 0xBF)) return 0;
    return c == 0xEF && at(1) == 0xBF && at(2) >= 0xBE ? 0 : 3;
  }
  if (c >= 0xF0 && c <= 0xF4)
    return follows(1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) && follows(2, 0x80, 0xBF) &&
                   follows(3, 0x80, 0xBF)
               ? 4
               : 0;
  return 0;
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

// Bytes of a word below 0x20 or from 0x80 up, flagged like SpecialBytes (the lowest flag exact).
inline uint64_t ControlOrHighBytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t top3 = w & (kOnes * 0xE0);
  return (w & kHigh) | ((top3 - kOnes) & ~top3 & kHigh);
}

inline uint64_t FlaggedBytes(uint64_t w) {
  return SpecialBytes(w) | ControlOrHighBytes(w);
}

inline uint64_t LoadWord(const char* at) {
  uint64_t w;
  std::memcpy(&w, at, 8);
  return w;
}

// CopyUpToFlagged for n >= 8, a word at a time; the last word overlaps bytes already found clean, so its
// first flag lies in the new ones.
std::size_t CopyUpToFlaggedByWords(char* p, const char* s, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = LoadWord(s + i);
    if (const uint64_t hits = FlaggedBytes(w))
      return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
    std::memcpy(p + i, &w, 8);
  }
  if (i == n) return n;
  const uint64_t w = LoadWord(s + n - 8);
  if (const uint64_t hits = FlaggedBytes(w))
    return n - 8 + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
  std::memcpy(p + n - 8, &w, 8);
  return n;
}

#if defined(__SSE2__)
// The same for n >= 16, sixteen bytes at a time. A signed compare with 0x20 flags the controls and every
// byte from 0x80 up at once.
std::size_t CopyUpToFlaggedByBlocks(char* p, const char* s, std::size_t n) {
  const __m128i bit2 = _mm_set1_epi8(0x04), quoteOrAmp = _mm_set1_epi8('&');
  const __m128i bit1 = _mm_set1_epi8(0x02), angles = _mm_set1_epi8('>');
  const __m128i blank = _mm_set1_epi8(0x20);
  const auto hitsAt = [&](__m128i v) {
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, bit2), quoteOrAmp),
                                                   _mm_cmpeq_epi8(_mm_or_si128(v, bit1), angles)),
                                      _mm_cmplt_epi8(v, blank));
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

// Copies value to p in blocks, since most values have no flagged byte, and returns the position of the
// first flagged byte (value.size() when there is none). The block holding it is not copied: only all of a
// clean value is. p has room for value.size() bytes.
std::size_t CopyUpToFlagged(char* p, std::string_view value) {
  const char* s = value.data();
  const std::size_t n = value.size();
#if defined(__SSE2__)
  if (n >= 16) return CopyUpToFlaggedByBlocks(p, s, n);
#endif
  if (std::endian::native == std::endian::little && n >= 8) return CopyUpToFlaggedByWords(p, s, n);
  for (std::size_t i = 0; i < n; ++i) {
    if (IsFlagged(s[i])) return i;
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
  // The attribute name.
  std::string_view Name() const { return std::string_view(FText).substr(1, FText.size() - 3); }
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

// PutQuoted from the first flagged byte on: entities, raw TAB, LF and CR, and checked multi-byte
// characters. False, with nothing written, when the value holds bytes a well-formed document cannot carry.
// start is the cursor, which has room for the value as it is; the first entity adds what all entities of
// the rest need (most values that come here are non-Latin text without any). p follows the prefix.
[[gnu::noinline]] bool PutQuotedRest(TOutput& out, char* start, char* p, std::string_view value,
                                     std::size_t flagged) {
  bool grown = false;
  std::memcpy(p, value.data(), flagged);
  p += flagged;
  value.remove_prefix(flagged);
  while (!value.empty()) {
    const auto c = static_cast<unsigned char>(value[0]);
    std::size_t used = 1;
    if (c >= 0x80) {
      // A run of non-Latin text is checked here, not one block call per character; two-byte characters
      // (Cyrillic, Greek, ...) inline.
      used = 0;
      const auto byteAt = [&value](std::size_t i) { return static_cast<unsigned char>(value[i]); };
      while (used < value.size() && byteAt(used) >= 0x80) {
        if (byteAt(used) >= 0xC2 && byteAt(used) <= 0xDF && used + 1 < value.size() &&
            (byteAt(used + 1) & 0xC0) == 0x80) {
          used += 2;
          continue;
        }
        const std::size_t k = XmlCharLength(value.substr(used));
        if (k == 0) return false;
        used += k;
      }
      std::memcpy(p, value.data(), used);
      p += used;
    } else if (c < 0x20) {
      if (c != '\t' && c != '\n' && c != '\r') return false;
      *p++ = static_cast<char>(c);
    } else {
      if (!grown) {
        const auto done = static_cast<std::size_t>(p - start);
        start = out.Room(done + value.size() + EscapeGrowth(value) + 1);
        p = start + done;
        grown = true;
      }
      switch (c) {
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
    }
    value.remove_prefix(used);
    // The block copy leaves out the clean bytes of the block that holds the next flagged one.
    const std::size_t clean = CopyUpToFlagged(p, value);
    std::memcpy(p, value.data(), clean);
    p += clean;
    value.remove_prefix(clean);
  }
  *p++ = '"';
  out.Advance(p);
  return true;
}

// Writes prefix, the escaped value and the closing quote; false, with nothing written, for a value holding a
// NUL, another control character but TAB, LF and CR, or bytes that are no UTF-8 of an XML character.
[[nodiscard]] bool PutQuoted(TOutput& out, const TPrefix& prefix, std::string_view value) {
  char* start = out.Room(prefix.Room() + value.size() + 1);
  char* p = prefix.CopyTo(start);
  const std::size_t flagged = CopyUpToFlagged(p, value);
  if (flagged != value.size()) return PutQuotedRest(out, start, p, value, flagged);
  p += value.size();
  *p++ = '"';
  out.Advance(p);
  return true;
}

// An attribute of the packet's own markup or a deleted row's GUID. Throws EDataPacketError for a value XML
// cannot carry.
void PutAttribute(TOutput& out, std::string_view name, std::string_view value) {
  if (!PutQuoted(out, TPrefix(name), value))
    throw EDataPacketError("Invalid text for a data packet in attribute '" + std::string(name) + "'");
}

// The type token and its attributes, or nothing for kinds that packets do not carry.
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
    case TFieldType::ftShortint:
      return TToken{"i1", {}, false, false};
    case TFieldType::ftByte:
      return TToken{"ui1", {}, false, false};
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
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':') return true;
    return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
  };
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      const std::size_t k = XmlCharLength(name.substr(i));
      if (k == 0) return false;
      i += k;
    } else if (nameChar(c, i == 0)) {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// The values an integer token reads back unchanged ("ui1" keeps the lowest 8 bits, so 0 to 255).
struct TIntRange {
  int64_t Min = INT64_MIN;
  int64_t Max = INT64_MAX;
};
TIntRange ReadableRange(TFieldType type) {
  switch (type) {
    case TFieldType::ftShortint:
      return {-128, 127};
    case TFieldType::ftByte:
      return {0, 255};
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
      return {-32768, 32767};
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return {INT32_MIN, INT32_MAX};
    default:
      return {};
  }
}

// Raised while rows are written when a value would not read back from its column's description; the
// packet is then written again with that column described as Kind.
struct TRedescribe {
  int Index;
  TFieldType Kind;
};

// Out of line, so that the value writer stays small enough to be inlined into the row loop.
[[noreturn, gnu::noinline, gnu::cold]] void Redescribe(int index, TFieldType kind) {
  throw TRedescribe{index, kind};
}

// Column kinds that replace a column's own in one packet, by source column index.
using TRedescribed = std::map<int, TFieldType>;

// Marker, zlib stream and Base64 in lines, as PackBlob makes them, also for bytes that look packed
// already: a value that must travel packed is packed, whatever it starts with.
std::string PackAlways(std::string_view bytes) {
  static constexpr std::string_view kMarker("\x7A\x00\x0F\x00\x6C\x00\x69\x00\x62\x00\x10\x00", 12);
  std::string raw(kMarker);
  raw += ZlibCompress(bytes);
  const std::string base64 = Base64Encode(raw);
  std::string out;
  out.reserve(base64.size() + base64.size() / 40 + 2);
  for (std::size_t pos = 0, line = 79; pos < base64.size(); line = 80) {
    const std::size_t n = std::min(line, base64.size() - pos);
    out.append(base64, pos, n);
    pos += n;
    if (pos < base64.size()) out.append("\r\n");
  }
  return out;
}

// Where the packet's markup goes: a whole packet (byte-order mark and declaration first), or its DATAPACKET
// element alone, depth levels below the root of an enclosing packet.
struct TLayout {
  bool Declaration = true;
  int Depth = 0;
};

class TPacketWriter {
 public:
  TPacketWriter(bool autoBlobPack, const TRedescribed& redescribed, const TLayout& layout)
      : FAutoBlobPack(autoBlobPack), FRedescribed(redescribed), FLayout(layout), FRowOpen(Line(2) + "<ROW") {}

  void WriteHead(const TPacketSource& source) {
    if (FLayout.Declaration) {
      FOut.Put(kBom);
      FOut.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }
    FOut.Put(Line(0) + "<DATAPACKET");
    PutAttribute(FOut, "version", "2.0");
    PutAttribute(FOut, "AutoBlobPack", FAutoBlobPack ? "true" : "false");
    FOut.Put(">" + Line(1) + "<METADATA>" + Line(2) + "<FIELDS");
    for (int i = 0; i < source.FieldCount(); ++i) {
      const TFieldDef& def = source.Field(i);
      const auto redescribed = FRedescribed.find(i);
      const TFieldType type = redescribed == FRedescribed.end() ? def.DataType : redescribed->second;
      const auto token = TokenOf(type);
      if (!token) continue;
      if (!IsXmlName(def.Name))
        throw EDataPacketError("Invalid column name for a data packet: '" + def.Name + "'");
      if (FColumns.empty()) FOut.Put('>');
      // A text column written as a memo keeps its empty texts: they are values, not nulls.
      const bool keepEmpty = IsBlobType(type) && !IsBlobType(def.DataType);
      FColumns.push_back({i, type, IsBlobType(type), ReadableRange(type), keepEmpty, TPrefix(def.Name)});
      FOut.Put(Line(3) + "<FIELD");
      PutAttribute(FOut, "attrname", def.Name);
      PutAttribute(FOut, "fieldtype", token->FieldType);
      if (!token->SubType.empty()) PutAttribute(FOut, "SUBTYPE", token->SubType);
      if (token->HasWidth)
        PutAttribute(FOut, "WIDTH", std::to_string(type == TFieldType::ftGuid ? 38 : def.Size));
      if (token->HasDecimals) PutAttribute(FOut, "DECIMALS", std::to_string(def.Scale));
      FOut.Put("/>");
    }
    FOut.Put(FColumns.empty() ? "/>" : Line(2) + "</FIELDS>");
    FOut.Put(Line(1) + "</METADATA>" + Line(1) + "<ROWDATA");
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
    FOut.Put(FRows == 0 ? "/>" : Line(1) + "</ROWDATA>");
    FOut.Put(Line(0) + "</DATAPACKET>");
    return FOut.Take();
  }

 private:
  // A described column: its index in the source, its kind as described, whether that is a blob kind, the
  // integers its token reads back, whether an empty value gets an attribute, and the text that opens its
  // attribute.
  struct TColumn {
    int Index;
    TFieldType Type;
    bool Blob;
    TIntRange Range;
    bool KeepEmpty;
    TPrefix Prefix;
  };

  // The line break and indentation before an element level levels below DATAPACKET.
  std::string Line(int level) const {
    return "\r\n" + std::string(static_cast<std::size_t>(FLayout.Depth + level), '\t');
  }

  void OpenRow() {
    if (FRows++ == 0) FOut.Put('>');
    char* p = FOut.Room(FRowOpen.size());
    std::memcpy(p, FRowOpen.data(), FRowOpen.size());
    FOut.Advance(p + FRowOpen.size());
  }

  // The attribute of one value (a TValue or a TValueView); null writes none. Numbers, flags, dates and
  // times never hold a character that needs escaping, so they are formatted in place. Throws TRedescribe
  // for a value its column's description would not read back.
  template <typename TAnyValue>
  [[gnu::always_inline]] inline void WriteValue(const TColumn& col, const TAnyValue& value) {
    if (value.index() == 0) return;
    if (col.Blob) {
      WriteBlob(col, AsView(value));
      return;
    }
    if (value.index() == 4) {
      // Text XML cannot carry travels in the packed form of a memo, which keeps every byte.
      if (!PutQuoted(FOut, col.Prefix, std::get<4>(value))) Redescribe(col.Index, TFieldType::ftMemo);
      return;
    }
    if (value.index() == 1) {
      const int64_t v = std::get<1>(value);
      if (v < col.Range.Min || v > col.Range.Max)
        Redescribe(col.Index,
                   v >= INT32_MIN && v <= INT32_MAX ? TFieldType::ftInteger : TFieldType::ftLargeint);
    }
    char* p = col.Prefix.CopyTo(FOut.Room(col.Prefix.Room() + kPacketTextRoom + 1));
    switch (value.index()) {
      case 1:
        p = PutPacketInteger(p, col.Type, std::get<1>(value));
        break;
      case 2:
        p = PutPacketFloat(p, std::get<2>(value));
        break;
      default:
        p = PutPacketBoolean(p, std::get<3>(value));
    }
    if (p == nullptr) {
      // A date beyond the four-digit years: the general form, rare enough to go through a string.
      FText.clear();
      AppendPacketText(FText, col.Type, AsView(value));
      WriteChecked(col, FText);
      return;
    }
    *p++ = '"';
    FOut.Advance(p);
  }

  // Text the writer made itself: plain ASCII.
  [[gnu::noinline]] void WriteChecked(const TColumn& col, std::string_view text) {
    if (!PutQuoted(FOut, col.Prefix, text))
      throw EDataPacketError("Invalid text for a data packet in column '" + std::string(col.Prefix.Name()) +
                             "'");
  }

  // A blob value in its form for the blob-pack flag; when that form would not read back as the same bytes
  // (bytes XML cannot carry, a wide text that is no valid UTF-16), the packed form, which the reader
  // recognises whatever the flag.
  [[gnu::noinline]] void WriteBlob(const TColumn& col, const TValueView& value) {
    FText.clear();
    const auto* bytes = std::get_if<std::string_view>(&value);
    if (!bytes) {
      AppendPacketText(FText, col.Type, value);
      if (!FText.empty()) WriteChecked(col, FText);
      return;
    }
    if (bytes->empty()) {
      // A blob of zero bytes gets no attribute; an empty text reads back from an empty one.
      if (col.KeepEmpty) WriteChecked(col, {});
      return;
    }
    bool exact = true;
    if (FAutoBlobPack) {
      FText = PackBlob(*bytes);
      // A value holding a packed text as UTF-16LE comes back as it is: write it as the text it holds, since
      // its zero bytes cannot stand in XML.
      if (FText.size() > 1 && FText[1] == '\0') {
        FText = Utf16BytesToUtf8(FText, TByteOrder::boLittleEndian, TOddByte::obReplace);
        exact = Utf8ToUtf16Bytes(FText) == *bytes;
      }
    } else if (col.Type == TFieldType::ftWideMemo) {
      FText = Utf16BytesToUtf8(*bytes, TByteOrder::boLittleEndian, TOddByte::obReplace);
      exact = Utf8ToUtf16Bytes(FText) == *bytes;
    } else {
      FText.assign(*bytes);
    }
    if (exact && PutQuoted(FOut, col.Prefix, FText)) return;
    WriteChecked(col, PackAlways(*bytes));
  }

  bool FAutoBlobPack;
  const TRedescribed& FRedescribed;
  TLayout FLayout;
  std::string FRowOpen;  // CR LF, indentation and "<ROW"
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

// Runs write (head and rows) until no value asks for its column to be described otherwise. Each retry
// widens one column for good (to a memo, to i4, to i8), so there are at most two per column.
template <typename TWrite>
std::string WriteRedescribing(bool autoBlobPack, bool packOut, const TWrite& write,
                              const TLayout& layout = {}) {
  TRedescribed redescribed;
  for (;;) {
    TPacketWriter writer(autoBlobPack, redescribed, layout);
    try {
      write(writer);
      return Finish(writer, packOut);
    } catch (const TRedescribe& r) {
      const auto [it, added] = redescribed.emplace(r.Index, r.Kind);
      if (!added && it->second == r.Kind) throw EDataPacketError("A column value cannot be written");
      it->second = r.Kind;
    }
  }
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

// A foreign table's packet in the given layout, the table scanned as often as its columns need.
std::string WriteSourcePacket(TPacketSource& table, bool autoBlobPack, bool packOut, const TLayout& layout) {
  TControlsGuard guard(table);
  std::string packet = WriteRedescribing(
      autoBlobPack, packOut,
      [&table](TPacketWriter& writer) {
        writer.WriteHead(table);
        const auto value = [&table](int index) { return table.Value(index); };
        for (bool more = table.First(); more; more = table.Next()) writer.WriteRow(value);
      },
      layout);
  table.First();
  return packet;
}

}  // namespace

std::string WriteDataPacket(TPacketSource& table, bool AutoBlobPack, bool PackOut) {
  return WriteSourcePacket(table, AutoBlobPack, PackOut, {});
}

std::string WriteDataPacketElement(TPacketSource& table, bool AutoBlobPack, int depth) {
  return WriteSourcePacket(table, AutoBlobPack, false, TLayout{false, std::max(depth, 0)});
}

std::string WriteTableRows(const TMemData& table, bool AutoBlobPack, bool PackOut) {
  if (!table.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  return WriteRedescribing(AutoBlobPack, PackOut, [&table](TPacketWriter& writer) {
    writer.WriteHead(TMemDataColumns(table));
    WriteAllRows(writer, table);
  });
}

std::string WriteTableRowsElement(const TMemData& table, bool AutoBlobPack, int depth) {
  if (!table.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  return WriteRedescribing(
      AutoBlobPack, false,
      [&table](TPacketWriter& writer) {
        writer.WriteHead(TMemDataColumns(table));
        WriteAllRows(writer, table);
      },
      TLayout{false, std::max(depth, 0)});
}

std::string WriteDataPacket(TMemData& table, bool AutoBlobPack, bool PackOut, bool bDelta) {
  const auto* logged = bDelta ? dynamic_cast<const TMemDataWithXML*>(&table) : nullptr;
  TControlsGuard guard(table);
  // Posts or cancels a pending row first: every row is then read from the table's storage, and a row the
  // post puts into the change log is among the changed ones.
  table.First();
  std::unordered_set<int32_t> changed;
  if (logged)
    for (int i = 0; i < logged->Delta().Count(); ++i) changed.insert(logged->Delta().GetItem(i).FRecID);
  return WriteRedescribing(AutoBlobPack, PackOut, [&](TPacketWriter& writer) {
    writer.WriteHead(TMemDataColumns(table));
    if (!logged) {
      WriteAllRows(writer, table);
      return;
    }
    for (int row = 0; row < table.RecordCount(); ++row) {
      if (!changed.contains(static_cast<int32_t>(std::get<int64_t>(table.Cell(row, 0))))) continue;
      writer.WriteRow([&table, row](int index) -> const TValue& { return table.Cell(row, index + 1); });
    }
    for (int i = 0; i < logged->Delta().Count(); ++i) {
      const TDeltaElement& e = logged->Delta().GetItem(i);
      if (e.FStatus == dsmDeleted) writer.WriteDeletedRow(e.FGuid);
    }
  });
}

}  // namespace qel
