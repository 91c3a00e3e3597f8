// qel8ctl node load: every settings table of a node into a folder of data packets (one <TABLE>.xml per
// table), and/or as JSON for scripts, through the same core as the node window's load.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ClientSetup.h"
#include "CommandRegistry.h"
#include "JsonOutput.h"
#include "TableDir.h"
#include "codec/Base64.h"
#include "editor/LoadSettings.h"
#include "editor/NodeTables.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"
#include "text/TerminalText.h"

namespace qel::ctl {
namespace {

namespace fs = std::filesystem;

const std::string kName = "node load";
const std::string kPrefix = "qel8ctl node load: ";

// What became of one table.
struct TTableResult {
  // Status starts as tsFailed, so every path in TakeTable that does not set it reports a failure.
  enum TStatus { tsLoaded, tsNoData, tsFailed } Status = tsFailed;
  bool Local = false;  // failed here (its file could not be written), not at the node
  std::string Reason;
  // Set only for a failed table, and only when a folder was given.
  bool KeptOld = false;  // a failed table's old file is still there
};

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Column names and types, and every row as cell texts: null stays null, blob bytes go as Base64 so a script
// gets them back exactly.
nlohmann::ordered_json TableJson(const TMemData& table) {
  nlohmann::ordered_json columns = nlohmann::ordered_json::array();
  // Fields start at index 1: field 0 is left out of both columns and rows, so columns[i] lines up
  // with item i of each row.
  for (int c = 1; c < table.FieldCount(); ++c)
    columns.push_back({{"name", table.Field(c).Name}, {"type", FieldTypeName(table.Field(c).DataType)}});
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int r = 0; r < table.RecordCount(); ++r) {
    nlohmann::ordered_json row = nlohmann::ordered_json::array();
    for (int c = 1; c < table.FieldCount(); ++c) {
      const TValue& value = table.Cell(r, c);
      const TFieldType type = table.Field(c).DataType;
      // Variant index 0 is written as JSON null; blob and graphic cells are Base64 of their byte
      // string, and every other cell is its text.
      if (value.index() == 0) {
        row.push_back(nullptr);
      } else if (type == TFieldType::ftBlob || type == TFieldType::ftGraphic) {
        row.push_back(Base64Encode(std::get<std::string>(value)));
      } else {
        row.push_back(table.CellText(r, c));
      }
    }
    rows.push_back(std::move(row));
  }
  return {{"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

// Decides the table's fate and, with a folder, writes its file.
TTableResult TakeTable(const std::string& name, const TLoadReport& report,
                       const std::optional<std::string>& dir) {
  TTableResult result;
  const auto loaded = std::find_if(report.Tables.begin(), report.Tables.end(),
                                   [&](const TLoadedTable& t) { return t.Name == name; });
  // The cases are tried in order: absent from the answer (with its reason, or "no usable answer"),
  // damaged, required but without a data packet, and otherwise usable.
  if (loaded == report.Tables.end()) {
    const auto reason = report.Reasons.find(name);
    result.Reason = reason != report.Reasons.end() ? reason->second : "no usable answer";
  } else if (Listed(report.Damaged, name)) {
    result.Reason = "the answer could not be read";
  } else if (!loaded->Table->Active() && IsRequiredTable(name)) {
    // Every node holds the required tables: no data packet means a refusal or a fault. An empty file would
    // throw the old one away, and the next save would send the table without its rows.
    result.Reason = "the answer holds no data packet for " + name;
  } else {
    // Only an optional table reaches here inactive, since an inactive required one failed above.
    result.Status = loaded->Table->Active() ? TTableResult::tsLoaded : TTableResult::tsNoData;
    // Without a folder nothing is written and KeptOld is never computed.
    if (!dir) return result;
    try {
      // An optional table the node does not hold gives an empty file: a save sends it back without data,
      // as the window does with such a page.
      TMemDataWithXML& table = *loaded->Table;
      // The whole file is replaced; an inactive optional table gives an empty file.
      WriteFileWhole(fs::path(*dir) / TableFileName(name),
                     table.Active() ? WriteDataPacket(table, true, false, false) : std::string());
      return result;
    } catch (const std::exception& e) {
      result.Status = TTableResult::tsFailed;
      result.Local = true;
      result.Reason = e.what();
    }
  }
  // For a failure at the node or here, KeptOld reports whether a file of that name exists in the
  // folder; a failed existence check counts as false.
  std::error_code ec;
  result.KeptOld = dir && fs::exists(fs::path(*dir) / TableFileName(name), ec);
  return result;
}

void PrintLine(const std::string& name, const TTableResult& result, const TMemData* table, TCommandIO& io) {
  io.out << name << "\t";
  if (result.Status == TTableResult::tsLoaded) {
    // table is non-null here, since a loaded status needs the table in the report.
    const int rows = table->RecordCount();
    io.out << rows << (rows == 1 ? " row\n" : " rows\n");
  } else if (result.Status == TTableResult::tsNoData) {
    io.out << "no data packet in the answer (empty " << TableFileName(name) << ")\n";
  } else {
    // The reason goes through TerminalText before it reaches the terminal.
    io.out << "failed: " << TerminalText(result.Reason);
    if (result.KeptOld) io.out << " (the old " << TableFileName(name) << " is kept)";
    io.out << "\n";
  }
}

nlohmann::ordered_json TableEntry(const std::string& name, const TTableResult& result, const TMemData* table,
                                  const std::optional<std::string>& dir) {
  // Indexed by TStatus, so this order must follow the enum's order.
  static const char* const kStatus[] = {"loaded", "no-data", "failed"};
  nlohmann::ordered_json entry;
  entry["name"] = name;
  entry["status"] = kStatus[result.Status];
  // file is null when no folder was given.
  entry["file"] = dir ? nlohmann::ordered_json((fs::path(*dir) / TableFileName(name)).string()) : nullptr;
  if (result.Status == TTableResult::tsLoaded) {
    nlohmann::ordered_json content = TableJson(*table);
    entry["columns"] = std::move(content["columns"]);
    entry["rows"] = std::move(content["rows"]);
  } else if (result.Status == TTableResult::tsFailed) {
    entry["reason"] = result.Reason;
    entry["keptOld"] = result.KeptOld;
  }
  return entry;
}

int RunLoad(const std::vector<std::string>& given, TCommandIO& io) {
  std::vector<std::string> args = given;
  const bool json = TakeFlag(args, "--json");
  const auto words = PositionalArgs(args);
  const auto dir = FindOption(args, "--dir");
  // The positional words are checked against the two expected ones, URL and node GUID.
  if (const auto problem = CheckWords(words, {"a Common Server URL", "a node GUID"}))
    return UsageError(io, kName, *problem);
  if (dir && dir->empty()) return UsageError(io, kName, "--dir needs a folder name");
  // At least one output is needed: a folder, JSON, or both.
  if (!dir && !json)
    return UsageError(io, kName, "expected --dir DIR (the folder for the table files) or --json");
  if (dir) {
    std::error_code ec;
    // The creation error is ignored; only whether the path is a folder afterwards decides, so an
    // existing folder passes.
    fs::create_directories(*dir, ec);
    if (!fs::is_directory(*dir, ec)) {
      io.err << kPrefix << "cannot create the folder " << *dir << "\n";
      return ExitLocal;
    }
  }
  TQEL8Client client;
  if (!PrepareClient(args, client, io)) return ExitLocal;
  TNodeLink link;
  link.Client = &client;
  link.URL = words[0];
  link.Node.FSGUID = words[1];
  link.Node.FSName = words[1];
  // One load fetches every table; each is then judged and written on its own.
  const TLoadReport report = LoadFromNode(link, client.ParallelReads());

  int failed = 0;
  bool local = false;
  nlohmann::ordered_json tables = nlohmann::ordered_json::array();
  // The loop follows FullLoadTables, not the answer, so a table the node did not return still gets
  // a line or an entry.
  for (const std::string& name : FullLoadTables()) {
    const TTableResult result = TakeTable(name, report, dir);
    const auto loaded = std::find_if(report.Tables.begin(), report.Tables.end(),
                                     [&](const TLoadedTable& t) { return t.Name == name; });
    const TMemData* table = loaded != report.Tables.end() ? loaded->Table.get() : nullptr;
    if (result.Status == TTableResult::tsFailed) {
      ++failed;
      // A local failure decides the exit: one table failed at the node and one that could not be
      // written give ExitLocal.
      local = local || result.Local;
    }
    if (json) {
      tables.push_back(TableEntry(name, result, table, dir));
    } else {
      PrintLine(name, result, table, io);
    }
  }
  // The JSON document is printed only after every table, so stdout holds one document and the
  // failure summary goes to err.
  if (json) {
    nlohmann::ordered_json doc;
    doc["url"] = words[0];
    doc["guid"] = words[1];
    doc["dir"] = dir ? nlohmann::ordered_json(*dir) : nullptr;
    doc["failed"] = failed;
    doc["tables"] = std::move(tables);
    PrintJson(doc, io.out);
  }
  if (failed == 0) return ExitOK;
  io.err << kPrefix << failed << " of " << FullLoadTables().size() << " tables failed" << LogHint() << "\n";
  return local ? ExitLocal : ExitFailed;
}

}  // namespace

QEL8CTL_COMMAND({
    .Name = "node load",
    .Summary = "every settings table of a node into a folder of table files, or as JSON",
    .Usage = "node load URL NODE-GUID --dir DIR [--json] [--ini FILE]\n"
             "node load URL NODE-GUID --json [--ini FILE]",
    .Description =
        "Reads every settings table of the node and writes each as DIR/<TABLE>.xml (its data packet), one "
        "line per table: its row count, \"no data packet\" for an optional table the node does not hold (an "
        "empty file, which a save sends back without data), or why it failed. A failed table's old file is "
        "kept, so a folder is never left with half a node.\n\n"
        "With --json the report is one JSON document instead, holding each table's columns and rows (see the "
        "README); without --dir nothing is written.",
    .Options = {{"--dir", "DIR", "the folder for the table files (created when missing)"},
                {"--json", "", "the tables with their columns and rows as one JSON document on stdout"},
                IniOption},
    .ExitStatus = "0\tevery table loaded\n"
                  "1\ta table failed at the node (no answer, a refusal, an unreadable answer)\n"
                  "2\tusage or local error: the folder or a table file could not be written",
    .Examples =
        "qel8ctl node load http://cs.example:8080/soap/VYLCommonWS NODE-GUID --dir kazan\n"
        "qel8ctl node load http://cs.example:8080/soap/VYLCommonWS NODE-GUID --json | jq '.tables[0]'",
    .Run = RunLoad,
});

}  // namespace qel::ctl
