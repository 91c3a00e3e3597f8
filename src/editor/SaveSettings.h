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
  std::string Error;  // why the table cannot go out (INFO without PARAMETR): every send of it fails with this
};

// Every page's table in page order.
std::vector<TTablePacket> PrepareSave(const TNodeTables& tables);
// In page order, the four mapping tables (GROUPS, LIST_GROUPS, LIST_MAPPING, MAPPING) as they
// are and INFO as a scratch copy holding only its MVERSION rows; other pages are left out. An INFO whose
// rows cannot be told apart (no PARAMETR) gets no packet but its Error, so every target reports it failed.
std::vector<TTablePacket> PrepareExport(const TNodeTables& tables);
// Replaces DSTO's columns and rows by DSFrom's, then deletes every row whose PARAMETR is not "MVERSION".
// Throws EDatabaseError "<name>: Field 'PARAMETR' not found" when DSFrom has rows but no PARAMETR; DSTO
// is then closed.
void CopyINFOData(const TMemData& DSFrom, TMemDataWithXML& DSTO);

// The request that carries a table to the node nodeGUID: CreateClientRequest("sQEL_" + name,
// caUpdateOrInsert, nodeGUID) with DATAIN / DATASET name=structure=name / the data packet, UTF-8, encoded
// once with the request's compression. An empty packet goes with an empty DATAIN, without a DATASET. table is
// one that PrepareSave or PrepareExport made. Throws only what making any request throws (no randomness for
// its id, no memory).
std::unique_ptr<TClientRequest> BuildTableRequest(TQEL8Client& client, const TTablePacket& table,
                                                  const std::string& nodeGUID);

// What happened to one table sent to one node: confirmed (Ok), failed (Sent, neither Ok nor Unconfirmed, the
// reason in Message), sent without confirmation (Unconfirmed), or not sent.
struct TTableOutcome {
  std::string Table;
  std::string Node;
  bool Sent = false;  // the request went out (false: cancelled before)
  bool Ok = false;    // the node answered with a status of code 0
  int32_t Code = 0;
  std::string Message;       // the node's message, or why it failed or was not confirmed
  bool Unconfirmed = false;  // the node answered, but with no status: it may well have taken the table
  // Confirmed or sent without confirmation: the table reached the node as far as anyone can tell.
  bool Delivered() const { return Ok || Unconfirmed; }
};

struct TSaveReport {
  std::vector<TTableOutcome> Outcomes;
  bool Cancelled = false;
  int OkCount() const;           // confirmed
  int UnconfirmedCount() const;  // sent without confirmation
  int FailedCount() const;       // sent, and neither confirmed nor unconfirmed
  int NotSentCount() const;
  // "15 tables saved on SLAVE_Kazan", "13 tables saved on SLAVE_Kazan, 2 sent without confirmation: INFO on
  // SLAVE_Kazan (...); ..., 1 failed: MAPPING on SLAVE_Kazan (...)" ...
  std::string Summary(const std::string& verb) const;
  // The same words for the window, which shows them in its language; its English() is Summary's.
  TUserText SummaryText(const std::string& verb) const;
};

// Sends one table to node: builds the request, GetCSAnswer, writes "Operation "Commit". Object name " + name
// + ", Server name " + node's FSName at level 3, then examines the answer. A failed exchange (transport
// error, SOAP fault, no answer object) or a status of code other than 0 is a failure, logged as
// "[ERROR] ..." naming table and node; an answer that holds no status (an empty packet, one that cannot be
// decoded or has no code) confirms nothing: the table counts as sent without confirmation, logged as
// "[WARNING] ...". Never throws.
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
// than MVERSION are passed over; empty values are not assigned. Throws ESQLiteError / EDatabaseError, the
// latter also for a VERSIONS without BASE or an INFO without PARAMETR that has rows to tell apart.
void CopyTableToFile(T_SQLite_DB& db, const TMemData& table, TSettingsLock* lock);

struct TPureMappingResult {
  bool Ok = false;
  std::string Error;  // why the file was not written (the old file is untouched)
  int Pages = 0;      // pages met
};

// Writes the pure mapping settings file at path: the thirteen tables, rows as CopyTableToFile gives them,
// progress(count, name + " -> save to file ") per page. The file is built beside path, checked
// (PRAGMA integrity_check) and moved over path only when complete; any failure (a table CopyTableToFile
// refuses among them, named in Error) leaves path as it was and is logged. No page at all writes "[ERROR] " +
// path + " is empty! " at level 0 (the file is still written).
TPureMappingResult SavePureMapping(const std::string& path, const TNodeTables& tables,
                                   const TProgressFn& progress = {});

}  // namespace qel
