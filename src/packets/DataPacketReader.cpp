// The packet reader: parses the document (or takes the DATAPACKET element of one parsed already), creates the
// columns from their type tokens, and reads the rows.
#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "codec/DecodeBudget.h"
#include "codec/XmlText.h"
#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"
#include "packets/PackedValue.h"
#include "packets/RowReader.h"

namespace qel {
namespace {

// Thrown by ReadPacketHead when PARAMS carries a non-empty CHANGE_LOG attribute, before the table
// is touched.
const char* const kChangeLogError =
    "Error: DataSet не упакован должным образом (MergeChangeLog или ApplayUpdate не применен). \r\n"
    "Данные не загружены.";

bool IsElement(const pugi::xml_node& node) {
  return node.type() == pugi::node_element;
}

// Skips text, comment and other non-element children; returns a null node when the parent has no
// element child or is itself null.
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (IsElement(n)) return n;
  return {};
}

pugi::xml_node NextElement(pugi::xml_node node) {
  for (node = node.next_sibling(); node; node = node.next_sibling())
    if (IsElement(node)) return node;
  return {};
}

// The whole attribute text must be a decimal integer that fits an int: "" or "12a" throws
// EConvertError, "-3" parses and then throws EDataPacketError.
int ParseSize(const pugi::xml_attribute& attr) {
  const std::string_view text = attr.value();
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  if (v < 0) throw EDataPacketError("Invalid field size " + std::string(text));
  return v;
}

// The column a description asks for; throws EDataPacketError with the failure-table message otherwise.
TFieldDef FieldFromDescription(const pugi::xml_node& desc) {
  // Size and Scale stay at their TFieldDef defaults except for the decimal and string kinds, which
  // set them from WIDTH and DECIMALS.
  TFieldDef def;
  def.Name = desc.attribute("attrname").value();
  const std::string_view token = desc.attribute("fieldtype").value();
  const pugi::xml_attribute subtype = desc.attribute("SUBTYPE");
  const pugi::xml_attribute width = desc.attribute("WIDTH");
  const pugi::xml_attribute decimals = desc.attribute("DECIMALS");
  // WIDTH and DECIMALS override the defaults separately, so "fixed" with WIDTH="10" and no
  // DECIMALS gives Size 10, Scale 4.
  const auto decimalDef = [&](TFieldType type, int defaultPrecision, int defaultScale) {
    def.DataType = type;
    def.Size = width ? ParseSize(width) : defaultPrecision;
    def.Scale = decimals ? ParseSize(decimals) : defaultScale;
  };
  if (token == "boolean") {
    def.DataType = TFieldType::ftBoolean;
  } else if (token == "bin.hex") {
    const std::string_view sub = subtype ? subtype.value() : std::string_view("");
    // An absent SUBTYPE fails every branch and reaches the throw, just like an unknown one.
    if (subtype && sub == "Binary") {
      def.DataType = TFieldType::ftBlob;
    } else if (subtype && sub == "Text") {
      def.DataType = TFieldType::ftMemo;
    } else if (subtype && sub == "WideText") {
      def.DataType = TFieldType::ftWideMemo;
    } else if (subtype && sub == "Graphics") {
      def.DataType = TFieldType::ftGraphic;
    } else {
      throw EDataPacketError("Invalid parameter.(attrname =\"bin.hex\" SUBTYPE=\"?\")");
    }
  } else if (token == "fixedFMT") {
    decimalDef(TFieldType::ftFMTBcd, 32, 8);
  } else if (token == "fixed") {
    decimalDef(TFieldType::ftBCD, 18, 4);
  } else if (token == "r8" || token == "r4") {
    // "r4" and "r8" give the same kinds: Money makes a currency column, and any other SUBTYPE or
    // none gives a float.
    def.DataType = (subtype && std::string_view(subtype.value()) == "Money") ? TFieldType::ftCurrency
                                                                             : TFieldType::ftFloat;
  } else if (token == "ui1") {
    def.DataType = TFieldType::ftByte;
  } else if (token == "i1") {
    def.DataType = TFieldType::ftShortint;
  } else if (token == "i2") {
    def.DataType = TFieldType::ftSmallint;
  } else if (token == "i4") {
    def.DataType = TFieldType::ftInteger;
  } else if (token == "i8") {
    def.DataType = TFieldType::ftLargeint;
  } else if (token == "string" || token == "string.uni") {
    // Unlike the decimal kinds, text columns have no default width.
    if (!width) throw EDataPacketError("Invalid parameter.(Not parameter WIDTH)");
    def.DataType = token == "string" ? TFieldType::ftString : TFieldType::ftWideString;
    def.Size = ParseSize(width);
  } else if (token == "dateTime") {
    def.DataType = TFieldType::ftDateTime;
  } else if (token == "date") {
    def.DataType = TFieldType::ftDate;
  } else if (token == "time") {
    def.DataType = TFieldType::ftTime;
  } else {
    throw EDataPacketError("Invalid field type. (fieldtype=\"" + std::string(token) + ")\"");
  }
  return def;
}

}  // namespace

// FDefs keeps column 0 so that FDefs[c] is column c, but FByName leaves it out: no attribute can
// fill column 0. For a repeated column name, emplace keeps the lowest index.
TRowReader::TRowReader(TMemDataWithXML& table) : FTable(table) {
  const int n = table.FieldCount();
  FDefs.reserve(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) {
    FDefs.push_back(&table.Field(c));
    if (c > 0) FByName.emplace(table.Field(c).Name, c);
  }
  FFound.assign(static_cast<std::size_t>(n), nullptr);
}

