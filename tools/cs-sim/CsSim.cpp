/*
 * Simulates the common server's SOAP endpoint: LoadSimConfig turns an INI file into a TSimConfig
 * of server-wide behaviour, nodes with their tables and per-table behaviours, and TCsSim serves it
 * over HTTP or HTTPS. Start binds, runs the accept loop on FThread and sends each POST to Handle.
 * Handle decodes the envelope, records and logs it as configured, picks a behaviour and answers
 * with an HTTP error, a SOAP fault, a broken packet, the node list, a status, a stored write, a
 * table or an unknown-structure status. FLock guards what setters change while handlers run;
 * generation and encoding happen after it is released.
 */
#include "CsSim.h"

#include "DemoNodes.h"
#include "GreetingServer.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "codec/PacketCodec.h"
#include "codec/XmlText.h"
#include "packets/MemDataWithXML.h"
#include "protocol/DataSetPacket.h"
#include "protocol/ServiceData.h"
#include "protocol/SoapEnvelope.h"
#include "protocol/Structures.h"

namespace qel::sim {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Throws rather than returning empty text, so an unreadable table file stops the whole
  // configuration load.
  if (!in) throw std::runtime_error("cs-sim: cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Starts from b and overrides only the keys present in section, so a section with just
// delay_ms=200 keeps the fault, status code and messages of the behaviour it was given.
TSimBehaviour ReadBehaviour(const CSimpleIniA& ini, const char* section, TSimBehaviour b) {
  b.DelayMs = static_cast<int>(ini.GetLongValue(section, "delay_ms", b.DelayMs));
  b.HttpStatus = static_cast<int>(ini.GetLongValue(section, "http_status", b.HttpStatus));
  b.Fault = ini.GetValue(section, "fault", b.Fault.c_str());
  b.Garbage = ini.GetBoolValue(section, "garbage", b.Garbage);
  b.StatusCode = static_cast<int>(ini.GetLongValue(section, "status_code", b.StatusCode));
  b.StatusMessage = ini.GetValue(section, "status_message", b.StatusMessage.c_str());
  b.DetailMessage = ini.GetValue(section, "detail_message", b.DetailMessage.c_str());
  b.EmptyWriteAnswer = ini.GetBoolValue(section, "empty_write_answer", b.EmptyWriteAnswer);
  return b;
}

// A write request (PACKET/DATAIN/DATASET) turned into the read answer for the same table
// (root/DATAOUT/DATASET). The DATASETs move over whole, attributes included, so a read returns exactly what
// was written.
std::string AnswerFromWrite(const std::string& requestPacket) {
  pugi::xml_document doc;
  ParseXmlPacket(requestPacket, doc);
  // If the request has no DATAIN, pugixml yields an empty node whose child lookup finds nothing,
  // and the answer is an empty DATAOUT.
  const pugi::xml_node dataIn = doc.document_element().child(DataInElement);
  // The answer grows in the request's own document, so the DATASETs move instead of being copied.
  pugi::xml_node root = doc.append_child("PACKET");
  pugi::xml_node dataOut = root.append_child(DataOutElement);
  for (pugi::xml_node ds = dataIn.child(DataSetElement); ds;) {
    // The next sibling is taken before the move, because afterwards ds sits inside DATAOUT and its
    // next sibling would be found there.
    const pugi::xml_node next = ds.next_sibling(DataSetElement);
    dataOut.append_move(ds);
    ds = next;
  }
  return WriteXmlPacket(root);
}

// Must hold the same keys that ReadBehaviour reads; a key missing here would not give a node
// section its own behaviour.
constexpr const char* kBehaviourKeys[] = {"delay_ms",       "http_status",       "fault",
                                          "garbage",        "status_code",       "status_message",
                                          "detail_message", "empty_write_answer"};

bool HasBehaviourKey(const CSimpleIniA& ini, const char* section) {
  for (const char* k : kBehaviourKeys) {
    // A nullptr default tells an absent key from one set to empty text, so a bare "fault=" still
    // counts as the node's own behaviour.
    if (ini.GetValue(section, k, nullptr) != nullptr) return true;
  }
  return false;
}

// One line per DATASET of a request: what a reader of the log wants to know without decoding the packet.
std::string DataSetLines(const std::string& packet, TClientAction action) {
  // A write without data part is worth a line; for reads and commands it is the rule.
  const std::string none = action == caRead ? std::string() : std::string("DATASET none\n");
  // An empty packet logs nothing for a read and "DATASET none" for a write or command.
  if (packet.empty()) return none;
  pugi::xml_document doc;
  try {
    ParseXmlPacket(packet, doc);
  } catch (const std::exception& e) {
    // A packet that cannot be parsed still gives one line, so the request entry and its raw packet
    // are logged anyway.
    return "PACKET unreadable: " + std::string(e.what()) + "\n";
  }
  const pugi::xml_node root = doc.document_element();
  std::string lines;
  for (const TDataSetEntry& set : ListDataSets(root)) {
    // The element is looked up by name only for its structure attribute; if it is not found, the
    // attribute value is empty text and the line shows "structure=".
    const pugi::xml_node element =
        root.child(DataInElement).find_child_by_attribute(DataSetElement, "name", set.Name.c_str());
    lines += "DATASET name=" + set.Name + " structure=" + element.attribute("structure").value();
    if (!set.HasPacket) {
      lines += " no DATAPACKET\n";
      continue;
    }
    TMemDataWithXML table;
    try {
      table.ReadDataPacket(set.Packet);
      lines += " rows=" + std::to_string(table.RecordCount()) + "\n";
    } catch (const std::exception& e) {
      lines += " unreadable: " + std::string(e.what()) + "\n";
    }
  }
  // A parsed packet without any DATASET falls back to the same text as an empty one.
  return lines.empty() ? none : lines;
}

}  // namespace

std::string SimStructureName(const std::string& tableOrStructure) {
  // rfind at position 0 is a starts-with test, so a name that already carries the prefix is kept
  // and any other name gets it added; both spellings of a table map to one key.
  if (tableOrStructure.rfind(StructurePrefix, 0) == 0) return tableOrStructure;
  return std::string(StructurePrefix) + tableOrStructure;
}

TSimConfig LoadSimConfig(const std::string& iniPath) {
  CSimpleIniA ini;
  ini.SetUnicode(true);
  // LoadFile returns a negative error code on failure; a missing file ends the load here.
  if (ini.LoadFile(iniPath.c_str()) < 0) throw std::runtime_error("cs-sim: cannot read " + iniPath);
  TSimConfig config;
  const std::string mode = ini.GetValue("server", "compression", "c_Base64");
  const auto compression = CompressionFromIdentifier(mode);
  if (!compression) throw std::runtime_error("cs-sim: unknown compression " + mode);
  config.Compression = *compression;
  config.MultiRef = ini.GetBoolValue("server", "multiref", true);
  const std::string http = ini.GetValue("server", "http_compression", "gzip");
  const auto httpCompression = HttpCompressionFromName(http);
  if (!httpCompression) throw std::runtime_error("cs-sim: unknown http_compression " + http);
  config.HttpCompression = *httpCompression;
  config.Behaviour = ReadBehaviour(ini, "server", {});
  // A negative port, which is the default, means Start creates no greeting server.
  config.GreetingPort = static_cast<int>(ini.GetLongValue("server", "greeting_port", -1));
  config.GreetingLine = ini.GetValue("server", "greeting", config.GreetingLine.c_str());
  const auto folder = std::filesystem::path(iniPath).parent_path();

  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  // Sorting by load order keeps Nodes in file order, which is also the row order of the generated
  // node list.
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  for (const auto& s : sections) {
    const std::string name = s.pItem;
    if (name.rfind("node:", 0) != 0) continue;
    TSimNode node;
    node.Name = name.substr(5);
    // A node without a guid never matches a request, because Handle ignores an empty FSGUID.
    node.GUID = ini.GetValue(s.pItem, "guid", "");
    node.TypeGUID = ini.GetValue(s.pItem, "type_guid", node.TypeGUID.c_str());
    node.TypeName = ini.GetValue(s.pItem, "type_name", node.TypeName.c_str());
    node.URL = ini.GetValue(s.pItem, "url", "");
    const std::string settings = ini.GetValue(s.pItem, "settings", "");
    if (!settings.empty()) {
      // A relative path is resolved against the INI file's folder, not the working directory.
      node.SettingsFile =
          std::filesystem::path(settings).is_absolute() ? settings : (folder / settings).string();
    }
    const std::string tables = ini.GetValue(s.pItem, "tables", "");
    if (!tables.empty()) {
      const auto dir =
          std::filesystem::path(tables).is_absolute() ? std::filesystem::path(tables) : folder / tables;
      // Each .xml file becomes a table keyed by its file stem, which Handle compares with the
      // decoded structure name as it stands; no prefix is added here. A missing folder makes the
      // iterator throw.
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".xml")
          node.Tables[entry.path().stem().string()] = ReadFile(entry.path().string());
      }
    }
    // Without its own keys, the node keeps an empty Behaviour and so follows the server behaviour
    // at request time, including later SetBehaviour calls.
    if (HasBehaviourKey(ini, s.pItem)) node.Behaviour = ReadBehaviour(ini, s.pItem, config.Behaviour);
    config.Nodes.push_back(std::move(node));
  }
  // [table:NODE:TABLE] after every node is known; a node name may itself hold colons, the table name not.
  for (const auto& s : sections) {
    const std::string name = s.pItem;
    if (name.rfind("table:", 0) != 0) continue;
    // The last colon splits the name: for "table:a:b:T", nodeName is "a:b" and table is "T"; with
    // no colon after the prefix, nodeName is empty.
    const std::size_t colon = name.rfind(':');
    const std::string nodeName = colon > 6 ? name.substr(6, colon - 6) : std::string();
    const std::string table = name.substr(colon + 1);
    auto node = std::find_if(config.Nodes.begin(), config.Nodes.end(),
                             [&](const TSimNode& n) { return n.Name == nodeName; });
    // Both a table section whose node section is missing and one with an empty table name end the
    // load.
    if (node == config.Nodes.end() || table.empty())
      throw std::runtime_error("cs-sim: section [" + name + "] names no [node:NAME] section and table");
    // The inherited behaviour is fixed at load time: the node's own behaviour if it has one,
    // otherwise the server's. The key goes through SimStructureName, so the section may name the
    // table with or without the prefix.
    node->TableBehaviours[SimStructureName(table)] =
        ReadBehaviour(ini, s.pItem, node->Behaviour.value_or(config.Behaviour));
  }
  return config;
}

