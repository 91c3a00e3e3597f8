// Start and stop requests to nodes, one node or a group of nodes of one Common Server. Runs on a worker
// thread; results go to the log only.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "protocol/ServiceData.h"

namespace qel {

class TQEL8Client;

// Sends one request (the structure name of sQEL_START or sQEL_STOP) about node to the Common Server at url
// and writes the node's answer to the log. Throws whatever the exchange or the answer raises.
void SendNodeCommand(TQEL8Client& client, const std::string& url, const std::string& structure,
                     const TQEL_ServiceData& node, const std::atomic<bool>* cancel = nullptr);

// The nodes a group action addresses: for each ticked row name in row order, every listed node of that name.
TNodeList GroupTargets(const std::vector<std::string>& tickedNames, const TNodeList& listed);

// Sends the request to each target in order; a failing node gets one error record and the others go on.
// Stops between nodes once cancel is set. progress(name) is called before each node. Returns the number of
// nodes addressed.
std::size_t RunGroupCommand(TQEL8Client& client, const std::string& url, const std::string& structure,
                            const TNodeList& targets, const std::atomic<bool>* cancel,
                            const std::function<void(const std::string&)>& progress = {});

// Export targets: the nodes of a freshly loaded list (sorted masters first) whose name is ticked.
TNodeList SelectTickedNodes(TNodeList fresh, const std::vector<std::string>& tickedNames);

}  // namespace qel
