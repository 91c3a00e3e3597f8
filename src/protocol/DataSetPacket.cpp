#include "protocol/DataSetPacket.h"

#include <cstring>

#include "codec/XmlText.h"

namespace qel {

pugi::xml_node FindAnswerDataSet(const pugi::xml_node& root, std::string_view name) {
  if (!root) return {};
  for (const pugi::xml_node& ds : root.child(DataOutElement).children(DataSetElement)) {
    if (name == ds.attribute("name").value()) return ds;
  }
  return {};
}

std::optional<std::string> AnswerDataPacket(const pugi::xml_node& root, std::string_view name) {
  const pugi::xml_node packet = FindAnswerDataSet(root, name).child(DataPacketElement);
  if (!packet) return std::nullopt;
  return WriteXmlPacket(packet);
}

pugi::xml_node AppendRequestDataSet(pugi::xml_node root, const std::string& name,
                                    const pugi::xml_node& dataPacket) {
  pugi::xml_node dataIn = root.child(DataInElement);
  if (!dataIn) dataIn = root.append_child(DataInElement);
  pugi::xml_node ds = dataIn.append_child(DataSetElement);
  ds.append_attribute("name") = name.c_str();
  ds.append_attribute("structure") = name.c_str();
  ds.append_copy(dataPacket);
  return ds;
}

bool AppendRequestDataSet(pugi::xml_node root, const std::string& name, std::string_view packetText) {
  if (packetText.empty()) return false;
  pugi::xml_document doc;
  ParseXmlPacket(packetText, doc, false);
  const pugi::xml_node packet = doc.document_element();
  if (!packet || std::strcmp(packet.name(), DataPacketElement) != 0) return false;
  AppendRequestDataSet(root, name, packet);
  return true;
}

std::vector<TDataSetEntry> ListDataSets(const pugi::xml_node& root) {
  std::vector<TDataSetEntry> sets;
  if (!root) return sets;
  for (const char* container : {DataOutElement, DataInElement}) {
    for (const pugi::xml_node& ds : root.child(container).children(DataSetElement)) {
      const pugi::xml_node packet = ds.child(DataPacketElement);
      sets.push_back(
          {ds.attribute("name").value(), packet ? WriteXmlPacket(packet) : std::string(), !!packet});
    }
  }
  return sets;
}

std::string MakeAnswerPacket(const std::string& table, std::string_view dataPacket) {
  pugi::xml_document data;
  ParseXmlPacket(dataPacket, data);
  pugi::xml_document answer;
  pugi::xml_node dataset =
      answer.append_child("PACKET").append_child(DataOutElement).append_child(DataSetElement);
  dataset.append_attribute("name") = table.c_str();
  dataset.append_copy(data.document_element());
  return WriteXmlPacket(answer.document_element());
}

}  // namespace qel