TCsSim::TCsSim(TSimConfig config) : FConfig(std::move(config)) {}

TCsSim::~TCsSim() {
  Stop();
}

int TCsSim::Start(int port, const std::string& certFile, const std::string& keyFile) {
  // A non-empty certificate file selects HTTPS; keyFile is then used with it.
  FSecure = !certFile.empty();
  if (FSecure) {
    FServer = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  } else {
    FServer = std::make_unique<httplib::Server>();
  }
  // An invalid server, for example one whose certificate or key could not be loaded, is reported
  // here instead of failing at bind.
  if (!FServer->is_valid()) throw std::runtime_error("cs-sim: server cannot be set up (certificate or key?)");
  // At least one worker thread is used, even if Threads is zero or negative.
  const auto threads = static_cast<size_t>(std::max(1, FConfig.Threads));
  FServer->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // The library listens with a backlog of 5, so a burst of clients connecting at once would see refused
  // handshakes and retry a second later; the socket is kept to listen again with a longer queue.
  int listening = -1;
  // The callback captures a local variable by reference, so it is replaced with the default
  // options after binding, before the lambda's target goes out of scope.
  FServer->set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  const bool gzip = FConfig.HttpCompression == THttpCompression::hcGzip;
  FServer->Post(VYLCommonWSPath, [this, gzip](const httplib::Request& req, httplib::Response& res) {
    const TReply reply = Handle(req.get_header_value("SOAPAction"), req.body);
    // The delay comes before the status and body are set, so it also holds back HTTP error and
    // fault replies.
    if (reply.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.DelayMs));
    res.status = reply.Status;
    // The gzip decision is read before the header is erased below; afterwards the request no
    // longer shows the offer.
    const bool zipped = gzip && AcceptsGzip(req.get_header_value("Accept-Encoding"));
    // The library would compress the answer itself in the best coding the request offers, Brotli at its
    // slowest setting for a client that lists every coding it knows, and it has no switch for that: it never
    // sees the offer. The request is the server's own object, only handed over as const.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    if (zipped) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(GzipFast(reply.Body), "text/xml; charset=\"utf-8\"");
    } else {
      res.set_content(reply.Body, "text/xml; charset=\"utf-8\"");
    }
  });
  // bind_to_any_port returns the chosen port or a negative value; bind_to_port returns a bool,
  // which is mapped to the requested port or -1.
  FPort = port == 0 ? FServer->bind_to_any_port("127.0.0.1")
                    : (FServer->bind_to_port("127.0.0.1", port) ? port : -1);
  if (FPort <= 0) throw std::runtime_error("cs-sim: cannot listen on 127.0.0.1:" + std::to_string(port));
  // Listening again on the bound socket only changes its backlog to SOMAXCONN.
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  FServer->set_socket_options(httplib::default_socket_options);
  FThread = std::thread([this] { FServer->listen_after_bind(); });
  // Waits up to about five seconds for the accept loop, so a client may connect as soon as Start
  // returns; a timeout is not reported.
  for (int i = 0; i < 5000 && !FServer->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (FConfig.GreetingPort >= 0) {
    FGreeting = std::make_unique<TGreetingServer>(FConfig.GreetingLine + "\r\n");
    try {
      FGreeting->Start(FConfig.GreetingPort);
    } catch (...) {
      // A greeting server that cannot start also stops the HTTP server and its thread before the
      // exception is rethrown.
      Stop();
      throw;
    }
  }
  return FPort;
}

