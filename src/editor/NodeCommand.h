// Start and stop of the node window's node: one caRead request under sQEL_START or sQEL_STOP and the node's
// answer in the log. Runs on a worker.
#pragma once

#include <cstdint>
#include <string>

#include "editor/NodeExchange.h"
#include "protocol/Structures.h"

namespace qel {

struct TNodeCommandResult {
  bool Answered = false;  // false: the request failed (logged) and "[WRN] CS server not available" written
  int32_t Code = 0;
  std::string Message;
};

// Sends command (sQEL_START or sQEL_STOP) about link.Node through GetCSAnswer; an answer is decoded and
// logged with LogCSAnswer under serverName (the Install tab's server name field). Throws EXmlError or
// EConvertError for an answer that is not a status, and ConvertError's kinds for one that cannot be decoded.
TNodeCommandResult SendStartStop(const TNodeLink& link, TQEL_STRUTURES command,
                                 const std::string& serverName);

inline TNodeCommandResult StartNode(const TNodeLink& link, const std::string& serverName) {
  return SendStartStop(link, sQEL_START, serverName);
}
inline TNodeCommandResult StopNode(const TNodeLink& link, const std::string& serverName) {
  return SendStartStop(link, sQEL_STOP, serverName);
}

}  // namespace qel
