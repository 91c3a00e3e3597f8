#include "editor/MappingCheck.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>

#include "logging/Log.h"
#include "packets/Errors.h"
#include "text/TerminalText.h"
#include "text/Translatable.h"
#include "text/UserText.h"

namespace qel {
namespace {

constexpr const char* kEnd = "\r\n";
constexpr const char* kModule = "Viewer Structure";
// Every table's contained failure is logged under this one action name, the one administrators know from
// the version check.
constexpr const char* kAction = "CheckVersion";

// Text and Pieces grow together, so that the window's translated report says what the English one says.
void Append(TMappingReport& report, const TUserText& piece) {
  report.Text += piece.English();
  report.Pieces.push_back(piece);
}

void AddLine(TMappingReport& report, const TUserText& line) {
  Append(report, line);
  Append(report, TUserText::Plain(kEnd));
}

void AddError(TMappingReport& report, const TUserText& line) {
  AddLine(report, line);
  report.HasError = true;
}

// The table of a check; a missing or closed one is a failure of reading it, like a missing column.
const TMemDataWithXML& TableOf(const TNodeTables& tables, const std::string& name) {
  const TMemDataWithXML* table = tables.FindTable(name);
  if (table == nullptr)
    ThrowShown<EDatabaseError>(QEL_TRANSLATABLE("qel::editor", "Table \"%1\" not found"), name);
  if (!table->Active())
    ThrowShown<EDatabaseError>(
        QEL_TRANSLATABLE("qel::editor", "%1: Cannot perform this operation on a closed dataset"), name);
  return *table;
}

// Decimal digits with an optional sign and nothing else, within the range of T; nothing otherwise.
template <class T>
bool ParseWhole(std::string_view text, T& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A cell read as a whole number: null or empty text count as 0; text that is no whole number throws
// EConvertError, which ends the check of its table.
int64_t WholeNumber(const TMemData& table, int row, int col) {
  const TValue& value = table.Cell(row, col);
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) {
    if (!std::isfinite(*d))
      ThrowShown<EConvertError>(QEL_TRANSLATABLE("qel::editor", "'%1' is not a valid integer value"),
                                table.CellText(row, col));
    return std::llround(*d);
  }
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  const std::string text = table.CellText(row, col);
  if (text.empty()) return 0;
  int64_t number = 0;
  if (!ParseWhole(text, number))
    ThrowShown<EConvertError>(QEL_TRANSLATABLE("qel::editor", "'%1' is not a valid integer value"), text);
  return number;
}

// One row of a checked table. A column is looked up when a test of the row first needs it, so a column
// that is missing fails the check only at the row and test that read it, after the lines added so far.
class TRowReader {
 public:
  TRowReader(const TMemData& table, int row) : FTable(table), FRow(row) {}
  // The cell's text; throws EDatabaseError when the table has no such column.
  std::string Text(std::string_view column) const { return FTable.CellText(FRow, FTable.FieldIndex(column)); }
  bool Empty(std::string_view column) const { return Text(column).empty(); }
  // The cell's text as a finding quotes it: a value from the node cannot break the report's one finding per
  // line, nor drive a terminal that shows it.
  std::string Shown(std::string_view column) const { return TerminalText(Text(column)); }
  // The cell as a whole number (see WholeNumber); throws as Text does, or EConvertError.
  int64_t Whole(std::string_view column) const {
    return WholeNumber(FTable, FRow, FTable.FieldIndex(column));
  }

