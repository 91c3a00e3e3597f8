// Text from a server or a file made safe to print one record per line: control characters (C0, DEL and the
// C1 range of UTF-8) shown as escapes, the way git quotes an unusual path, so that a node name cannot retitle
// a terminal, move its cursor or forge a line of tab-separated output. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// Whether text needs TerminalText's quoting: it holds a control character or begins with a double quote.
bool NeedsTerminalQuoting(std::string_view text);

// text as it is when NeedsTerminalQuoting is false (every ordinary name, path or value keeps its form, a
// backslash included); otherwise in double quotes with C escapes: \a \b \t \n \v \f \r, \\ and \" for
// themselves and a three-digit octal escape (\033) for each byte of any other control character. A quoted
// result always begins with a double quote and an unquoted one never does, so the two never read alike.
// Bytes that are not UTF-8 are kept: they cannot drive a UTF-8 terminal. Never fails.
std::string TerminalText(std::string_view text);

}  // namespace qel
