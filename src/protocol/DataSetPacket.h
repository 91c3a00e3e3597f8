// The data part of request and answer packets: DATASET elements under DATAIN (requests) or DATAOUT (answers),
// each naming a table and holding its data packet. Finding one in an answer, writing a request with one, and
// listing them all. Any thread.
#pragma once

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

// The DATAPACKET element of the answer's DATASET named name, to be read where it stands; an empty node when
// there is no such DATASET or it holds no DATAPACKET. Never fails.
pugi::xml_node FindAnswerDataPacket(const pugi::xml_node& root, std::string_view name);

// How deep a request's data packet stands: PACKET / DATAIN / DATASET / DATAPACKET.
inline constexpr int RequestDataPacketDepth = 3;

// One table a request carries: its name, and its DATAPACKET element as it stands at RequestDataPacketDepth in
// packet layout (packets/DataPacket.h WriteTableRowsElement writes it so), or nothing for a table without
// data.
struct TRequestDataSet {
  std::string_view Name;
  std::string_view DataPacket;
};

// The request packet root as WriteXmlPacket writes it, with dataSet in: under root's first DATAIN (created as
// its last child when missing) a new DATASET with the attributes name and structure both set to the name,
// whose content is the data packet as it stands. A table without data (a name, no data packet) adds no
// DATASET, only the DATAIN when missing; a data set without name and packet (a request carrying no table)
// adds nothing. root keeps the DATAIN and the (empty) DATASET. Never fails.
std::string WriteRequestPacket(pugi::xml_node root, const TRequestDataSet& dataSet);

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

// How deep an answer's data packet stands: PACKET / DATAOUT / DATASET / DATAPACKET.
inline constexpr int AnswerDataPacketDepth = 3;

// As MakeAnswerPacket, from the DATAPACKET element laid out at AnswerDataPacketDepth in packet layout
// (packets/DataPacket.h WriteTableRowsElement, WriteDataPacketElement), taken as it stands: the same text
// MakeAnswerPacket gives for the whole packet that element was written from. Never fails.
std::string MakeAnswerPacketOfElement(const std::string& table, std::string_view dataPacketElement);

}  // namespace qel