void TCsSim::Stop() {
  // The server is stopped before the join and reset only after it, because listen_after_bind still
  // uses it until the thread ends.
  if (FServer) FServer->stop();
  if (FThread.joinable()) FThread.join();
  FServer.reset();
  FGreeting.reset();
}

int TCsSim::GreetingPort() const {
  return FGreeting ? FGreeting->Port() : 0;
}

std::string TCsSim::URL() const {
  return CommonServerURL("127.0.0.1", std::to_string(FPort), FSecure);
}

std::vector<TSimRequest> TCsSim::Requests() const {
  // Returns a copy under the lock, so the caller can read it while handler threads append.
  std::lock_guard<std::mutex> guard(FLock);
  return FRequests;
}

void TCsSim::ClearRequests() {
  std::lock_guard<std::mutex> guard(FLock);
  FRequests.clear();
}

void TCsSim::SetBehaviour(const TSimBehaviour& behaviour) {
  std::lock_guard<std::mutex> guard(FLock);
  FConfig.Behaviour = behaviour;
}

void TCsSim::SetNodeBehaviour(const std::string& guid, const std::optional<TSimBehaviour>& behaviour) {
  std::lock_guard<std::mutex> guard(FLock);
  for (auto& node : FConfig.Nodes) {
    // Every node with that guid is changed; nullopt returns them to the server-wide behaviour.
    if (node.GUID == guid) node.Behaviour = behaviour;
  }
}

