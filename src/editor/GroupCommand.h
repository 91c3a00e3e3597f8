// Start and stop requests to nodes, one node or a group of nodes of one Common Server, with what became of
// each node's request. Runs on a worker thread, except the pure text functions (any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/ServiceData.h"
#include "protocol/Structures.h"
#include "text/UserText.h"

namespace qel {

class TQEL8Client;

// Sends one request (the structure name of sQEL_START or sQEL_STOP) about node to the Common Server at url
// and writes the node's answer to the log; returns the answer's code and message. Throws whatever the
// exchange or the answer raises.
std::pair<int32_t, std::string> SendNodeCommand(TQEL8Client& client, const std::string& url,
                                                const std::string& structure, const TQEL_ServiceData& node,
                                                const std::atomic<bool>* cancel = nullptr);

// The nodes a group action addresses: for each ticked row name in row order, every listed node of that name.
TNodeList GroupTargets(const std::vector<std::string>& tickedNames, const TNodeList& listed);

enum class TGroupOutcomeKind {
  gkWaiting,    // its turn has not come yet
  gkSending,    // the request is under way
  gkAnswered,   // the node answered: Code and Message
  gkFailed,     // the exchange or the answer failed: Message says why
  gkAbandoned,  // cancelled while its answer was awaited; the node may have received the request
  gkNotSent,    // cancelled before its turn
  gkNotListed,  // ticked, but not listed under the Common Server, so never addressed
};

// What became of one node's request.
struct TGroupOutcome {
  std::string Node;
  TGroupOutcomeKind Kind = TGroupOutcomeKind::gkWaiting;
  int32_t Code = 0;     // gkAnswered: the answer's code
  std::string Message;  // gkAnswered: the answer's message; gkFailed: FailureReason of the error
};

// Called on the worker whenever a node's outcome changes; index is the node's place in the targets.
using TGroupOutcomeFn = std::function<void(std::size_t index, const TGroupOutcome& outcome)>;

// Sends command (sQEL_START or sQEL_STOP) to each target in order. A failing node gets the error record of
// module "GroupForm" and a line naming it, and the others go on. No further node is addressed once stop or
// abandon is set; abandon also gives up the exchange under way (the transport watches it). When something
// was left out by a cancel, one warning line names those nodes. Returns one outcome per target, none of them
// waiting or sending. Never throws.
std::vector<TGroupOutcome> RunGroupCommand(TQEL8Client& client, const std::string& url,
                                           TQEL_STRUTURES command, const TNodeList& targets,
                                           const std::atomic<bool>* stop, const std::atomic<bool>* abandon,
                                           const TGroupOutcomeFn& changed = {});

// A short reason for a failed exchange: "connection refused", "receive time-out after 5000 ms",
// "HTTP status 500", "SOAP fault: ...", "undecodable answer: ...", or the error's own text.
std::string FailureReason(const std::exception_ptr& error);

// "Starting SLAVE_Kazan (3 of 4)" for index 2 of 4; "Stopping ..." for sQEL_STOP.
std::string GroupProgressText(TQEL_STRUTURES command, const std::string& node, std::size_t index,
                              std::size_t count);
// One line of the outcome list: "MASTER_Moscow: started", "SLAVE_Kazan: failed — connection refused",
// "SLAVE_Samara: not sent (cancelled)".
std::string GroupOutcomeText(TQEL_STRUTURES command, const TGroupOutcome& outcome);
// "2 started, 1 failed, 1 not sent": the counts that are not zero, in that order.
std::string GroupSummary(TQEL_STRUTURES command, const std::vector<TGroupOutcome>& outcomes);

// The three texts above for the window, which shows them in its language; their English() is what the
// functions above return.
TUserText ShownGroupProgress(TQEL_STRUTURES command, const std::string& node, std::size_t index,
                             std::size_t count);
TUserText ShownGroupOutcome(TQEL_STRUTURES command, const TGroupOutcome& outcome);
TUserText ShownGroupSummary(TQEL_STRUTURES command, const std::vector<TGroupOutcome>& outcomes);

// Export targets: the nodes of a freshly loaded list (sorted masters first) whose name is ticked.
TNodeList SelectTickedNodes(TNodeList fresh, const std::vector<std::string>& tickedNames);

}  // namespace qel