 private:
  const TMemData& FTable;
  int FRow;
};

// Runs the row walk of one table; a failure keeps the lines so far, adds the table's error line without a
// line end and goes to the log.
template <class TWalk>
void Contained(const std::string& table, TMappingReport& report, TWalk walk) {
  try {
    walk();
  } catch (...) {
    Append(report, TUserText(QEL_TRANSLATABLE("qel::editor", "[ERROR] Table \"%1\" - unknow ERROR!"), table));
    report.HasError = true;
    WriteErrorLog(std::current_exception(), kModule, kAction);
  }
}

}  // namespace

void CheckInfo(const TNodeTables& tables, TMappingReport& report) {
  const TMemDataWithXML& info = TableOf(tables, "INFO");
  bool role = false;
  bool packetSize = false;
  std::vector<TUserText> lines;
  for (int row = 0; row < info.RecordCount(); ++row) {
    const TRowReader r(info, row);
    const std::string name = r.Text("PARAMETR");
    if (name == "SELF") {
      const std::string value = r.Text("DESCRIPTION");
      if (value == "MASTER" || value == "SLAVE") {
        lines.push_back(TUserText(QEL_TRANSLATABLE("qel::editor", "[GOOD] Self type - %1"), value));
        role = true;
      }
    } else if (name == "TRANSACT_COUNT") {
      int32_t count = 0;
      if (ParseWhole(r.Text("DESCRIPTION"), count)) {
        lines.push_back(TUserText(QEL_TRANSLATABLE("qel::editor", "[GOOD] Transact count - %1"), count));
        packetSize = true;
      }
    }
  }
  for (const TUserText& line : lines) AddLine(report, line);
  if (!role)
    AddError(report, TUserText(QEL_TRANSLATABLE("qel::editor", "[ERROR] Table \"INFO\" - Self type ERROR!")));
  if (!packetSize)
    AddError(report,
             TUserText(QEL_TRANSLATABLE("qel::editor", "[ERROR] Table \"INFO\" - transact count ERROR!")));
}

void CheckVersion(const TNodeTables& tables, TMappingReport& report) {
  Contained("VERSIONS", report, [&] {
    const TMemDataWithXML& versions = TableOf(tables, "VERSIONS");
    bool found = false;
    auto add = [&](const TUserText& line) {
      AddError(report, line);
      found = true;
    };
    for (int row = 0; row < versions.RecordCount(); ++row) {
      const TRowReader r(versions, row);
      const int64_t level = r.Whole("BASE");
      if ((level == 3 || level == 4) && r.Empty("BASE_GUID"))
        add(TUserText(
            QEL_TRANSLATABLE("qel::editor",
                             "[ERR] Table \"VERSIONS\" - second version ERROR (BASE GUID = nil) ! GUID - %1"),
            r.Shown("GUID")));
      if ((level == 1 || level == 2) && !r.Empty("BASE_GUID"))
        add(TUserText(
            QEL_TRANSLATABLE("qel::editor", "[ERRO Table \"VERSIONS\" - base version ERROR! GUID - %1"),
            r.Shown("GUID")));
      if (r.Empty("GUID_MASTER_CONNECT"))
        add(TUserText(
            QEL_TRANSLATABLE("qel::editor", "[ERR] Table \"VERSIONS\" - master connect ERROR! GUID - %1"),
            r.Shown("GUID")));
      if (r.Empty("GUID_DB_CONNECT"))
        add(TUserText(
            QEL_TRANSLATABLE("qel::editor", "[ERR] Table \"VERSIONS\" - DB connect ERROR! GUID - %1"),
            r.Shown("GUID")));
    }
    if (!found)
      AddLine(report, TUserText(QEL_TRANSLATABLE("qel::editor", "[GOOD] Table \"VERSIONS\" - true")));
  });
}

void CheckMasterConnections(const TNodeTables& tables, TMappingReport& report) {
  Contained("MASTER_CONNECTIONS", report, [&] {
    const TMemDataWithXML& masters = TableOf(tables, "MASTER_CONNECTIONS");
    bool found = false;
    auto add = [&](const TUserText& line) {
      AddError(report, line);
      found = true;
    };
    for (int row = 0; row < masters.RecordCount(); ++row) {
      const TRowReader r(masters, row);
      if (r.Empty("HOST"))
        add(TUserText(
            QEL_TRANSLATABLE("qel::editor", "[ERROR] Table \"MASTER_CONNECTIONS\" - Host ERROR! GUID - %1"),
            r.Shown("GUID")));
      if (r.Empty("PORT"))
        add(TUserText(
            QEL_TRANSLATABLE("qel::editor", "[ERROR] Table \"MASTER_CONNECTIONS\" - port ERROR! GUID - %1"),
            r.Shown("GUID")));
      if (r.Text("PROTOCOL") != "TCP\\IP")
        add(TUserText(QEL_TRANSLATABLE("qel::editor",
                                       "[ERROR] Table \"MASTER_CONNECTIONS\" - Protocol ERROR! GUID - %1"),
                      r.Shown("GUID")));
      if (r.Empty("GUID"))
        add(TUserText(
            QEL_TRANSLATABLE("qel::editor", "[ERROR] Table \"MASTER_CONNECTIONS\" - GUID ERROR! ")));
    }
    if (!found)
      AddLine(report,
              TUserText(QEL_TRANSLATABLE("qel::editor", "[GOOD] Table \"MASTER_CONNECTIONS\" - true")));
  });
}

void CheckDBConnections(const TNodeTables& tables, TMappingReport& report) {
  Contained("DB_CONNECTIONS", report, [&] {
    const TMemDataWithXML& connections = TableOf(tables, "DB_CONNECTIONS");
    bool found = false;
    for (int row = 0; row < connections.RecordCount(); ++row) {
      const TRowReader r(connections, row);
      if (r.Empty("GUID")) {
        AddError(report, TUserText(QEL_TRANSLATABLE("qel::editor",
                                                    "[ERROR] Table \"DB_CONNECTIONS\" - GUID ERROR! ")));
        found = true;
      }
      if (r.Empty("CON_STR")) {
        AddError(report,
                 TUserText(QEL_TRANSLATABLE(
                               "qel::editor",
                               "[ERROR] Table \"DB_CONNECTIONS\" - Connection string ERROR! GUID - %1"),
                           r.Shown("GUID")));
        found = true;
      }
      if (r.Text("ACTIVE") != "1") {
        // A closed connection is worth a look but keeps nothing from replicating.
        AddLine(report, TUserText(QEL_TRANSLATABLE(
                                      "qel::editor",
                                      "[WARNING] Table \"DB_CONNECTIONS\" - Connection is closed! GUID - %1"),
                                  r.Shown("GUID")));
        found = true;
      }
    }
    if (!found)
      AddLine(report, TUserText(QEL_TRANSLATABLE("qel::editor", "[GOOD] Table \"DB_CONNECTIONS\" - true")));
  });
}

TMappingReport CheckMapping(const TNodeTables& tables) {
  TMappingReport report;
  if (!tables.CheckTables()) {
    AddError(report, TUserText(QEL_TRANSLATABLE("qel::editor", "[ERROR] Count QEL tables - ERROR")));
    return report;
  }
  AddLine(report, TUserText(QEL_TRANSLATABLE("qel::editor", "[GOOD] Count QEL tables - true")));
  CheckInfo(tables, report);
  CheckVersion(tables, report);
  CheckMasterConnections(tables, report);
  CheckDBConnections(tables, report);
  return report;
}

std::string ShownReportText(const TMappingReport& report) {
  std::string out;
  for (const TUserText& piece : report.Pieces) out += piece.Shown();
  return out;
}

std::vector<TReportLine> ReportLines(const std::string& text) {
  static constexpr std::string_view kRunOn = "unknow ERROR!";
  std::vector<TReportLine> lines;
  auto add = [&lines](std::string_view line) {
    if (line.empty()) return;
    TReportLine out;
    out.Text = std::string(line);
    if (line.starts_with("[ERROR]") || line.starts_with("[ERR]"))
      out.Level = TCheckLevel::Error;
    else if (line.starts_with("[WARNING]"))
      out.Level = TCheckLevel::Warning;
    lines.push_back(std::move(out));
  };
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    for (std::size_t runOn = line.find(kRunOn); runOn != std::string_view::npos; runOn = line.find(kRunOn)) {
      add(line.substr(0, runOn + kRunOn.size()));
      line.remove_prefix(runOn + kRunOn.size());
    }
    add(line);
  }
  return lines;
}

}  // namespace qel