void TCsSim::SetTableBehaviour(const std::string& guid, const std::string& structure,
                               const std::optional<TSimBehaviour>& behaviour) {
  std::lock_guard<std::mutex> guard(FLock);
  const std::string key = SimStructureName(structure);
  auto apply = [&](std::map<std::string, TSimBehaviour>& behaviours) {
    if (behaviour) {
      behaviours[key] = *behaviour;
    } else {
      behaviours.erase(key);
    }
  };
  // An empty guid sets the behaviour of the table for any node, which a node's own entry for that
  // table still overrides.
  if (guid.empty()) {
    apply(FConfig.TableBehaviours);
    return;
  }
  for (auto& node : FConfig.Nodes) {
    if (node.GUID == guid) apply(node.TableBehaviours);
  }
}

// Looks in this order: the node's own entry for the table, the entry for any node, the node's
// behaviour, then the server's. The bool is true only for the two table entries. Handle calls it
// with FLock held, since it reads FConfig.
std::pair<TSimBehaviour, bool> TCsSim::BehaviourFor(const TSimNode* node,
                                                    const std::string& structure) const {
  if (node != nullptr) {
    if (const auto own = node->TableBehaviours.find(structure); own != node->TableBehaviours.end())
      return {own->second, true};
  }
  if (const auto any = FConfig.TableBehaviours.find(structure); any != FConfig.TableBehaviours.end())
    return {any->second, true};
  return {(node != nullptr && node->Behaviour) ? *node->Behaviour : FConfig.Behaviour, false};
}

