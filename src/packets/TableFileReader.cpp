// The table-file reader. The part before the rows is parsed as a small document of its own (closed where the
// rows would begin) and each row as another, with the parser and options of the whole-document reader, so a
// value comes out as it would there. Where the pieces could read otherwise than the whole (anything but white
// space and empty elements among the rows, an encoding or packing the pieces cannot see, a file that is not
// well formed), the file is read whole instead, and every error is the one the whole reading gives.
#include "packets/TableFileReader.h"

#include <pugixml.hpp>

#include <exception>
#include <optional>
#include <string_view>

#include "codec/DecodeBudget.h"
#include "codec/XmlText.h"
#include "fileio/RegularFile.h"
#include "packets/MemDataWithXML.h"
#include "packets/PackedValue.h"
#include "packets/RowReader.h"
#include "text/Ascii.h"

namespace qel {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kRowDataTag = "<ROWDATA";
constexpr std::string_view kWhiteSpace = " \t\r\n";  // what the parser skips between elements

bool IsWhiteSpace(char c) {
  return kWhiteSpace.find(c) != kNone;
}

// The '>' that ends the tag scanned from `from`, quoted attribute values skipped over, or kNone when the text
// ends first; quote carries a value still open from one call to the next.
std::size_t FindTagEnd(std::string_view text, std::size_t from, char& quote) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return kNone;
}

// The file read a piece at a time; Pos marks where the unread part begins, and only that part is kept.
class TPieces {
 public:
  TPieces(TRegularFile& file, std::size_t chunkBytes) : FFile(file), FChunkBytes(chunkBytes) {}

  // Drops what lies before Pos (positions are then counted from it) and appends the next piece. False at the
  // end of the file. Throws EFileReadError as TRegularFile::ReadMore does.
  bool More() {
    if (Pos > 0) {
      Buf.erase(0, Pos);
      Pos = 0;
    }
    return FFile.ReadMore(Buf, FChunkBytes) > 0;
  }
  // Whether at least n bytes from Pos on are there, reading pieces as needed.
  bool Ensure(std::size_t n) {
    while (Buf.size() - Pos < n)
      if (!More()) return false;
    return true;
  }
  void Release() {
    std::string().swap(Buf);
    Pos = 0;
  }

  std::string Buf;
  std::size_t Pos = 0;

 private:
  TRegularFile& FFile;
  std::size_t FChunkBytes;
};

// Whether text from pos on is "</ROWDATA>", "</DATAPACKET>" and white space, as the writer ends a packet.
bool IsPacketEnd(std::string_view text) {
  const auto skipSpace = [&] {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  };
  for (const std::string_view tag : {std::string_view("</ROWDATA"), std::string_view("</DATAPACKET")}) {
    if (!text.starts_with(tag)) return false;
    text.remove_prefix(tag.size());
    skipSpace();
    if (!text.starts_with('>')) return false;
    text.remove_prefix(1);
    skipSpace();
  }
  return text.empty();
}

