#include "editor/MappingCheck.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>

#include "logging/Log.h"
#include "packets/Errors.h"

namespace qel {
namespace {

constexpr const char* kEnd = "\r\n";
constexpr const char* kModule = "Viewer Structure";
// Every table's contained failure is logged under this one action name, the one administrators know from
// the version check.
constexpr const char* kAction = "CheckVersion";

void AddLine(TMappingReport& report, const std::string& line) {
  report.Text += line + kEnd;
}

void AddError(TMappingReport& report, const std::string& line) {
  report.Text += line + kEnd;
  report.HasError = true;
}

// The table of a check; a missing or closed one is a failure of reading it, like a missing column.
const TMemDataWithXML& TableOf(const TNodeTables& tables, const std::string& name) {
  const TMemDataWithXML* table = tables.FindTable(name);
  if (table == nullptr) throw EDatabaseError("Table \"" + name + "\" not found");
  if (!table->Active()) throw EDatabaseError(name + ": Cannot perform this operation on a closed dataset");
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
      throw EConvertError("'" + table.CellText(row, col) + "' is not a valid integer value");
    return std::llround(*d);
  }
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  const std::string text = table.CellText(row, col);
  if (text.empty()) return 0;
  int64_t number = 0;
  if (!ParseWhole(text, number)) throw EConvertError("'" + text + "' is not a valid integer value");
  return number;
}

// Runs the row walk of one table; a failure keeps the lines so far, adds the table's error line without a
// line end and goes to the log.
template <class TWalk>
void Contained(const std::string& table, TMappingReport& report, TWalk walk) {
  try {
    walk();
  } catch (...) {
    report.Text += "[ERROR] Table \"" + table + "\" - unknow ERROR!";
    report.HasError = true;
    WriteErrorLog(std::current_exception(), kModule, kAction);
  }
}

}  // namespace

void CheckInfo(const TNodeTables& tables, TMappingReport& report) {
  const TMemDataWithXML& info = TableOf(tables, "INFO");
  const int parametr = info.FieldIndex("PARAMETR");
  const int description = info.FieldIndex("DESCRIPTION");
  bool role = false;
  bool packetSize = false;
  std::string lines;
  for (int row = 0; row < info.RecordCount(); ++row) {
    const std::string name = info.CellText(row, parametr);
    const std::string value = info.CellText(row, description);
    int32_t count = 0;
    if (name == "SELF" && (value == "MASTER" || value == "SLAVE")) {
      lines += "[GOOD] Self type - " + value + kEnd;
      role = true;
    } else if (name == "TRANSACT_COUNT" && ParseWhole(value, count)) {
      lines += "[GOOD] Transact count - " + std::to_string(count) + kEnd;
      packetSize = true;
    }
  }
  report.Text += lines;
  if (!role) AddError(report, "[ERROR] Table \"INFO\" - Self type ERROR!");
  if (!packetSize) AddError(report, "[ERROR] Table \"INFO\" - transact count ERROR!");
}

void CheckVersion(const TNodeTables& tables, TMappingReport& report) {
  Contained("VERSIONS", report, [&] {
    const TMemDataWithXML& versions = TableOf(tables, "VERSIONS");
    const int guid = versions.FieldIndex("GUID");
    const int base = versions.FieldIndex("BASE");
    const int baseGuid = versions.FieldIndex("BASE_GUID");
    const int master = versions.FieldIndex("GUID_MASTER_CONNECT");
    const int db = versions.FieldIndex("GUID_DB_CONNECT");
    bool found = false;
    for (int row = 0; row < versions.RecordCount(); ++row) {
      const std::string id = versions.CellText(row, guid);
      const int64_t level = WholeNumber(versions, row, base);
      const bool noBase = versions.CellText(row, baseGuid).empty();
      if ((level == 3 || level == 4) && noBase) {
        AddError(report, "[ERR] Table \"VERSIONS\" - second version ERROR (BASE GUID = nil) ! GUID - " + id);
        found = true;
      }
      if ((level == 1 || level == 2) && !noBase) {
        AddError(report, "[ERRO Table \"VERSIONS\" - base version ERROR! GUID - " + id);
        found = true;
      }
      if (versions.CellText(row, master).empty()) {
        AddError(report, "[ERR] Table \"VERSIONS\" - master connect ERROR! GUID - " + id);
        found = true;
      }
      if (versions.CellText(row, db).empty()) {
        AddError(report, "[ERR] Table \"VERSIONS\" - DB connect ERROR! GUID - " + id);
        found = true;
      }
    }
    if (!found) AddLine(report, "[GOOD] Table \"VERSIONS\" - true");
  });
}

