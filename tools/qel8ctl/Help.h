// What qel8ctl says about itself: the help of the tool and of each command, the short usage after a wrong
// command line, and the version. The help is laid out so that help2man turns it into a man page ("Usage:"
// lines, indented "tag  text" entries, and "Exit status:", "Files:" and "Examples:" sections).
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "CommandRegistry.h"

namespace qel::ctl {

// qel8ctl --help: every command form, the description, every command with its one-line summary, the
// common options, the exit codes, where the INI file and the log are, and examples.
void PrintToolHelp(std::ostream& out);

// COMMAND --help: its forms, description, options (with --help), exit codes and examples.
void PrintCommandHelp(const TCommand& command, std::ostream& out);

// GROUP --help (e.g. "node"): its subcommands with their summaries and forms.
void PrintGroupHelp(std::string_view group, const std::vector<TCommand>& members, std::ostream& out);

// The forms of every command and where the full help is, for an error message.
void PrintShortUsage(std::ostream& out);

// "qel8ctl <version>".
void PrintVersion(std::ostream& out);

// text wrapped to 79 columns, each line after indent blanks; a tag, when given, stands in the first line's
// indent (two blanks before it) or, when longer, on a line of its own.
void PrintWrapped(std::ostream& out, std::string_view text, std::size_t indent, std::string_view tag = {});

}  // namespace qel::ctl
