/*
 * Puts node lists into display order and reads Common Server status answers. SortNodeList orders
 * indices with CompareNodeNames and then moves the records into place. LogCSAnswer reads an answer
 * with ReadCSAnswer before writing it to the log.
 */
#include "protocol/ServiceData.h"

#include <algorithm>
#include <numeric>
#include <pugixml.hpp>

#include "codec/XmlText.h"
#include "logging/Log.h"
#include "protocol/IniFile.h"
#include "text/Ascii.h"

namespace qel {
namespace {

bool HoldsMaster(const std::string& name) {
  // Case-insensitive over ASCII: "Master1" and "xMASTERx" both hold it.
  return AsciiUpper(name).find("MASTER") != std::string::npos;
}

}  // namespace

int CompareNodeNames(const TNodeList& list, std::size_t i, std::size_t j) {
  const bool a = HoldsMaster(list[i].first);
  const bool b = HoldsMaster(list[j].first);
  if (a && !b) return -1;
  if (a) return 0;
  if (b) return 1;
  return 0;
}

void SortNodeList(TNodeList& list) {
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), 0);
  // The indices are sorted while the list stays untouched, and the records are moved afterwards.
  // Example: node1, Master-A, b, MASTER2 become Master-A, MASTER2, node1, b.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t i, std::size_t j) { return CompareNodeNames(list, i, j) < 0; });
  TNodeList sorted;
  sorted.reserve(list.size());
  for (const std::size_t k : order) sorted.push_back(std::move(list[k]));
  list.swap(sorted);
}

std::pair<int32_t, std::string> ReadCSAnswer(const std::string& answerText) {
  pugi::xml_document doc;
  ParseXmlPacket(answerText, doc, false);
  std::string code = "-1";
  std::string message = "inaccessible value";
  if (const pugi::xml_node root = doc.document_element()) {
    code = root.attribute("code").value();
    message = root.attribute("Message").value();
    if (const pugi::xml_node detail = root.child("DETAIL_MESSAGE")) {
      std::string text;
      for (const auto& part : detail.children()) {
        if (part.type() != pugi::node_pcdata && part.type() != pugi::node_cdata) continue;
        // The text and CDATA parts of DETAIL_MESSAGE are joined with one blank; child elements and
        // comments are skipped.
        if (!text.empty()) text += ' ';
        text += part.value();
      }
      if (!text.empty()) message = text;
    }
  }
  int32_t value = 0;
  // A missing code attribute reaches this check as ""; the "-1" default applies only to a document
  // without a root.
  if (!TIniFile::ParseInteger(code, value))
    throw EConvertError("'" + code + "' is not a valid integer value");
  return {value, message};
}

std::pair<int32_t, std::string> LogCSAnswer(const std::string& answerText, const std::string& who) {
  auto answer = ReadCSAnswer(answerText);
  WriteLog(4, who + " answer: message - " + answer.second, answer.first);
  return answer;
}

}  // namespace qel