// Whether the text up to the end of the ROWDATA start tag (at tagAt) is one the pieces read as the whole
// document would be read: UTF-8 (declared or not, with or without its byte-order mark), not packed.
bool IsPlainHead(std::string_view head, std::size_t tagAt) {
  const char afterName = head[tagAt + kRowDataTag.size()];
  if (!IsWhiteSpace(afterName) && afterName != '>') return false;  // another name, or an empty ROWDATA
  if (head[head.size() - 2] == '/') return false;
  // A NUL, or a byte-order mark of UTF-16 or UTF-32, means a wide encoding.
  if (head.find('\0') != kNone || head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return false;
  if (const std::string encoding = DeclaredXmlEncoding(head);
      !encoding.empty() && !AsciiEqualNoCase(encoding, "UTF-8") && !AsciiEqualNoCase(encoding, "UTF8"))
    return false;
  // The packed-packet test looks at the first 20 characters that are no white space; fewer would be decided
  // by what follows.
  std::size_t kept = 0;
  for (const char c : head)
    if (static_cast<unsigned char>(c) > 32 && ++kept >= 20) break;
  if (kept < 20) return false;
  try {
    return !InflatePacked(head, true).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

// Reads the rows from in.Pos on (into the table when readRows, until the first failure, which is kept in
// failure) and then the end of the packet. False when anything there is not a row the pieces read exactly
// as the whole document would be read; otherwise throws a kept failure, or puts the table on its first row.
bool ReadRows(TMemDataWithXML& table, bool readRows, std::exception_ptr& failure, TPieces& in) {
  std::optional<TControlsGuard<TMemDataWithXML>> guard;
  std::optional<TRowReader> reader;
  bool anyRow = false;
  pugi::xml_document rowDoc;
  for (;;) {
    for (;;) {
      while (in.Pos < in.Buf.size() && IsWhiteSpace(in.Buf[in.Pos])) ++in.Pos;
      if (in.Pos < in.Buf.size()) break;
      if (!in.More()) return false;
    }
    if (in.Buf[in.Pos] != '<' || !in.Ensure(2)) return false;
    const char second = in.Buf[in.Pos + 1];
    if (second == '/') break;
    if (second == '!' || second == '?') return false;
    // The row may lie across pieces: the scan goes on where the last piece ended.
    std::size_t scanned = 1;
    char quote = 0;
    std::size_t end = kNone;
    while ((end = FindTagEnd(in.Buf, in.Pos + scanned, quote)) == kNone) {
      scanned = in.Buf.size() - in.Pos;
      if (!in.More()) return false;
    }
    if (in.Buf[end - 1] != '/') return false;
    try {
      ParseXmlPacket(std::string_view(in.Buf).substr(in.Pos, end + 1 - in.Pos), rowDoc);
    } catch (const EXmlError&) {
      return false;
    }
    if (readRows && !failure) {
      try {
        if (!reader) {
          guard.emplace(table);
          reader.emplace(table);
        }
        reader->ReadRow(rowDoc.document_element());
        anyRow = true;
      } catch (...) {
        // Thrown only once the rest proves well formed: a document that is not would fail for that first.
        failure = std::current_exception();
      }
    }
    in.Pos = end + 1;
  }
  while (in.Buf.size() - in.Pos <= TTableFileReader::MaxTailBytes && in.More()) {
  }
  if (in.Buf.size() - in.Pos > TTableFileReader::MaxTailBytes) return false;
  if (!IsPacketEnd(std::string_view(in.Buf).substr(in.Pos))) return false;
  if (failure) std::rethrow_exception(failure);
  if (anyRow) table.First();
  return true;
}

}  // namespace

TTableFileReader::TTableFileReader(std::size_t maxBytes, std::size_t decodeBudget, std::size_t chunkBytes)
    : FMaxBytes(maxBytes), FDecodeBudget(decodeBudget), FChunkBytes(chunkBytes > 0 ? chunkBytes : 1) {}

TTableFileRead TTableFileReader::Load(TMemDataWithXML& table, const std::string& path) const {
  TRegularFile file(path, FMaxBytes);
  TPieces in(file, FChunkBytes);

  // Everything up to the end of the first ROWDATA start tag.
  std::size_t tagAt = kNone;
  std::size_t searchFrom = 0;
  std::size_t scanFrom = 0;
  std::size_t headEnd = kNone;
  char quote = 0;
  for (;;) {
    if (tagAt == kNone) {
      tagAt = in.Buf.find(kRowDataTag, searchFrom);
      if (tagAt == kNone) {
        searchFrom = in.Buf.size() < kRowDataTag.size() ? 0 : in.Buf.size() - kRowDataTag.size() + 1;
      } else {
        scanFrom = tagAt + kRowDataTag.size();
      }
    }
    if (tagAt != kNone) {
      if (const std::size_t end = FindTagEnd(in.Buf, scanFrom, quote); end != kNone) {
        headEnd = end + 1;
        break;
      }
      scanFrom = in.Buf.size();
    }
    if (in.Buf.size() > MaxHeadBytes || !in.More()) break;
  }
  if (headEnd == kNone || !IsPlainHead(std::string_view(in.Buf).substr(0, headEnd), tagAt)) {
    in.Release();
    return LoadWhole(table, file);
  }

  // The head closed where the rows would begin must be a packet whose only ROWDATA is that tag's, the last
  // element of DATAPACKET.
  pugi::xml_document headDoc;
  try {
    ParseXmlPacket(in.Buf.substr(0, headEnd) + "</ROWDATA></DATAPACKET>", headDoc);
  } catch (const EXmlError&) {
    in.Release();
    return LoadWhole(table, file);
  }
  const pugi::xml_node root = headDoc.child("DATAPACKET");
  const pugi::xml_node rowDataNode = root.child("ROWDATA");
  if (!rowDataNode || rowDataNode.first_child() || rowDataNode.next_sibling() || root.next_sibling()) {
    in.Release();
    return LoadWhole(table, file);
  }
  in.Pos = headEnd;

  bool streamed = false;
  table.LoadWith([&] {
    const int columnsBefore = table.FieldCount();
    {
      const TDecodeBudgetScope budget(FDecodeBudget);
      std::exception_ptr failure;
      pugi::xml_node rowData;
      try {
        rowData = table.ReadPacketHead(root);
      } catch (...) {
        failure = std::current_exception();
      }
      streamed = (!rowData || rowData == rowDataNode) && ReadRows(table, bool(rowData), failure, in);
    }
    if (streamed) return;
    in.Release();
    // Back to the table as the load found it, then the whole document as before.
    table.Close();
    if (table.FieldCount() != columnsBefore) table.ClearFields();
    const std::string bytes = file.ReadAll();
    const TDecodeBudgetScope budget(FDecodeBudget);
    table.ReadDataPacket(bytes);
  });
  return streamed ? TTableFileRead::Streamed : TTableFileRead::Whole;
}

TTableFileRead TTableFileReader::LoadWhole(TMemDataWithXML& table, TRegularFile& file) const {
  const std::string bytes = file.ReadAll();
  if (bytes.find_first_not_of(kWhiteSpace) == std::string::npos) return TTableFileRead::Empty;
  // The packed packet and every packed value in it share one allowance, as an answer's do.
  const TDecodeBudgetScope budget(FDecodeBudget);
  table.LoadFromString(bytes);
  return TTableFileRead::Whole;
}

}  // namespace qel
