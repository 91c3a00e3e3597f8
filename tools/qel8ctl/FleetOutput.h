// How qel8ctl shows a fleet check: a table of the nodes for people, with each node's error and warning lines
// under its row, the findings across nodes and a summary line; or one JSON document for scripts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "editor/FleetCheck.h"

namespace qel::ctl {

// A row per checked node (name, role, MVERSION, level, and the server when the nodes come from several),
// its findings (or why it did not answer) indented under it, then "Findings across nodes:", then "Not
// listed:" for Common Servers whose node list could not be fetched, then FleetSummary in the command line's
// wording. Nodes a cancel kept from being checked get no row. Every text from a node or a server goes through
// TerminalText: one line per record whatever a name holds; the JSON keeps them exact.
void PrintFleetText(const TFleetReport& report, std::ostream& out);

// {"servers": [URL], "notListed": [{"url", "reason"}], "nodes": [{"server", "name", "guid", "role",
// "mversion", "level", "checked", "answered", "failure", "errors", "warnings", "findings": [text]}],
// "findings": [{"level", "kind", "table", "nodes": [name], "text"}], "checked", "total", "cancelled",
// "clean"}. role, mversion, failure and table are null when there is none; level is null for a node not
// checked. servers are the URLs the check was given. Here and in the text, the credentials of a Common
// Server URL show as "user:***@", as in the log.
void PrintFleetJson(const TFleetReport& report, const std::vector<std::string>& servers, std::ostream& out);

}  // namespace qel::ctl
