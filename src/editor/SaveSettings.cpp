/*
 * Turns a node's tables into one packet per table and sends each as its own request. PrepareSave
 * takes every page, while PrepareExport takes only the mapping tables plus an INFO cut down to its
 * mapping-version rows. SendTable turns each request and its answer into a TTableOutcome, and
 * SaveOnServer and ExportMapping gather these into a TSaveReport whose counts and SummaryText
 * describe the result. A packet that could not be built carries its Error, so the send records a
 * failure for it instead of stopping the batch. SavePureMapping instead writes the file tables
 * into a new SQLite settings file and checks that file's integrity before committing it.
 */
#include "editor/SaveSettings.h"

#include <algorithm>
#include <array>
#include <set>

#include "codec/PacketCodec.h"
#include "codec/XmlText.h"
#include "logging/Log.h"
#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "protocol/DataSetPacket.h"
#include "protocol/Structures.h"
#include "store/Schema.h"
#include "store/SettingsFile.h"
#include "text/Translatable.h"

namespace qel {
namespace {

constexpr const char* kModule = "Viewer Structure";

// The mapping tables an export sends as they are; INFO goes as its mapping-version copy.
constexpr std::array<TQEL_STRUTURES, 4> kExportStructures = {sQEL_GROUPS, sQEL_LIST_GROUPS, sQEL_LIST_MAPPING,
                                                             sQEL_MAPPING};

// The tables a pure mapping file receives rows for.
constexpr std::array<std::string_view, 10> kFileTables = {
    "INFO",      "GROUPS", "LIST_GROUPS", "LIST_MAPPING",   "MAPPING",
    "QEL_TYPES", "SLAVES", "VERSIONS",    "DB_CONNECTIONS", "MASTER_CONNECTIONS"};

bool IsFileTable(std::string_view name) {
  return std::find(kFileTables.begin(), kFileTables.end(), name) != kFileTables.end();
}

// A closed table (a page whose answer held no data packet) gives no text: its request goes without a DATASET.
// The packet is written once, laid out for its place in the request, and both the request and a preview take
// it from there.
std::string PacketOf(const TMemData& table) {
  // The rows element is laid out at the request's depth, so the same text can be put into the
  // request unchanged.
  return table.Active() ? WriteTableRowsElement(table, true, RequestDataPacketDepth) : std::string();
}

std::string Structure(const std::string& table) {
  return std::string(StructurePrefix) + table;
}

// A status packet: XML whose root element carries a code attribute.
bool IsStatusPacket(const std::string& text) {
  pugi::xml_document doc;
  try {
    ParseXmlPacket(text, doc, false);
  } catch (const std::exception&) {
    return false;
  }
  // Text that does not parse, or a root element without a code attribute, counts as no status.
  return !doc.document_element().attribute("code").empty();
}

}  // namespace

std::vector<TTablePacket> PrepareSave(const TNodeTables& tables) {
  std::vector<TTablePacket> out;
  out.reserve(static_cast<std::size_t>(tables.Count()));
  for (int i = 0; i < tables.Count(); ++i) {
    const TMemDataWithXML& table = tables.Table(i);
    // Count is the number of pages still to go, counting this one: with 13 pages the first packet
    // gets 13 and the last gets 1. Senders pass it to progress.
    out.push_back({table.Name, PacketOf(table), tables.Count() - i, {}});
  }
  return out;
}

void CopyINFOData(const TMemData& DSFrom, TMemDataWithXML& DSTO) {
  if (!DSFrom.Active()) {
    // An inactive source leaves the copy closed, so PacketOf gives empty text and the INFO request
    // goes without a DATASET.
    DSTO.Close();
    return;
  }
  // Without PARAMETR no row can be told to be a mapping version: sending none would empty every target's.
  if (DSFrom.RecordCount() > 0 && DSFrom.FindField("PARAMETR") < 0) {
    DSTO.Close();
    throw EDatabaseError((DSFrom.Name.empty() ? std::string("INFO") : DSFrom.Name) +
                         ": Field 'PARAMETR' not found");
  }
  // After the copy, every row except mapping-version rows is deleted. Walking from the last row
  // down keeps the rows still to visit at their indexes: deleting row 3 of rows 0 to 4 leaves rows
  // 0 to 2 where they were.
  DSTO.CopyFrom(DSFrom);
  const int param = DSTO.FindField("PARAMETR");
  const TControlsGuard guard(DSTO);
  for (int row = DSTO.RecordCount() - 1; row >= 0; --row) {
    if (param >= 0 && DSTO.CellText(row, param) == InfoParamMVersion) continue;
    DSTO.MoveTo(row);
    DSTO.Delete();
  }
}

std::vector<TTablePacket> PrepareExport(const TNodeTables& tables) {
  std::vector<TTablePacket> out;
  for (int i = 0; i < tables.Count(); ++i) {
    const TMemDataWithXML& table = tables.Table(i);
    const std::string structure = Structure(table.Name);
    const int count = tables.Count() - i;
    // INFO is recognised by its structure name, and its packet always goes under the name "INFO".
    if (structure == StructureNameOf(sQEL_INFO)) {
      TMemDataWithXML copy;
      try {
        CopyINFOData(table, copy);
      } catch (const std::exception& e) {
        // A failed copy becomes a packet with an Error and no text. SendTable turns it into a
        // failed outcome on each target, and the other tables still go.
        out.push_back({"INFO", {}, count, e.what()});
        continue;
      }
      copy.Name = "INFO";
      out.push_back({"INFO", PacketOf(copy), count, {}});
      continue;
    }
    // A page that matches none of the four structures, or INFO above, is left out of the export.
    for (const TQEL_STRUTURES s : kExportStructures) {
      if (structure == StructureNameOf(s)) out.push_back({table.Name, PacketOf(table), count, {}});
    }
  }
  return out;
}

std::unique_ptr<TClientRequest> BuildTableRequest(TQEL8Client& client, const TTablePacket& table,
                                                  const std::string& nodeGUID) {
  // The request asks the node to update or insert the rows of the packet, addressed by the node's
  // GUID.
  return client.CreateClientRequest(Structure(table.Name), caUpdateOrInsert, nodeGUID,
                                    TRequestDataSet{table.Name, table.Packet});
}

int TSaveReport::OkCount() const {
  return static_cast<int>(
      std::count_if(Outcomes.begin(), Outcomes.end(), [](const auto& o) { return o.Ok; }));
}

int TSaveReport::UnconfirmedCount() const {
  return static_cast<int>(
      std::count_if(Outcomes.begin(), Outcomes.end(), [](const auto& o) { return o.Unconfirmed; }));
}

int TSaveReport::FailedCount() const {
  // Failed means the request went out but was not delivered. Tables never sent are counted apart
  // by NotSentCount, so each outcome lands in at most one of these lists.
  return static_cast<int>(std::count_if(Outcomes.begin(), Outcomes.end(),
                                        [](const auto& o) { return o.Sent && !o.Delivered(); }));
}

int TSaveReport::NotSentCount() const {
  return static_cast<int>(
      std::count_if(Outcomes.begin(), Outcomes.end(), [](const auto& o) { return !o.Sent; }));
}

std::string TSaveReport::Summary(const std::string& verb) const {
  return SummaryText(verb).English();
}

TUserText TSaveReport::SummaryText(const std::string& verb) const {
  std::set<std::string> nodes;
  // Distinct node names choose the wording: one node is named, several are counted, and none
  // leaves the place out.
  for (const auto& o : Outcomes) nodes.insert(o.Node);
  TUserText where;
  if (nodes.size() == 1) where = TUserText(QEL_TRANSLATABLE("qel::editor", " on %1"), *nodes.begin());
  if (nodes.size() > 1) where = TUserText(QEL_TRANSLATABLE("qel::editor", " on %1 nodes"), nodes.size());
  const TUserText done = verb == "saved"      ? TUserText(QEL_TRANSLATABLE("qel::editor", "saved"))
                         : verb == "exported" ? TUserText(QEL_TRANSLATABLE("qel::editor", "exported"))
                                              : TUserText::Plain(verb);
  const int ok = OkCount();
  TUserText text = ok == 1 ? TUserText(QEL_TRANSLATABLE("qel::editor", "1 table %1%2"), done, where)
                           : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 tables %2%3"), ok, done, where);
  // With no outcomes at all, the text is replaced by "Nothing ...".
  if (Outcomes.empty()) text = TUserText(QEL_TRANSLATABLE("qel::editor", "Nothing %1"), done);
  // The tables of one outcome, five at most, each with its node and why.
  const auto list = [&](int count, const TUserText& what, auto belongs) {
    if (count == 0) return;
    text = TUserText("%1, %2 %3:", text, count, what);
    int listed = 0;
    for (const auto& o : Outcomes) {
      if (!belongs(o)) continue;
      // Only five tables are listed per group. With 8 failures the text says 8, lists five, then
      // ends with " ...".
      if (++listed > 5) {
        text = TUserText("%1 ...", text);
        break;
      }
      // The first entry follows a space and later ones a "; ".
      text = TUserText(QEL_TRANSLATABLE("qel::editor", "%1%2%3 on %4 (%5)"), text, listed > 1 ? "; " : " ",
                       o.Table, o.Node, o.Message);
    }
  };
  list(UnconfirmedCount(), TUserText(QEL_TRANSLATABLE("qel::editor", "sent without confirmation")),
       [](const TTableOutcome& o) { return o.Unconfirmed; });
  list(FailedCount(), TUserText(QEL_TRANSLATABLE("qel::editor", "failed")),
       [](const TTableOutcome& o) { return o.Sent && !o.Delivered(); });
  if (const int notSent = NotSentCount(); notSent > 0)
    text = TUserText(QEL_TRANSLATABLE("qel::editor", "%1, %2 not sent (cancelled)"), text, notSent);
  return text;
}

TTableOutcome SendTable(const TNodeLink& link, const TQEL_ServiceData& node, const TTablePacket& table) {
  TTableOutcome outcome;
  outcome.Table = table.Name;
  outcome.Node = node.FSName;
  std::unique_ptr<TClientRequest> request;
  try {
    // The packet's own error and a missing client are thrown into the same catch, so each is
    // logged once and becomes the outcome's Message.
    if (!table.Error.empty()) throw std::runtime_error(table.Error);
    if (link.Client == nullptr) throw std::logic_error("No Common Server client");
    request = BuildTableRequest(*link.Client, table, node.FSGUID);
  } catch (...) {
    WriteErrorLog(std::current_exception(), kModule, "SendTable");
    outcome.Message = ErrorText(std::current_exception());
  }
  std::unique_ptr<TServerAnswer> answer;
  // Only a built request is sent. Without an answer, Ok and Unconfirmed both stay false, which
  // takes the error branch below.
  if (request) {
    outcome.Sent = true;
    answer = GetCSAnswer(link, table.Name, request.get(), caUpdateOrInsert, &outcome.Message);
  }
  WriteLog(3, "Operation \"Commit\". Object name " + table.Name + ", Server name " + node.FSName);
  if (answer) {
    // The node's status decides: code 0 confirms, any other code refuses. An answer without a status
    // neither confirms nor refuses: the exchange went through, so the node has the table as far as anyone
    // can tell.
    try {
      const std::string text = DecodePacket(answer->XMLDataPacket, answer->Compression);
      // The outcome is confirmed or refused only by a status. A readable answer without a status,
      // or an answer that cannot be decoded, leaves the table unconfirmed.
      if (IsStatusPacket(text)) {
        const auto [code, message] = ReadCSAnswer(text);
        outcome.Code = code;
        outcome.Message = message;
        outcome.Ok = code == 0;
      } else {
        outcome.Unconfirmed = true;
        outcome.Message = "the answer holds no status";
      }
    } catch (const std::exception& e) {
      outcome.Unconfirmed = true;
      outcome.Message = std::string("unreadable answer: ") + e.what();
    }
  }
  if (outcome.Unconfirmed) {
    WriteLog(2, "[WARNING] Table \"" + table.Name + "\" sent to " + node.FSName +
                    " without confirmation: " + outcome.Message);
  } else if (!outcome.Ok) {
    outcome.Sent = outcome.Sent || !request;  // a request that could not be built counts as failed
    WriteLog(0, "[ERROR] Table \"" + table.Name + "\" not saved on " + node.FSName + " (code " +
                    std::to_string(outcome.Code) + "): " + outcome.Message);
  }
  return outcome;
}

namespace {

// Sends tables to node in order; once cancelled, the rest are recorded as not sent.
void SendAll(const TNodeLink& link, const TQEL_ServiceData& node, const std::vector<TTablePacket>& tables,
             const TProgressFn& progress, TSaveReport& report) {
  for (const auto& table : tables) {
    // Cancellation is checked before each table, so a table already being sent finishes. The rest
    // get a "cancelled" outcome with Sent false, which NotSentCount counts, and they get no
    // progress call.
    if (link.Cancelled()) {
      report.Cancelled = true;
      report.Outcomes.push_back({table.Name, node.FSName, false, false, 0, "cancelled", false});
      continue;
    }
    report.Outcomes.push_back(SendTable(link, node, table));
    // Progress follows each sent table with that packet's remaining count.
    if (progress) progress(table.Count, CommitStepText(table.Name).English());
  }
}

}  // namespace

TSaveReport SaveOnServer(const TNodeLink& link, const std::vector<TTablePacket>& tables,
                         const TProgressFn& progress) {
  TSaveReport report;
  SendAll(link, link.Node, tables, progress, report);
  return report;
}

TSaveReport ExportMapping(const TNodeLink& link, const TNodeList& targets,
                          const std::vector<TTablePacket>& tables, const TProgressFn& progress,
                          const std::function<void(const std::string&)>& nodeDone) {
  TSaveReport report;
  // Each target receives the whole list, so 3 targets and 5 packets give 15 outcomes. A null node
  // is skipped without a nodeDone call. A cancel makes the remaining tables of this target and of
  // every later target count as not sent.
  for (const auto& [name, node] : targets) {
    if (!node) continue;
    SendAll(link, *node, tables, progress, report);
    if (nodeDone) nodeDone(name);
  }
  return report;
}

void CopyTableToFile(T_SQLite_DB& db, const TMemData& table, TSettingsLock* lock) {
  // Tables outside kFileTables get no table in the file.
  if (!IsFileTable(table.Name)) return;
  std::unique_lock<TSettingsLock> guard;
  // When a lock is given, it is held for the whole copy of this table.
  if (lock != nullptr) guard = std::unique_lock<TSettingsLock>(*lock);
  std::unique_ptr<TSQLiteTable> target;
  // The table is created and opened even when the source is inactive or empty, so the file still
  // holds it, empty.
  db.CreateTable(target, table.Name);
  target->Open();
  if (!table.Active()) return;
  if (table.IsEmpty()) return;
  const bool versions = table.Name == "VERSIONS";
  const bool info = table.Name == "INFO";
  // Rows that cannot be told apart fail the table rather than leaving it silently empty in the file.
  const int base = versions ? table.FieldIndex("BASE") : -1;
  const int param = info ? table.FieldIndex("PARAMETR") : -1;
  for (int row = 0; row < table.RecordCount(); ++row) {
    if (versions) {
      const std::string text = table.CellText(row, base);
      // Of VERSIONS, only rows whose BASE starts with '1' or '2' are copied. For example, "10" is
      // kept, while "3" and "" are skipped.
      if (text.empty() || (text[0] != '1' && text[0] != '2')) continue;
    }
    // Of INFO, only mapping-version rows are copied.
    if (info && table.CellText(row, param) != InfoParamMVersion) continue;
    target->AppendFrom(table, row);
  }
}

TPureMappingResult SavePureMapping(const std::string& path, const TNodeTables& tables,
                                   const TProgressFn& progress) {
  TPureMappingResult result;
  result.Pages = tables.Count();
  // The shared settings lock is made to exist before its raw pointer is handed to every database
  // step below.
  EnsureLock(SettingsLock());
  TSettingsLock* lock = SettingsLock().get();
  TNewSettingsFile file(path);
  try {
    {
      T_SQLite_DB db;
      db.DB_SQLite_Path = file.WorkPath();
      if (db.SetConnect(false) != sqlOK)
        ThrowShown(QEL_TRANSLATABLE("qel::editor", "Cannot create a settings file beside %1"), path);
      if (CreateMappingTables(db, lock) != sqlOK)
        ThrowShown(QEL_TRANSLATABLE("qel::editor", "The tables of %1 could not be created"), path);
      db.StartTransact(lock);
      for (int i = 0; i < tables.Count(); ++i) {
        const TMemDataWithXML& table = tables.Table(i);
        CopyTableToFile(db, table, lock);
        if (progress) progress(tables.Count() - i, SaveToFileStepText(table.Name).English());
      }
      // An empty set of tables is logged as an error, but the file is still finished and checked.
      if (tables.Count() == 0) WriteLog(0, "[ERROR] " + path + " is empty! ");
      db.StopTransact(lock);
      db.CreateQuery(db.TempQuery);
      SetQueryText(*db.TempQuery, "PRAGMA integrity_check");
      OpenQuery(db.TempQuery.get(), lock);
      const TValue& verdict = db.TempQuery->FieldValue(0);
      // The verdict is read only when the value holds a string. Any other value compares unequal
      // to "ok" and fails the check.
      const std::string text = verdict.index() == 4 ? std::get<std::string>(verdict) : std::string();
      db.TempQuery->Close();
      if (text != "ok")
        ThrowShown(QEL_TRANSLATABLE("qel::editor", "The new file %1 failed its integrity check: %2"), path,
                   text);
    }
    file.Commit();
    result.Ok = true;
  } catch (...) {
    WriteErrorLog(std::current_exception(), kModule, "Save pure mapping " + path);
    result.Error = ErrorText(std::current_exception());
  }
  return result;
}

}  // namespace qel
