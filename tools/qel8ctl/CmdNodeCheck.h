// qel8ctl node check: the mapping check report of a node, a table folder or a settings file, as the node
// window's "Check Mapping" writes it. Single-threaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CommandRegistry.h"

namespace qel::ctl {

// The usage lines of "node check", without the program name.
// A literal, so the "node" command can list it with its other forms.
#define QEL8CTL_NODE_CHECK_USAGE                                                                             \
  "node check URL NODE-GUID [--ini FILE]                   (the node's mapping check report)\n"              \
  "node check --dir DIR | FILE.VYL                         (the same of a folder or file; exit 1: an error " \
  "line, 2: tables unreadable)"
extern const std::string_view NodeCheckUsage;

// What node check exits with: the report holds no error line, holds one, or could not be made because the
// tables could not be read (the command line was wrong: ExitUsage, also 2).
inline constexpr int ExitCheckClean = 0;
inline constexpr int ExitCheckFindings = 1;
inline constexpr int ExitCheckUnreadable = 2;

// args: the words after "node", beginning with "check". Reads the tables of URL NODE-GUID, of --dir DIR or
// of FILE.VYL, prints the report exactly as it is on out (nothing else goes there) and says on err why the
// tables could not be read. Never throws.
int RunNodeCheck(const std::vector<std::string>& args, TCommandIO& io);

}  // namespace qel::ctl
