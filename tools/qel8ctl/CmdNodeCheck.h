// qel8ctl node check: the mapping check report of a node, a table folder or a settings file, as the node
// window's "Check Mapping" writes it, or as JSON. Single-threaded.
#pragma once

#include <string>
#include <vector>

#include "CommandRegistry.h"

namespace qel::ctl {

// What node check exits with: the report holds no error line (warnings allowed), holds one, the node's
// tables could not be read (no answer, a refusal: a failure out there like a finding), or local tables could
// not be read (a missing or damaged file or folder; a wrong command line gives ExitUsage, also 2).
inline constexpr int ExitCheckClean = ExitOK;
inline constexpr int ExitCheckFindings = ExitFailed;
inline constexpr int ExitCheckNodeUnread = ExitFailed;
inline constexpr int ExitCheckUnreadable = ExitLocal;

// args: the words after "node", beginning with "check". Reads the tables of URL NODE-GUID, of --dir DIR or
// of FILE.VYL, prints the report exactly as it is on out (nothing else goes there), or with --json the
// document {"clean", "errors", "warnings", "lines": [{"level", "text"}]}, and says on err why the tables
// could not be read. Never throws.
int RunNodeCheck(const std::vector<std::string>& args, TCommandIO& io);

}  // namespace qel::ctl