void TCsSim::LogRequest(const TSimRequest& seen) const {
  std::string nodeName;
  for (const auto& n : FConfig.Nodes) {
    // If several nodes share a guid, the last one in the list names the request.
    if (!seen.FSGUID.empty() && n.GUID == seen.FSGUID) nodeName = n.Name;
  }
  // The file is opened in append mode for each request; since Handle calls this under FLock,
  // entries from concurrent requests do not interleave.
  std::ofstream log(FRequestLog, std::ios::app | std::ios::binary);
  log << "REQUEST action=" << ClientActionName(seen.Action) << " structure=" << seen.StructureName
      << " fsguid=" << seen.FSGUID << " node=" << (nodeName.empty() ? "-" : nodeName)
      << " compression=" << CompressionIdentifier(seen.Compression) << " id=" << seen.IDRequest
      << " soapaction=" << seen.SoapAction << "\n"
      << DataSetLines(seen.Packet, seen.Action) << seen.Packet << "\nEND\n";
}

void TCsSim::SetNodeListPacket(const std::optional<std::string>& packet) {
  std::lock_guard<std::mutex> guard(FLock);
  FConfig.NodeListPacket = packet;
}

void TCsSim::SetCompression(TCompression compression, bool multiRef) {
  std::lock_guard<std::mutex> guard(FLock);
  FConfig.Compression = compression;
  FConfig.MultiRef = multiRef;
}

void TCsSim::SetRequestLog(const std::string& path) {
  std::lock_guard<std::mutex> guard(FLock);
  FRequestLog = path;
}

std::optional<std::string> TCsSim::StoredWrite(const std::string& guid, const std::string& structure) const {
  std::lock_guard<std::mutex> guard(FLock);
  const auto it = FWrites.find({guid, structure});
  if (it == FWrites.end()) return std::nullopt;
  return it->second;
}

std::string TCsSim::NodeListPacket() const {
  // A packet set with SetNodeListPacket replaces the list built from the nodes.
  if (FConfig.NodeListPacket) return *FConfig.NodeListPacket;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("PACKET");
  pugi::xml_node ds = root.append_child(DataOutElement).append_child(DataSetElement);
  ds.append_attribute("name") = NodeListStructure;
  pugi::xml_node dp = ds.append_child(DataPacketElement);
  dp.append_attribute("Version") = "2.0";
  pugi::xml_node rows = dp.append_child("ROWDATA");
  for (const auto& node : FConfig.Nodes) {
    pugi::xml_node row = rows.append_child("ROW");
    row.append_attribute("FS_NAME") = node.Name.c_str();
    row.append_attribute("FS_GUID") = node.GUID.c_str();
    row.append_attribute("FS_TYPE_GUID") = node.TypeGUID.c_str();
    row.append_attribute("FS_TYPE_NAME") = node.TypeName.c_str();
    row.append_attribute("URL") = node.URL.c_str();
  }
  return WriteXmlPacket(root);
}

