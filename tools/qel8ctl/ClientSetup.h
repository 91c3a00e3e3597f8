// What every qel8ctl command that talks to a Common Server sets up first: the log and the client with the
// settings of the client INI file, and where that file is when no --ini names one. Single-threaded, like the
// tool.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandRegistry.h"
#include "protocol/QEL8Client.h"
#include "protocol/ServiceData.h"

namespace qel::ctl {

// The client INI file when no --ini is given. Every command takes it from here, so where it lives is decided
// in one place.
std::string DefaultIniPath();
// How the help names that place: no absolute path, since the help also becomes a man page. A new default
// changes this text and IniOption's with it.
inline constexpr std::string_view DefaultIniText =
    "qel8ctl.ini beside the program, or in $XDG_CONFIG_HOME/qel8manager when the program's folder is not "
    "writable";

// The --ini option as every command's help lists it.
inline constexpr TOption IniOption{"--ini", "FILE",
                                   "the client settings file (default: qel8ctl.ini beside the program, or in "
                                   "$XDG_CONFIG_HOME/qel8manager when the program's folder is not writable)"};

// The value of --ini, else DefaultIniPath().
std::string IniPathOf(const std::vector<std::string>& args);

// Opens the tool's log and reads the Common Server URLs, time-outs, compression, ParallelReads and instance
// GUID of IniPathOf(args) into client. A file that cannot be used is reported on io.err and gives false (a
// local error: the caller exits with ExitLocal).
bool PrepareClient(const std::vector<std::string>& args, TQEL8Client& client, TCommandIO& io);

// The --confirm option of every command that writes to a node.
inline constexpr TOption ConfirmOption{"--confirm", "NODE-NAME",
                                       "a protected Common Server is written only when this names the node "
                                       "(the number of nodes for several)"};

// The protection check of a write to nodes on url, as the node window asks it: true when the server is not
// protected ([CS_PROTECT] of the INI file) or --confirm gives exactly the node's name (the number of nodes
// for several). Otherwise says on io.err, after prefix, what --confirm must give and returns false: nothing
// may be sent. names is asked only for a protected server.
bool ConfirmProtectedWrite(const TQEL8Client& client, const std::string& url,
                           const std::function<std::vector<std::string>()>& names,
                           const std::vector<std::string>& args, const std::string& prefix, TCommandIO& io);

// The record of the node guid as the node list of url names it; when the list cannot be fetched or does not
// hold that GUID, a record whose name is the GUID itself, so log lines still say which node was meant.
TQEL_ServiceData NodeRecordOf(TQEL8Client& client, const std::string& url, const std::string& guid);

// NodeRecordOf for several GUIDs with one node-list request, in the order given.
TNodeList NodeRecordsOf(TQEL8Client& client, const std::string& url, const std::vector<std::string>& guids);

}  // namespace qel::ctl