// Each call appends and posts exactly one row. FFound is cleared first, so a column whose
// attribute is missing gets no StoreValue call in this row.
void TRowReader::ReadRow(const pugi::xml_node& rowNode) {
  FTable.Append();
  std::fill(FFound.begin(), FFound.end(), nullptr);
  // Attributes usually come in column order: try the column after the last match before the map. The
  // first attribute of a name wins, as a by-name lookup would find it.
  int expected = 1;
  for (pugi::xml_attribute a = rowNode.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    int col = -1;
    if (expected < static_cast<int>(FDefs.size()) &&
        std::strcmp(FDefs[static_cast<std::size_t>(expected)]->Name.c_str(), name) == 0) {
      col = expected;
    } else if (const auto it = FByName.find(name); it != FByName.end()) {
      col = it->second;
    }
    // Unknown attributes are skipped and leave expected where it was, so one stray attribute does
    // not break the fast path for the next.
    if (col < 0) continue;
    expected = col + 1;
    if (!FFound[static_cast<std::size_t>(col)]) FFound[static_cast<std::size_t>(col)] = a.value();
  }
  // Values are stored in column order, whatever order the attributes came in.
  for (std::size_t c = 1; c < FDefs.size(); ++c) {
    const char* text = FFound[c];
    if (!text) continue;
    FTable.StoreValue(static_cast<int>(c), Convert(*FDefs[c], text));
  }
  FTable.Post();
}

TValue TRowReader::Convert(const TFieldDef& def, std::string_view text) {
  // When AutoUnpackBlob is set, blob kinds are unpacked to raw bytes, and a wide memo is unpacked
  // with its own routine. Otherwise the text is converted as for any other column.
  if (IsBlobType(def.DataType) && FTable.AutoUnpackBlob()) {
    std::string bytes;
    if (def.DataType == TFieldType::ftWideMemo) {
      UnpackWideBlob(text, bytes);
    } else {
      UnpackBlob(text, bytes);
    }
    return bytes;
  }
  return PacketTextToValue(def, text);
}

void TMemDataWithXML::ReadDataPacket(std::string_view bytes) {
  // An empty input leaves the table unchanged.
  if (bytes.empty()) return;
  // The packed packet and every packed value in it share one allowance (joined when an answer's is open).
  const TDecodeBudgetScope budget;
  std::optional<std::string> unpacked = InflatePacked(bytes, true);
  // A missing or empty inflate result means the input is read as plain packet text.
  const std::string_view text = (unpacked && !unpacked->empty()) ? std::string_view(*unpacked) : bytes;

  // Declared encoding honoured, DTDs refused, CR LF in values kept; throws EXmlError.
  pugi::xml_document doc;
  ParseXmlPacket(text, doc);
  // A document without a DATAPACKET root passes a null node, which ReadPacketHead rejects with
  // "Mismatch in datapacket."
  ReadDataPacketElement(doc.child("DATAPACKET"));
}

void TMemDataWithXML::ReadDataPacketElement(const pugi::xml_node& root) {
  // Packed values share one allowance (joined when the packet's or the answer's is open).
  const TDecodeBudgetScope budget;
  const pugi::xml_node rowData = ReadPacketHead(root);
  pugi::xml_node rowNode = FirstElement(rowData);
  // With no ROW element the method returns without the guard or First. Any open and clear that
  // ReadPacketHead did still stands.
  if (!rowNode) return;

  const TControlsGuard guard(*this);
  TRowReader reader(*this);
  for (; rowNode; rowNode = NextElement(rowNode)) reader.ReadRow(rowNode);
  // Leaves the cursor on the first row once all rows are posted.
  First();
}

// Returns the ROWDATA node to read, or a null node when there are no rows to read.
pugi::xml_node TMemDataWithXML::ReadPacketHead(const pugi::xml_node& root) {
  if (!root || std::strcmp(root.name(), "DATAPACKET") != 0) throw EDataPacketError("Mismatch in datapacket.");
  const pugi::xml_node meta = root.child("METADATA");
  // Without METADATA the table is left untouched, even when FClearFieldDefs is set.
  if (!meta) return {};
  if (const pugi::xml_node params = meta.child("PARAMS"); params && *params.attribute("CHANGE_LOG").value())
    throw EDataPacketError(kChangeLogError);

  const pugi::xml_node fields = meta.child("FIELDS");
  // The columns are cleared before the FIELDS check, so a packet with METADATA but no FIELDS still
  // empties the table's columns.
  if (FClearFieldDefs) {
    Close();
    ClearFields();
  }
  if (!fields) return {};

  bool readRows = false;
  // A table with just one column gets its columns from the descriptions. Otherwise its columns are
  // kept, and rows are read only when at least one description names one of them.
  if (FieldCount() == 1) {
    Close();
    for (pugi::xml_node desc = FirstElement(fields); desc; desc = NextElement(desc))
      AddField(FieldFromDescription(desc));
    readRows = true;
  } else {
    // The scan stops at the first description whose attrname is an existing column.
    for (pugi::xml_node desc = FirstElement(fields); desc && !readRows; desc = NextElement(desc))
      readRows = FindField(desc.attribute("attrname").value()) >= 0;
  }
  if (!readRows) return {};

  const pugi::xml_node rowData = root.child("ROWDATA");
  if (!rowData) return {};
  // The rows already in the table are dropped before the packet's rows are appended.
  Open();
  ClearData();
  return rowData;
}

}  // namespace qel