void CheckMasterConnections(const TNodeTables& tables, TMappingReport& report) {
  Contained("MASTER_CONNECTIONS", report, [&] {
    const TMemDataWithXML& masters = TableOf(tables, "MASTER_CONNECTIONS");
    const int guid = masters.FieldIndex("GUID");
    const int host = masters.FieldIndex("HOST");
    const int port = masters.FieldIndex("PORT");
    const int protocol = masters.FieldIndex("PROTOCOL");
    bool found = false;
    for (int row = 0; row < masters.RecordCount(); ++row) {
      const std::string id = masters.CellText(row, guid);
      if (masters.CellText(row, host).empty()) {
        AddError(report, "[ERROR] Table \"MASTER_CONNECTIONS\" - Host ERROR! GUID - " + id);
        found = true;
      }
      if (masters.CellText(row, port).empty()) {
        AddError(report, "[ERROR] Table \"MASTER_CONNECTIONS\" - port ERROR! GUID - " + id);
        found = true;
      }
      if (masters.CellText(row, protocol) != "TCP\\IP") {
        AddError(report, "[ERROR] Table \"MASTER_CONNECTIONS\" - Protocol ERROR! GUID - " + id);
        found = true;
      }
      if (id.empty()) {
        AddError(report, "[ERROR] Table \"MASTER_CONNECTIONS\" - GUID ERROR! ");
        found = true;
      }
    }
    if (!found) AddLine(report, "[GOOD] Table \"MASTER_CONNECTIONS\" - true");
  });
}

void CheckDBConnections(const TNodeTables& tables, TMappingReport& report) {
  Contained("DB_CONNECTIONS", report, [&] {
    const TMemDataWithXML& connections = TableOf(tables, "DB_CONNECTIONS");
    const int guid = connections.FieldIndex("GUID");
    const int conStr = connections.FieldIndex("CON_STR");
    const int active = connections.FieldIndex("ACTIVE");
    bool found = false;
    for (int row = 0; row < connections.RecordCount(); ++row) {
      const std::string id = connections.CellText(row, guid);
      if (id.empty()) {
        AddError(report, "[ERROR] Table \"DB_CONNECTIONS\" - GUID ERROR! ");
        found = true;
      }
      if (connections.CellText(row, conStr).empty()) {
        AddError(report, "[ERROR] Table \"DB_CONNECTIONS\" - Connection string ERROR! GUID - " + id);
        found = true;
      }
      if (connections.CellText(row, active) != "1") {
        // A closed connection is worth a look but keeps nothing from replicating.
        AddLine(report, "[WARNING] Table \"DB_CONNECTIONS\" - Connection is closed! GUID - " + id);
        found = true;
      }
    }
    if (!found) AddLine(report, "[GOOD] Table \"DB_CONNECTIONS\" - true");
  });
}

TMappingReport CheckMapping(const TNodeTables& tables) {
  TMappingReport report;
  if (!tables.CheckTables()) {
    AddError(report, "[ERROR] Count QEL tables - ERROR");
    return report;
  }
  AddLine(report, "[GOOD] Count QEL tables - true");
  CheckInfo(tables, report);
  CheckVersion(tables, report);
  CheckMasterConnections(tables, report);
  CheckDBConnections(tables, report);
  return report;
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
