// Loading a node's fifteen tables, from the node through its Common Server or from a settings file, into
// new in-memory tables in structure order. Runs on a worker; the finished tables are handed to the UI
// thread whole.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/NodeExchange.h"
#include "packets/MemDataWithXML.h"

namespace qel {

// The fifteen tables of a full load in structure order (INFO ... MASTER_CONNECTIONS).
const std::vector<std::string>& FullLoadTables();

struct TLoadedTable {
  std::string Name;
  std::unique_ptr<TMemDataWithXML> Table;
};

struct TLoadReport {
  std::vector<TLoadedTable> Tables;  // the pages to add, in structure order
  std::vector<std::string> Failed;   // no page: the request failed, the answer was empty or undecodable, or
                                     // the file has no such table
  std::vector<std::string> Damaged;  // a page with an empty table (no rows; its columns when they were read
                                     // in full): the answer or packet could not be read
  std::vector<std::string> Skipped;  // not asked for: the action was cancelled first
  // Why each table of Failed or Damaged got no data: the error's text, or what the answer held instead.
  std::map<std::string, std::string> Reasons;
  bool Cancelled = false;
  // Why nothing was read at all (a snapshot of another node); every table is then in Failed.
  std::string Refused;
  // Copies of Tables as read, made by a load from the node on its worker, for the session's Loaded (a
  // large table's copy would otherwise hold the window up); empty for other loads.
  std::vector<TLoadedTable> Originals;
  // "15 tables loaded", "13 tables loaded, 2 failed (see the log)", "... cancelled" for the status bar;
  // "Nothing loaded: " and the reason for a refused load.
  std::string Summary() const;
};

// Fills table from text, as the page of tableName loads it: fromFile, text is a data packet; otherwise an
// answer packet, whose first DATAOUT's first DATASET named exactly tableName gives the data packet. Text
// without a root element, or an answer without that DATASET or its DATAPACKET, leaves the table empty. An
// error is logged (module "Viewer Structure", action "[ERROR] laoding CS answer " + text + ")") and gives
// false with the error's text in *error when given; the table keeps what was read.
bool LoadCSAnswer(TMemDataWithXML& table, const std::string& text, bool fromFile,
                  const std::string& tableName, std::string* error = nullptr);

// Reads every table of link.Node, up to parallelReads requests in flight (1: one after another; requests
// start in structure order), and reads the answers into tables in structure order, calling progress(0,
// "please wait") first and progress(n, "please wait") after each table with n counting down to 0. Failures
// are logged in structure order. Stops asking once link.Cancel is set; what arrived is kept. The node's reads
// share one deadline (link's own, else the client's NodeDeadlineMs from now): past it no read is sent and
// those in flight are given up, each such table failed with the deadline as its reason. Never throws.
TLoadReport LoadFromNode(const TNodeLink& link, int parallelReads, const TProgressFn& progress = {});

// Reads every table from the settings file at path through DefaultConnection (opened here, freed before
// returning), as a file load does. A file that cannot be opened gives no tables (logged). Never throws.
// DefaultConnection is used by one thread only: the caller runs no other file load meanwhile.
TLoadReport LoadFromFile(const std::string& path, const TProgressFn& progress = {},
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace qel
