// Node lists of a Common Server and status answers: TQEL_ServiceData records, their display order, and the
// reading of a status answer into the log. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codec/ConvertError.h"

namespace qel {

// One node of a node list. Shared: a node window keeps the record of the browser item it came from.
struct TQEL_ServiceData {
  std::string StructureName;
  std::string FSName;
  std::string FSGUID;
  std::string FSTypeGUID;
  std::string FSTypeName;
  std::string FSURL;
};

using TServiceDataPtr = std::shared_ptr<TQEL_ServiceData>;
// Node names with their records, in list order.
using TNodeList = std::vector<std::pair<std::string, TServiceDataPtr>>;

inline constexpr const char* NodeListStructure = "CS_FEATURE_SERVERS_LIST";
// The type GUID of the product's replication nodes, the only filter the node-list request carries.
inline constexpr const char* QelNodeTypeGUID = "{45F39049-11CF-4448-8498-EEA2375F6BF5}";

// Negative when the name at i sorts before the name at j: names holding "MASTER" (any case) come first;
// names of one group compare equal.
int CompareNodeNames(const TNodeList& list, std::size_t i, std::size_t j);
// Stable sort by CompareNodeNames: inside each group the answer's order is kept.
void SortNodeList(TNodeList& list);

// The code and message of a decoded status answer (DETAIL_MESSAGE, when not empty, replaces Message; a
// document without root gives -1 and "inaccessible value"). Throws EXmlError for text that is not XML and
// EConvertError for a code that is not an integer.
std::pair<int32_t, std::string> ReadCSAnswer(const std::string& answerText);

// Reads a decoded status answer, writes who + " answer: message - " + message at level 4 with the answer's
// code, and returns that code and message. Throws EXmlError for text that is not XML and EConvertError for a
// code that is not an integer.
std::pair<int32_t, std::string> LogCSAnswer(const std::string& answerText, const std::string& who);

}  // namespace qel
