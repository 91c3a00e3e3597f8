/*
 * Sends a node start or stop as one caRead request named after the command's structure and returns
 * the node's decoded status; with no answer it writes a warning and returns an unanswered result.
 */
#include "editor/NodeCommand.h"

#include "codec/PacketCodec.h"
#include "logging/Log.h"
#include "protocol/ServiceData.h"

namespace qel {

TNodeCommandResult SendStartStop(const TNodeLink& link, TQEL_STRUTURES command,
                                 const std::string& serverName) {
  TNodeCommandResult result;
  const auto answer = GetCSAnswer(link, std::string(StructureNameOf(command)), nullptr, caRead);
  if (!answer) {
    WriteLog(0, "[WRN] CS server not available");
    return result;
  }
  const auto [code, message] =
      LogCSAnswer(DecodePacket(answer->XMLDataPacket, answer->Compression), serverName);
  result.Answered = true;
  result.Code = code;
  result.Message = message;
  return result;
}

}  // namespace qel
