// What every qel8ctl command that talks to a Common Server sets up first: the log and the client with the
// settings of the client INI file. Single-threaded, like the tool.
#pragma once

#include <string>
#include <vector>

#include "CommandRegistry.h"
#include "protocol/QEL8Client.h"
#include "protocol/ServiceData.h"

namespace qel::ctl {

// Opens the tool's log and reads the time-outs, compression, ParallelReads and instance GUID of --ini, or
// of qel8ctl.ini beside the tool, into client. A file that cannot be used is reported on io.err and gives
// false.
bool PrepareClient(const std::vector<std::string>& args, TQEL8Client& client, TCommandIO& io);

// The record of the node guid as the node list of url names it; when the list cannot be fetched or does not
// hold that GUID, a record whose name is the GUID itself, so log lines still say which node was meant.
TQEL_ServiceData NodeRecordOf(TQEL8Client& client, const std::string& url, const std::string& guid);

// NodeRecordOf for several GUIDs with one node-list request, in the order given.
TNodeList NodeRecordsOf(TQEL8Client& client, const std::string& url, const std::vector<std::string>& guids);

}  // namespace qel::ctl