std::string TCsSim::StatusPacket(const TSimBehaviour& b, const std::string& fallbackMessage) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ANSWER");
  root.append_attribute("code") = std::to_string(b.StatusCode).c_str();
  // A configured status message overrides the fallback text passed in.
  root.append_attribute("Message") = (b.StatusMessage.empty() ? fallbackMessage : b.StatusMessage).c_str();
  if (!b.DetailMessage.empty()) root.append_child("DETAIL_MESSAGE").text().set(b.DetailMessage.c_str());
  return WriteXmlPacket(root);
}

std::string TCsSim::UnknownPacket(const TSimBehaviour& b, bool knownNode, const std::string& structure) {
  TSimBehaviour unknown = b;
  // Code 1 is forced whatever the behaviour's own code, while its message and detail are kept.
  unknown.StatusCode = 1;
  return StatusPacket(unknown, knownNode ? "Unknown structure " + structure : "Unknown node");
}

TCsSim::TReply TCsSim::Handle(const std::string& soapAction, const std::string& body) {
  TClientRequest request;
  try {
    request = ReadSetClientRequestEnvelope(body);
  } catch (const std::exception& e) {
    // An unreadable envelope is answered at once: no behaviour, delay, record or log applies to
    // it.
    return {500, WriteSoapFault("SOAP-ENV:Client", e.what()), 0};
  }
  TSimRequest seen;
  seen.SoapAction = soapAction;
  seen.Action = request.ClientAction;
  seen.Compression = request.Compression;
  seen.IDRequest = request.IDRequest;
  try {
    // All three fields are decoded with the compression that the request itself names.
    seen.StructureName = DecodePacket(request.StructureName, request.Compression);
    seen.FSGUID = DecodePacket(request.FSGUID, request.Compression);
    seen.Packet = DecodePacket(request.XMLDataPacket, request.Compression);
  } catch (const std::exception& e) {
    return {500, WriteSoapFault("SOAP-ENV:Client", std::string("Undecodable request: ") + e.what()), 0};
  }

  // Set once at construction, so it is read without the lock that it must not block.
  if (FConfig.OnRequest) FConfig.OnRequest(seen);
  std::unique_lock<std::mutex> guard(FLock);
  if (FConfig.KeepRequests) FRequests.push_back(seen);
  if (!FRequestLog.empty()) LogRequest(seen);

  const TSimNode* node = nullptr;
  for (const auto& n : FConfig.Nodes) {
    if (!seen.FSGUID.empty() && n.GUID == seen.FSGUID) node = &n;
  }
  const auto [behaviour, tableOwn] = BehaviourFor(node, seen.StructureName);
  TReply reply;
  reply.DelayMs = behaviour.DelayMs;
  // A non-zero HTTP status overrides every other setting and answers with plain text, not SOAP.
  if (behaviour.HttpStatus != 0) {
    reply.Status = behaviour.HttpStatus;
    reply.Body = "cs-sim: told to fail with HTTP " + std::to_string(behaviour.HttpStatus);
    return reply;
  }
  if (!behaviour.Fault.empty()) {
    reply.Status = 500;
    reply.Body = WriteSoapFault("SOAP-ENV:Server", behaviour.Fault);
    return reply;
  }

  TServerAnswer answer;
  answer.Compression = FConfig.Compression;
  answer.IDRequest = request.IDRequest;
  // Gives a well-formed SOAP answer whose packet claims zlib compression but does not decode,
  // whatever the configured compression.
  if (behaviour.Garbage) {
    answer.Compression = c_Base64_ZLib;
    answer.XMLDataPacket = "bm90IGEgemxpYiBzdHJlYW0=";  // "not a zlib stream"
    reply.Body = WriteSetClientRequestResponse(answer, FConfig.MultiRef);
    return reply;
  }

  std::string packet;
  std::optional<TSimNode> generateFor;  // the table comes from the table source, outside the lock
  try {
    // The node list and the start and stop commands are answered for any node, known or not,
    // before writes and reads are considered.
    if (seen.StructureName == NodeListStructure) {
      packet = NodeListPacket();
    } else if (seen.StructureName == StructureNameOf(sQEL_START)) {
      packet = StatusPacket(behaviour, "Replication started");
    } else if (seen.StructureName == StructureNameOf(sQEL_STOP)) {
      packet = StatusPacket(behaviour, "Replication stopped");
    } else if (seen.Action == caUpdateOrInsert) {
      // A node that reports a failure has not taken the table: a later read must not show it.
      if (behaviour.StatusCode == 0 || behaviour.EmptyWriteAnswer)
        FWrites[{seen.FSGUID, seen.StructureName}] = seen.Packet;
      // A node that takes the table but says nothing about it.
      packet = behaviour.EmptyWriteAnswer
                   ? std::string()
                   : StatusPacket(behaviour, behaviour.StatusCode == 0 ? "Saved" : "Not saved");
    } else if (tableOwn && behaviour.StatusCode != 0) {
      // Only a failing code set for this table blocks reads; a node or server status code lets
      // reads go on to the branches below.
      packet = StatusPacket(behaviour, "Table not available");
    } else if (const auto written = FWrites.find({seen.FSGUID, seen.StructureName});
               written != FWrites.end()) {
      // Stored writes are keyed by guid and structure alone, so a table written for an unknown
      // guid is read back too.
      packet = AnswerFromWrite(written->second);
    } else if (node != nullptr && node->Tables.count(seen.StructureName) != 0) {
      packet = node->Tables.at(seen.StructureName);
    } else if (std::optional<std::string> fromFile;
               node != nullptr && !node->SettingsFile.empty() &&
               seen.StructureName.rfind(StructurePrefix, 0) == 0 &&
               (fromFile = TableAnswerFromSettingsFile(node->SettingsFile,
                                                       seen.StructureName.substr(StructurePrefix.size())))) {
      packet = *fromFile;
    } else if (node != nullptr && FConfig.TableSource) {
      // A copy of the node is taken, so generation after the unlock does not read FConfig.Nodes
      // while setters change it.
      generateFor = *node;
    } else {
      packet = UnknownPacket(behaviour, node != nullptr, seen.StructureName);
    }
  } catch (const std::exception& e) {
    return {500, WriteSoapFault("SOAP-ENV:Server", e.what()), 0};
  }
  // Generating and encoding need nothing shared, so many answers are made at once.
  const auto source = generateFor ? FConfig.TableSource : nullptr;
  const bool multiRef = FConfig.MultiRef;
  guard.unlock();
  try {
    if (generateFor) {
      const std::optional<std::string> generated = source(*generateFor, seen.StructureName);
      // A source that returns nothing yields the unknown-structure status, with the node counted
      // as known.
      packet = generated ? *generated : UnknownPacket(behaviour, true, seen.StructureName);
    }
    // The packet is encoded with the server's compression, or with zlib for garbage; the empty
    // answer to a write is encoded as well.
    answer.XMLDataPacket = EncodePacket(packet, answer.Compression);
  } catch (const std::exception& e) {
    return {500, WriteSoapFault("SOAP-ENV:Server", e.what()), 0};
  }
  reply.Body = WriteSetClientRequestResponse(answer, multiRef);
  return reply;
}

}  // namespace qel::sim
