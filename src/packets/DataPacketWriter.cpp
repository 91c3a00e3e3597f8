// The packet writer: streams the exact layout (CR LF + TABs, empty-element tags) straight into the output
// instead of building a document first, since the layout is fixed and packets can be large.
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"
#include "packets/Utf16.h"

namespace qel {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// True when one of the eight bytes is &, <, > or ": tests a word at a time, since most values have none.
inline bool HasSpecial(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const auto hasZero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return (hasZero(w ^ (kOnes * '&')) | hasZero(w ^ (kOnes * '<')) | hasZero(w ^ (kOnes * '>')) |
          hasZero(w ^ (kOnes * '"'))) != 0;
}

// Only the four characters that would break the markup are replaced; CR, LF and TAB stay raw.
void AppendEscaped(std::string& out, std::string_view value) {
  std::size_t i = 0;
  while (i + 8 <= value.size()) {
    uint64_t w;
    std::memcpy(&w, value.data() + i, 8);
    if (HasSpecial(w)) break;
    i += 8;
  }
  std::size_t start = 0;
  for (; i < value.size(); ++i) {
    std::string_view rep;
    switch (value[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        rep = "&quot;";
        break;
      default:
        continue;
    }
    out.append(value, start, i - start);
    out.append(rep);
    start = i + 1;
  }
  out.append(value, start, std::string_view::npos);
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  AppendEscaped(out, value);
  out.push_back('"');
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
  TPacketWriter(TPacketSource& source, bool autoBlobPack) : FSource(source), FAutoBlobPack(autoBlobPack) {}

  void WriteHead() {
    FOut.append(kBom);
    FOut.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET");
    AppendAttribute(FOut, "version", "2.0");
    AppendAttribute(FOut, "AutoBlobPack", FAutoBlobPack ? "true" : "false");
    FOut.append(">\r\n\t<METADATA>\r\n\t\t<FIELDS");
    for (int i = 0; i < FSource.FieldCount(); ++i) {
      const TFieldDef& def = FSource.Field(i);
      const auto token = TokenOf(def.DataType);
      if (!token) continue;
      if (!IsXmlName(def.Name))
        throw EDataPacketError("Invalid column name for a data packet: '" + def.Name + "'");
      if (FColumns.empty()) FOut.append(">");
      FColumns.push_back({i, def.DataType, " " + def.Name + "=\""});
      FOut.append("\r\n\t\t\t<FIELD");
      AppendAttribute(FOut, "attrname", def.Name);
      AppendAttribute(FOut, "fieldtype", token->FieldType);
      if (!token->SubType.empty()) AppendAttribute(FOut, "SUBTYPE", token->SubType);
      if (token->HasWidth)
        AppendAttribute(FOut, "WIDTH", std::to_string(def.DataType == TFieldType::ftGuid ? 38 : def.Size));
      if (token->HasDecimals) AppendAttribute(FOut, "DECIMALS", std::to_string(def.Scale));
      FOut.append("/>");
    }
    FOut.append(FColumns.empty() ? "/>" : "\r\n\t\t</FIELDS>");
    FOut.append("\r\n\t</METADATA>\r\n\t<ROWDATA");
  }

  // Appends the ROW of the source's current row.
  void WriteRow() {
    OpenRow();
    for (const TColumn& col : FColumns) {
      const TValueView value = FSource.Value(col.Index);
      if (value.index() == 0) continue;
      if (IsBlobType(col.Type)) {
        FText.clear();
        if (!BlobText(col.Type, value)) continue;
        FOut.append(col.Prefix);
        AppendEscaped(FOut, FText);
      } else if (const auto* text = std::get_if<std::string_view>(&value)) {
        FOut.append(col.Prefix);
        AppendEscaped(FOut, *text);
      } else {
        // Numbers, flags, dates and times never hold a character that needs escaping.
        FOut.append(col.Prefix);
        AppendPacketText(FOut, col.Type, value);
      }
      FOut.push_back('"');
    }
    FOut.append("/>");
  }

  void WriteDeletedRow(std::string_view guid) {
    OpenRow();
    AppendAttribute(FOut, "GUIDSTRING", guid);
    AppendAttribute(FOut, "STATUS", "0");
    FOut.append("/>");
  }

  std::string Finish() {
    FOut.append(FRows == 0 ? "/>" : "\r\n\t</ROWDATA>");
    FOut.append("\r\n</DATAPACKET>");
    return std::move(FOut);
  }

  void Reserve(std::size_t rows) { FOut.reserve(512 + rows * (16 + FColumns.size() * 24)); }

 private:
  void OpenRow() {
    if (FRows++ == 0) FOut.push_back('>');
    FOut.append("\r\n\t\t<ROW");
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

  // A described column: its index in the source, its kind, and the text that opens its attribute.
  struct TColumn {
    int Index;
    TFieldType Type;
    std::string Prefix;
  };

  TPacketSource& FSource;
  bool FAutoBlobPack;
  std::vector<TColumn> FColumns;
  std::string FOut;
  std::string FText;
  std::size_t FRows = 0;
};

// Presents an in-memory table to the writer without its hidden record id column.
class TMemDataSource : public TPacketSource {
 public:
  explicit TMemDataSource(TMemData& table) : FTable(table) {}
  int FieldCount() const override { return FTable.FieldCount() - 1; }
  const TFieldDef& Field(int index) const override { return FTable.Field(index + 1); }
  bool First() override {
    FTable.First();
    FRow = 0;
    return FRow < FTable.RecordCount();
  }
  bool Next() override { return ++FRow < FTable.RecordCount(); }
  TValueView Value(int index) const override { return ViewOf(FTable.Cell(FRow, index + 1)); }
  int32_t RowRecId() const { return static_cast<int32_t>(std::get<int64_t>(FTable.Cell(FRow, 0))); }
  void DisableControls() override { FTable.DisableControls(); }
  void EnableControls() override { FTable.EnableControls(); }

 private:
  TMemData& FTable;
  int FRow = 0;
};

// Keeps display updates suspended for the whole write, also when the source throws.
class TControlsGuard {
 public:
  explicit TControlsGuard(TPacketSource& source) : FSource(source) { FSource.DisableControls(); }
  ~TControlsGuard() { FSource.EnableControls(); }
  TControlsGuard(const TControlsGuard&) = delete;
  TControlsGuard& operator=(const TControlsGuard&) = delete;

 private:
  TPacketSource& FSource;
};

std::string Finish(TPacketWriter& writer, bool packOut) {
  std::string packet = writer.Finish();
  return packOut ? PackBlob(packet) : packet;
}

}  // namespace

std::string WriteDataPacket(TPacketSource& table, bool AutoBlobPack, bool PackOut) {
  TPacketWriter writer(table, AutoBlobPack);
  writer.WriteHead();
  {
    TControlsGuard guard(table);
    for (bool more = table.First(); more; more = table.Next()) writer.WriteRow();
    table.First();
  }
  return Finish(writer, PackOut);
}

std::string WriteDataPacket(TMemData& table, bool AutoBlobPack, bool PackOut, bool bDelta) {
  TMemDataSource source(table);
  const auto* logged = bDelta ? dynamic_cast<const TMemDataWithXML*>(&table) : nullptr;
  TPacketWriter writer(source, AutoBlobPack);
  writer.WriteHead();
  {
    TControlsGuard guard(source);
    std::unordered_set<int32_t> changed;
    if (logged) {
      for (int i = 0; i < logged->Delta().Count(); ++i) changed.insert(logged->Delta().GetItem(i).FRecID);
    } else {
      writer.Reserve(static_cast<std::size_t>(table.RecordCount()));
    }
    for (bool more = source.First(); more; more = source.Next()) {
      if (logged && !changed.contains(source.RowRecId())) continue;
      writer.WriteRow();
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
