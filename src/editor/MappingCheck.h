// The mapping check: a node's loaded tables tested for the gaps that keep a node from replicating (missing
// tables, role, payload packet size, version references, master and database connections), written as a
// plain-text report of one finding per line. Reads the tables only: no cursor moves, nothing changes. Call it
// on the thread that owns the tables (the UI thread for a node window's pages).
#pragma once

#include <string>
#include <vector>

#include "editor/NodeTables.h"
#include "text/UserText.h"

namespace qel {

// The report as it grows: its text (findings end with CR LF, except a table's "unknow ERROR!" line, which
// runs into the next finding) and whether any finding is an error rather than a warning or a good line.
struct TMappingReport {
  std::string Text;
  bool HasError = false;
  // The same report in pieces that the window shows translated; their English, joined, is Text.
  std::vector<TUserText> Pieces{};
};

// The report in the interface's language (TUserText::Shown of each piece); Text when no translator is set.
std::string ShownReportText(const TMappingReport& report);

enum class TCheckLevel { Good, Warning, Error };

// One finding of a report, with the kind its tag gives: "[ERROR]" and "[ERR]" error, "[WARNING]" warning,
// anything else good.
struct TReportLine {
  TCheckLevel Level = TCheckLevel::Good;
  std::string Text;
};

// The findings of a report text one by one, without line ends; a table's "unknow ERROR!" line that runs into
// the next finding is split from it.
std::vector<TReportLine> ReportLines(const std::string& text);

// The whole check: CheckTables (thirteen log lines), then "[ERROR] Count QEL tables - ERROR" alone when a
// required table is missing, or "[GOOD] Count QEL tables - true" followed by CheckInfo, CheckVersion,
// CheckMasterConnections and CheckDBConnections. Throws what CheckInfo throws; the other checks keep their
// failures to themselves.
TMappingReport CheckMapping(const TNodeTables& tables);

// INFO's SELF rows naming MASTER or SLAVE and TRANSACT_COUNT rows holding an integer, one good line each,
// and an error line for each of the two that no row gave. Columns are looked up row by row as the tests need
// them. Throws EDatabaseError when INFO is missing or closed, or a row lacks PARAMETR, or a SELF or
// TRANSACT_COUNT row lacks DESCRIPTION (an empty INFO needs no column); the report is then left as it was.
void CheckInfo(const TNodeTables& tables, TMappingReport& report);

// VERSIONS rows: BASE against BASE_GUID, and the two connection references; columns are looked up row by row
// as the tests need them, so an empty table needs none. A table that cannot be read (missing, closed, a
// column a test needs missing, a BASE that is no whole number) keeps the lines so far, including those of
// the row that failed, adds
// "[ERROR] Table "VERSIONS" - unknow ERROR!" without a line end and logs the failure. Never throws.
void CheckVersion(const TNodeTables& tables, TMappingReport& report);

// MASTER_CONNECTIONS rows: HOST, PORT, PROTOCOL exactly "TCP\IP", GUID. A failure is contained as in
// CheckVersion, with "[ERROR] Table "MASTER_CONNECTIONS" - unknow ERROR!". Never throws.
void CheckMasterConnections(const TNodeTables& tables, TMappingReport& report);

// DB_CONNECTIONS rows: GUID, CON_STR, and a warning for a connection whose ACTIVE is not "1". A failure is
// contained as in CheckVersion, with "[ERROR] Table "DB_CONNECTIONS" - unknow ERROR!". Never throws.
void CheckDBConnections(const TNodeTables& tables, TMappingReport& report);

}  // namespace qel
