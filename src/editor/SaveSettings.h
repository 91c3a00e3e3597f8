// The ways tables leave a node window: "Save settings on server" (every table to the window's node), the
// mapping export (INFO's mapping version and the four mapping tables to chosen nodes) and the pure mapping
// settings file. Everything here only reads the window's tables (no cursor move, no notification), so it runs
// on a worker while the UI thread keeps the tables unchanged; the window posts pending edits first.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/NodeExchange.h"
#include "editor/NodeTables.h"
#include "protocol/ServiceData.h"
#include "store/SQLiteDB.h"

namespace qel {

// One table as it travels: its name, its whole data packet (every row, no change log) and the count the
// progress panel shows after it (the number of pages minus the page's index). The packet is its DATAPACKET
// element as it stands in the table's request (protocol/DataSetPacket.h TRequestDataSet), so the request
// takes it as it is; it still reads as a data packet (TablesOfPackets). Empty for a table without data.
struct TTablePacket {
  std::string Name;
  std::string Packet;
  int Count = 0;
};

// Every page's table in page order.
std::vector<TTablePacket> PrepareSave(const TNodeTables& tables);
// In page order, the four mapping tables (GROUPS, LIST_GROUPS, LIST_MAPPING, MAPPING) as they
// are and INFO as a scratch copy holding only its MVERSION rows; other pages are left out.
std::vector<TTablePacket> PrepareExport(const TNodeTables& tables);
// Replaces DSTO's columns and rows by DSFrom's, then deletes every row whose PARAMETR is not "MVERSION".
void CopyINFOData(const TMemData& DSFrom, TMemDataWithXML& DSTO);

// The request that carries a table to the node nodeGUID: CreateClientRequest("sQEL_" + name,
// caUpdateOrInsert, nodeGUID) with DATAIN / DATASET name=structure=name / the data packet, UTF-8, encoded
// once with the request's compression. An empty packet goes with an empty DATAIN, without a DATASET. table is
// one that PrepareSave or PrepareExport made. Throws only what making any request throws (no randomness for
// its id, no memory).
std::unique_ptr<TClientRequest> BuildTableRequest(TQEL8Client& client, const TTablePacket& table,
                                                  const std::string& nodeGUID);

// What happened to one table sent to one node.
struct TTableOutcome {
  std::string Table;
  std::string Node;
  bool Sent = false;  // the request went out (false: cancelled before)
  bool Ok = false;    // the node answered with a status of code 0
  int32_t Code = 0;
  std::string Message;  // the node's message, or why it failed
};

struct TSaveReport {
  std::vector<TTableOutcome> Outcomes;
  bool Cancelled = false;
  int OkCount() const;
  int FailedCount() const;  // sent and not Ok
  int NotSentCount() const;
  // "15 tables saved on SLAVE_Kazan", "13 tables saved, 2 failed: MAPPING on SLAVE_Kazan (...), ..." ...
  std::string Summary(const std::string& verb) const;
};

// Sends one table to node: builds the request, GetCSAnswer, writes "Operation "Commit". Object name " + name
// +
// ", Server name " + node's FSName at level 3, then examines the answer: a failed exchange, an unreadable
// answer or a status code other than 0 is a failure, logged as "[ERROR] ..." naming table and node. Never
// throws.
TTableOutcome SendTable(const TNodeLink& link, const TQEL_ServiceData& node, const TTablePacket& table);

// Sends every packet to link.Node in order, progress(count, name + " commit ") after each; stops between
// tables once cancelled (the rest are reported not sent). Never throws.
TSaveReport SaveOnServer(const TNodeLink& link, const std::vector<TTablePacket>& tables,
                         const TProgressFn& progress = {});

// For each target in order, sends every packet as SaveOnServer does; nodeDone(node name) after each node
// (the window hides its panel there). Nothing for no target. Never throws.
TSaveReport ExportMapping(const TNodeLink& link, const TNodeList& targets,
                          const std::vector<TTablePacket>& tables, const TProgressFn& progress = {},
                          const std::function<void(const std::string&)>& nodeDone = {});

// Inserts the rows of table into the file's table of the same name, under lock: pages other than the ten
// file tables are skipped; VERSIONS rows whose BASE text does not begin with "1" or "2" and INFO rows other
// than MVERSION are passed over; empty values are not assigned. Throws ESQLiteError / EDatabaseError.
void CopyTableToFile(T_SQLite_DB& db, const TMemData& table, TSettingsLock* lock);

struct TPureMappingResult {
  bool Ok = false;
  std::string Error;  // why the file was not written (the old file is untouched)
  int Pages = 0;      // pages met
};

// Writes the pure mapping settings file at path: the thirteen tables, rows as CopyTableToFile gives them,
// progress(count, name + " -> save to file ") per page. The file is built beside path, checked
// (PRAGMA integrity_check) and moved over path only when complete; any failure leaves path as it was and is
// logged. No page at all writes "[ERROR] " + path + " is empty! " at level 0 (the file is still written).
TPureMappingResult SavePureMapping(const std::string& path, const TNodeTables& tables,
                                   const TProgressFn& progress = {});

}  // namespace qel
