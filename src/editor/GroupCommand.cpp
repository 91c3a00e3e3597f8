#include "editor/GroupCommand.h"

#include <algorithm>

#include "logging/Log.h"
#include "protocol/QEL8Client.h"

namespace qel {

void SendNodeCommand(TQEL8Client& client, const std::string& url, const std::string& structure,
                     const TQEL_ServiceData& node, const std::atomic<bool>* cancel) {
  LogCSAnswer(client.SendRequest(url, structure, caRead, node.FSGUID, cancel), node.FSName);
}

TNodeList GroupTargets(const std::vector<std::string>& tickedNames, const TNodeList& listed) {
  TNodeList targets;
  for (const auto& name : tickedNames) {
    for (const auto& entry : listed) {
      if (entry.first == name && entry.second) targets.push_back(entry);
    }
  }
  return targets;
}

std::size_t RunGroupCommand(TQEL8Client& client, const std::string& url, const std::string& structure,
                            const TNodeList& targets, const std::atomic<bool>* cancel,
                            const std::function<void(const std::string&)>& progress) {
  std::size_t addressed = 0;
  for (const auto& [name, node] : targets) {
    if (cancel != nullptr && cancel->load()) break;
    if (progress) progress(name);
    ++addressed;
    try {
      SendNodeCommand(client, url, structure, *node, cancel);
    } catch (const std::exception& e) {
      WriteErrorLog(e, "GroupForm", "\"Get CS Answer\"");
    }
  }
  return addressed;
}

TNodeList SelectTickedNodes(TNodeList fresh, const std::vector<std::string>& tickedNames) {
  SortNodeList(fresh);
  TNodeList selected;
  for (auto& entry : fresh) {
    for (const auto& name : tickedNames) {
      if (name == entry.first) selected.push_back(entry);
    }
  }
  return selected;
}

}  // namespace qel
