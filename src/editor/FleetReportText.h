// How a fleet check's report reads as text: a node row's status word and first problem, the summary line in
// the window's and in qel8ctl's wording, and the CSV file the window saves. Functions of the report only: any
// thread.
#pragma once

#include <string>
#include <vector>

#include "editor/FleetCheck.h"
#include "text/UserText.h"

namespace qel {

// What a node's row says about it: "good", "warning", "error" once checked, else "not checked yet" (waiting
// for its turn), "checking…" (in flight) or "not checked" (the run ended without it).
enum class TFleetRowState { Waiting, Checking, Done, NotChecked };

// The status word of a row, as the grid and the CSV file show it.
std::string FleetRowStatus(const TFleetNode& node, TFleetRowState state);

// The line a node's row shows as its first problem: why it was not reached, else its first error line,
// else its first warning line; "" for a good node.
std::string FleetFirstProblem(const TFleetNode& node);

// Where a summary is shown. Both give the same counts ("a good, b warnings, c errors; d findings across
// nodes", then "; s Common Servers not listed" when some were not; singular for one); only the head differs.
enum class TFleetSummaryWording {
  // The window's status line: "N nodes: …", or "Cancelled: n of N nodes checked; …".
  swWindow,
  // qel8ctl's last line: "n nodes checked: …", or "n of N nodes checked (interrupted): …".
  swCommandLine,
};

// The summary of a run in the given wording; a cancelled run counts its checked nodes only.
std::string FleetSummary(const TFleetReport& report, TFleetSummaryWording wording);

// The report as CSV (RFC 4180: CR LF line ends, a field holding a comma, quote or line break in quotes with
// its quotes doubled), UTF-8 without byte-order mark: a header and a line per node in list order, an empty
// line, then a header and a line per finding across nodes, and one per server that could not be listed. A
// field beginning with =, +, -, @, TAB or CR gets a leading ' so that no spreadsheet runs it as a formula,
// and the credentials of a URL show as "user:***@".
std::string FleetReportCsv(const TFleetReport& report);

// The texts above as the window shows them, in its language; their English() is what the functions above
// return.
TUserText FleetRowStatusText(const TFleetNode& node, TFleetRowState state);
TUserText FleetFirstProblemText(const TFleetNode& node);
TUserText FleetSummaryText(const TFleetReport& report, TFleetSummaryWording wording);

// A node's error and warning lines (Findings) for the window: its ShownFindings, or the lines as they stand
// when a node built elsewhere has none.
std::vector<TUserText> FleetNodeFindings(const TFleetNode& node);

}  // namespace qel
