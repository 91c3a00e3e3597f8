// qel8ctl packet show|check FILE: looks inside what a node sent. FILE is a data packet (plain or packed) or
// a decoded answer or request packet whose DATASET elements hold data packets.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "CommandRegistry.h"
#include "codec/XmlText.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"
#include "packets/PackedValue.h"
#include "protocol/DataSetPacket.h"

namespace qel::ctl {
namespace {

constexpr std::size_t kMaxCellWidth = 40;

// The data packets of the file. Anything that is not an answer or request packet with DATASETs is handed to
// the reader whole, so that its own error tells what is wrong.
std::vector<TDataSetEntry> DataSetsOf(const std::string& bytes) {
  const std::vector<TDataSetEntry> whole = {{"", bytes, true}};
  pugi::xml_document doc;
  try {
    const auto unpacked = InflatePacked(bytes, true);
    ParseXmlPacket(unpacked && !unpacked->empty() ? std::string_view(*unpacked) : std::string_view(bytes),
                   doc);
  } catch (const std::exception&) {
    return whole;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) == DataPacketElement) return whole;
  std::vector<TDataSetEntry> sets = ListDataSets(root);
  if (sets.empty()) return whole;
  return sets;
}

std::size_t CodePoints(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// At most kMaxCellWidth characters, control characters shown as escapes, cut on a character boundary.
std::string Printable(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80 && ++chars > kMaxCellWidth) {
      out += "...";
      break;
    }
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += '?';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string KindOf(const TFieldDef& def) {
  std::string kind(FieldTypeName(def.DataType));
  switch (def.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
      return kind + "(" + std::to_string(def.Size) + ")";
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      return kind + "(" + std::to_string(def.Size) + "," + std::to_string(def.Scale) + ")";
    default:
      return kind;
  }
}

std::string CellOf(const TMemData& t, int row, int col) {
  const TValue& v = t.Cell(row, col);
  if (v.index() == 0) return "<null>";
  const TFieldType type = t.Field(col).DataType;
  if (type == TFieldType::ftBlob || type == TFieldType::ftGraphic)
    return "<" + std::to_string(std::get<std::string>(v).size()) + " bytes>";
  return Printable(t.CellText(row, col));
}

void PrintTable(const TMemDataWithXML& t, std::ostream& out) {
  out << "columns: " << t.FieldCount() - 1 << "\n";
  for (int c = 1; c < t.FieldCount(); ++c)
    out << "  " << t.Field(c).Name << "  " << KindOf(t.Field(c)) << "\n";
  out << "rows: " << t.RecordCount() << "\n";
  if (t.FieldCount() == 1) return;
  std::vector<std::vector<std::string>> lines;
  lines.emplace_back();
  for (int c = 1; c < t.FieldCount(); ++c) lines.back().push_back(Printable(t.Field(c).Name));
  for (int r = 0; r < t.RecordCount(); ++r) {
    lines.emplace_back();
    for (int c = 1; c < t.FieldCount(); ++c) lines.back().push_back(CellOf(t, r, c));
  }
  std::vector<std::size_t> widths(lines.front().size(), 0);
  for (const auto& line : lines)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], CodePoints(line[c]));
  for (const auto& line : lines) {
    std::string text = " ";
    for (std::size_t c = 0; c < line.size(); ++c) {
      text += (c == 0 ? " " : " | ") + line[c];
      if (c + 1 < line.size()) text.append(widths[c] - CodePoints(line[c]), ' ');
    }
    out << text << "\n";
  }
}

// A file that cannot be opened is a local error; a packet that is damaged or empty is what the command looks
// for, a failure of the data like a check's finding.
int RunPacket(const std::vector<std::string>& args, TCommandIO& io, bool show) {
  const std::string name = show ? "packet show" : "packet check";
  const auto words = PositionalArgs(args);
  if (const auto problem = CheckWords(words, {"a packet file (FILE)"})) return UsageError(io, name, *problem);
  const std::string& file = words[0];
  const std::string prefix = "qel8ctl " + name + ": ";
  std::error_code ec;
  std::ifstream in(file, std::ios::binary);
  // Not is_regular_file: a pipe (/dev/stdin, a process substitution) is a fine source of a packet.
  if (std::filesystem::is_directory(file, ec) || !in) {
    io.err << prefix << "Нет файла " << file << "\n";
    return ExitLocal;
  }
  const std::string bytes = ReadAll(in);
  // An empty stream leaves a table untouched, which would read as a valid empty packet here.
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
    io.err << prefix << file << " is empty: no data packet\n";
    return ExitFailed;
  }
  const std::vector<TDataSetEntry> sets = DataSetsOf(bytes);
  int exitCode = ExitOK;
  for (const TDataSetEntry& set : sets) {
    const std::string label = set.Name.empty() ? "" : "DATASET " + set.Name + ": ";
    if (show && !set.Name.empty()) io.out << "DATASET " << set.Name << "\n";
    if (!set.HasPacket) {
      io.out << "  no DATAPACKET\n";
      continue;
    }
    TMemDataWithXML table;
    try {
      table.LoadFromString(set.Packet);
    } catch (const std::exception& e) {
      io.err << prefix << label << e.what() << "\n";
      exitCode = ExitFailed;
      continue;
    }
    if (show) {
      PrintTable(table, io.out);
    } else {
      io.out << label << "OK, " << table.FieldCount() - 1 << " columns, " << table.RecordCount() << " rows\n";
    }
  }
  io.out.flush();
  return exitCode;
}

int RunShow(const std::vector<std::string>& args, TCommandIO& io) {
  return RunPacket(args, io, true);
}
int RunCheck(const std::vector<std::string>& args, TCommandIO& io) {
  return RunPacket(args, io, false);
}

constexpr std::string_view kPacketExit =
    "0\tevery data packet could be read\n"
    "1\ta data packet is damaged, or the file is empty\n"
    "2\tusage or local error: the file cannot be opened";

}  // namespace

QEL8CTL_COMMAND({
    .Name = "packet show",
    .Summary = "the columns and rows of a data packet or of an answer packet's DATASETs",
    .Usage = "packet show FILE",
    .Description = "Reads FILE, a data packet (plain or packed) or a decoded answer or request packet whose "
                   "DATASET elements hold data packets, and prints each table's columns with their types "
                   "and its rows (cells cut at 40 characters, blobs as their size).",
    .ExitStatus = kPacketExit,
    .Examples = "qel8ctl read http://cs.example:8080/soap/VYLCommonWS NODE-GUID MAPPING > answer.xml\n"
                "qel8ctl packet show answer.xml",
    .Run = RunShow,
});
QEL8CTL_COMMAND({
    .Name = "packet check",
    .Summary = "whether the data packets of a file can be read",
    .Usage = "packet check FILE",
    .Description = "Reads FILE as packet show does and prints one line per data packet: OK with its columns "
                   "and rows, or the reader's error on stderr.",
    .ExitStatus = kPacketExit,
    .Run = RunCheck,
});

}  // namespace qel::ctl
