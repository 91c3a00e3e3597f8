// qel8ctl node install: the installation of a node on a folder of table files, as the node window's Install
// tab does it on its tables. Single-threaded.
#pragma once

#include <string>
#include <vector>

#include "CommandRegistry.h"

namespace qel::ctl {

// args: the words after "node", beginning with "install". Fills the fields as entering the Install tab does
// from DIR's tables, applies the options, installs, and rewrites the changed table files. Everything here is
// local, so every failure gives ExitUsage (2): a wrong command line, a value the tables refuse (no file
// changed, the option named), a folder that cannot be read or a file that cannot be written.
int RunNodeInstall(const std::vector<std::string>& args, TCommandIO& io);

}  // namespace qel::ctl
