// qel8ctl node install: the installation of a node on a folder of table files, as the node window's Install
// tab does it on its tables. Single-threaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CommandRegistry.h"

namespace qel::ctl {

// The usage line of "node install", without the program name.
// A literal, so the "node" command can list it with its other forms.
#define QEL8CTL_NODE_INSTALL_USAGE                                                                           \
  "node install --dir DIR --self-guid GUID [--role MASTER|SLAVE] [--name NAME] [--password-stdin] "          \
  "[--ini FILE] [--packet-size|--master-name|--host|--port|--protocol|--attempts|--time-update|--master-tr|" \
  "--slave-tr|--connection-name|--user|--pool-read|--pool-write|--con-str|--master-guid VALUE]...   "        \
  "(installs the node in DIR as the Install tab does; the password only on stdin)"
extern const std::string_view NodeInstallUsage;

// args: the words after "node", beginning with "install". Fills the fields as entering the Install tab does
// from DIR's tables, applies the options, installs, and rewrites the changed table files. A refused value
// changes no file and gives ExitFailed naming the option; a wrong command line gives ExitUsage.
int RunNodeInstall(const std::vector<std::string>& args, TCommandIO& io);

}  // namespace qel::ctl
