/*
 * Finds, writes and lists the DATASET elements of request and answer packets with pugixml, and
 * builds answer packets around a table's data packet. The finders search only root's first
 * DATAOUT, while listing walks DATAOUT and then DATAIN. Writing goes through WriteXmlPacket, which
 * is handed the DATASET node together with the data packet text that belongs inside it, so the
 * caller's packet is never parsed here.
 */
#include "protocol/DataSetPacket.h"

#include "codec/XmlText.h"

namespace qel {

pugi::xml_node FindAnswerDataSet(const pugi::xml_node& root, std::string_view name) {
  if (!root) return {};
  // Only the first DATAOUT child is searched, so a DATASET under a second DATAOUT is never found.
  for (const pugi::xml_node& ds : root.child(DataOutElement).children(DataSetElement)) {
    if (name == ds.attribute("name").value()) return ds;
  }
  return {};
}

pugi::xml_node FindAnswerDataPacket(const pugi::xml_node& root, std::string_view name) {
  // pugixml's child() on an empty node gives an empty node, so a missing set and a set without
  // DATAPACKET both come back empty here.
  return FindAnswerDataSet(root, name).child(DataPacketElement);
}

std::string WriteRequestPacket(pugi::xml_node root, const TRequestDataSet& dataSet) {
  // A request that carries a table always has its data part, even when the table gives nothing to put in
  // it; other requests have none.
  if (dataSet.Name.empty() && dataSet.DataPacket.empty()) return WriteXmlPacket(root);
  pugi::xml_node dataIn = root.child(DataInElement);
  // DATAIN is created before the packet check, so a named table without data still leaves root
  // with its data part.
  if (!dataIn) dataIn = root.append_child(DataInElement);
  if (dataSet.DataPacket.empty()) return WriteXmlPacket(root);
  pugi::xml_node ds = dataIn.append_child(DataSetElement);
  // Name is a string_view that need not end in a null, and pugixml takes a C string, so it is
  // copied first.
  const std::string name(dataSet.Name);
  ds.append_attribute("name") = name.c_str();
  ds.append_attribute("structure") = name.c_str();
  return WriteXmlPacket(root, ds, dataSet.DataPacket);
}

std::vector<TDataSetEntry> ListDataSets(const pugi::xml_node& root) {
  std::vector<TDataSetEntry> sets;
  if (!root) return sets;
  // DATAOUT sets come before DATAIN sets in the result, whichever element stands first in the
  // document.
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
  pugi::xml_document doc;
  // Throws EXmlError when dataPacket is not XML, before doc is touched further.
  ParseXmlPacket(dataPacket, doc);
  const pugi::xml_node data = doc.document_element();
  // The answer grows in the packet's own document, so the packet moves into it instead of being copied.
  pugi::xml_node packet = doc.append_child("PACKET");
  pugi::xml_node dataset = packet.append_child(DataOutElement).append_child(DataSetElement);
  dataset.append_attribute("name") = table.c_str();
  // append_move takes the parsed element out of the document's top level and puts it under
  // DATASET, so the answer holds one copy and PACKET alone is written.
  dataset.append_move(data);
  return WriteXmlPacket(packet);
}

std::string MakeAnswerPacketOfElement(const std::string& table, std::string_view dataPacketElement) {
  pugi::xml_document answer;
  pugi::xml_node packet = answer.append_child("PACKET");
  pugi::xml_node dataset = packet.append_child(DataOutElement).append_child(DataSetElement);
  dataset.append_attribute("name") = table.c_str();
  return WriteXmlPacket(packet, dataset, dataPacketElement);
}

}  // namespace qel
