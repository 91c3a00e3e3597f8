// The data part of request and answer packets: DATASET elements under DATAIN (requests) or DATAOUT (answers),
// each naming a table and holding its data packet. Finding one in an answer, appending one to a request, and
// listing them all. Any thread.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Element names of the data part.
inline constexpr const char* DataInElement = "DATAIN";
inline constexpr const char* DataOutElement = "DATAOUT";
inline constexpr const char* DataSetElement = "DATASET";
inline constexpr const char* DataPacketElement = "DATAPACKET";

// Under root's first DATAOUT, the first DATASET whose name attribute equals name exactly (letter case
// counts); an empty node when there is no DATAOUT, no DATASET or none of that name. Never fails.
pugi::xml_node FindAnswerDataSet(const pugi::xml_node& root, std::string_view name);

// The data packet of the answer's DATASET named name: the XML declaration followed by its first DATAPACKET
// element in packet layout. nullopt when there is no such DATASET or it holds no DATAPACKET. Never fails.
std::optional<std::string> AnswerDataPacket(const pugi::xml_node& root, std::string_view name);

// Appends under root's first DATAIN (created as the last child when missing) a DATASET with the attributes
// name and structure both set to name, holding a copy of dataPacket (a DATAPACKET element). Returns the new
// DATASET. Never fails.
pugi::xml_node AppendRequestDataSet(pugi::xml_node root, const std::string& name,
                                    const pugi::xml_node& dataPacket);

// Parses packetText (a data packet) and appends it as AppendRequestDataSet does. Returns false, and appends
// nothing, when the text is empty or has no DATAPACKET root. Throws EXmlError for text that is not XML.
bool AppendRequestDataSet(pugi::xml_node root, const std::string& name, std::string_view packetText);

// One DATASET of a packet.
struct TDataSetEntry {
  std::string Name;    // its name attribute
  std::string Packet;  // its data packet in packet layout; empty when it holds none
  bool HasPacket = false;
};

// Every DATASET under root's DATAOUT, then under its DATAIN, in document order. Never fails.
std::vector<TDataSetEntry> ListDataSets(const pugi::xml_node& root);

// The answer packet a read of table would give: PACKET / DATAOUT / DATASET name=table / the data packet.
// Throws EXmlError when dataPacket is not XML.
std::string MakeAnswerPacket(const std::string& table, std::string_view dataPacket);

}  // namespace qel
