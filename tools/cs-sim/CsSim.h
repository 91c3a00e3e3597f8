// TCsSim: the stand-in Common Server for tests and demos. Serves SetClientRequest on 127.0.0.1 over HTTP or
// HTTPS: node lists, status answers for start/stop, stored table answers, and stores table writes. Can be
// told to be slow or to fail. Not a production server. Methods may be called from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HttpEncoding.h"
#include "codec/Compression.h"
#include "protocol/ServiceTypes.h"

namespace httplib {
class Server;
}

namespace qel::sim {

class TGreetingServer;

// How the server misbehaves, for the whole run, for one node, or for one table (of one node or of all).
struct TSimBehaviour {
  int DelayMs = 0;                // wait this long before answering
  int HttpStatus = 0;             // answer with this HTTP error status instead (0: no)
  std::string Fault;              // answer with a SOAP fault with this text (empty: no)
  bool Garbage = false;           // answer with a packet that cannot be decoded
  int StatusCode = 0;             // code of status answers (start, stop, writes); for a table, also its reads
  std::string StatusMessage;      // Message of status answers ("" gives "OK")
  std::string DetailMessage;      // DETAIL_MESSAGE of status answers (empty: none)
  bool EmptyWriteAnswer = false;  // answer a write with an empty packet, no status (the table is still kept)
};

struct TSimNode {
  std::string Name;
  std::string GUID;
  std::string TypeGUID = "{45F39049-11CF-4448-8498-EEA2375F6BF5}";
  std::string TypeName = "QEL8 replication node";
  std::string URL;
  // Table answers by structure name ("sQEL_INFO"): the whole decoded answer packet.
  std::map<std::string, std::string> Tables;
  // Settings file whose tables answer the reads that Tables does not.
  std::string SettingsFile;
  std::optional<TSimBehaviour> Behaviour;  // overrides the run's behaviour for requests about this node
  // By structure name ("sQEL_MAPPING"): overrides every other behaviour for requests about that table.
  std::map<std::string, TSimBehaviour> TableBehaviours;
};

struct TSimRequest;

struct TSimConfig {
  TCompression Compression = c_Base64;  // mode of every answer
  bool MultiRef = true;                 // answer object as a multi-reference value, else inline
  // How HTTP answer bodies are compressed for a client that accepts it; fixed once the server is made.
  THttpCompression HttpCompression = THttpCompression::hcGzip;
  TSimBehaviour Behaviour;
  // By structure name, for that table of every node; a node's own table behaviour comes first.
  std::map<std::string, TSimBehaviour> TableBehaviours;
  std::vector<TSimNode> Nodes;
  // When set, the node-list answer packet as given, instead of one built from Nodes.
  std::optional<std::string> NodeListPacket;
  // The greeting port a master test connects to (-1: none, 0: any free port); each connection gets
  // GreetingLine followed by CR LF.
  int GreetingPort = -1;
  std::string GreetingLine = "Ready";
  // Answers the table reads that a node's stored writes, Tables and settings file do not: the whole decoded
  // answer packet for that node and structure name, nullopt for a table the node does not have (answered as
  // an unknown structure). Called outside the server's lock, from several threads at once; a throw becomes
  // a SOAP fault.
  std::function<std::optional<std::string>(const TSimNode& node, const std::string& structure)> TableSource;
  // Called with each decoded request before it is answered, outside the server's lock, on the thread that
  // answers it: a test may block here to hold a request in flight for as long as it needs.
  std::function<void(const TSimRequest& request)> OnRequest;
  // HTTP worker threads: how many requests are answered at once, each waiting its own delay.
  int Threads = 96;
  // Whether Requests() keeps every request; a long command-line run that never asks keeps none.
  bool KeepRequests = true;
};

// One request as the server decoded it.
struct TSimRequest {
  std::string SoapAction;
  TClientAction Action = caRead;
  std::string StructureName;
  std::string FSGUID;
  std::string Packet;
  TCompression Compression = c_Base64;
  std::string IDRequest;
};

// The structure name a table is requested under: "MAPPING" and "sQEL_MAPPING" both give "sQEL_MAPPING".
std::string SimStructureName(const std::string& tableOrStructure);

// Reads a configuration from an INI text (sections [server], [node:NAME] and [table:NODE:TABLE]; the
// greeting port is [server] greeting_port and greeting, the HTTP compression [server] http_compression, gzip
// or none); throws std::runtime_error, also for a table section whose node has no [node:NAME] section and for
// an unknown http_compression.
TSimConfig LoadSimConfig(const std::string& iniPath);

class TCsSim {
 public:
  explicit TCsSim(TSimConfig config);
  ~TCsSim();
  TCsSim(const TCsSim&) = delete;
  TCsSim& operator=(const TCsSim&) = delete;

  // Starts listening on 127.0.0.1 (port 0: any free port) and returns the port; HTTPS when certificate and
  // key files are given. Also opens the greeting port when the configuration asks for one. Throws
  // std::runtime_error when it cannot listen.
  int Start(int port = 0, const std::string& certFile = {}, const std::string& keyFile = {});
  void Stop();
  // The endpoint URL of the running server.
  std::string URL() const;
  // The port of the running greeting, 0 when there is none.
  int GreetingPort() const;

  std::vector<TSimRequest> Requests() const;
  void ClearRequests();
  void SetBehaviour(const TSimBehaviour& behaviour);
  void SetNodeBehaviour(const std::string& guid, const std::optional<TSimBehaviour>& behaviour);
  // How requests about one table (structure name or table name) of the node guid (empty: of every node)
  // are answered; nullopt goes back to the node's behaviour.
  void SetTableBehaviour(const std::string& guid, const std::string& structure,
                         const std::optional<TSimBehaviour>& behaviour);
  void SetNodeListPacket(const std::optional<std::string>& packet);
  void SetCompression(TCompression compression, bool multiRef);
  // Optional log of every decoded request (one block per request: action, structure, node, one line per
  // DATASET with its name, structure and rows, the packet), for command-line use.
  void SetRequestLog(const std::string& path);
  // Last table written for a node (decoded request packet), if any.
  std::optional<std::string> StoredWrite(const std::string& guid, const std::string& structure) const;

  // The answer to one SOAP request body; public so tests can drive it without a socket.
  struct TReply {
    int Status = 200;
    std::string Body;
    int DelayMs = 0;
  };
  TReply Handle(const std::string& soapAction, const std::string& body);

 private:
  std::string NodeListPacket() const;
  static std::string StatusPacket(const TSimBehaviour& b, const std::string& fallbackMessage);
  // The status answer (code 1) to a read of a table nobody has, or about a node nobody knows.
  static std::string UnknownPacket(const TSimBehaviour& b, bool knownNode, const std::string& structure);
  // The behaviour for a request about structure to node (nullptr: no known node), and whether it is a
  // table's own. Caller holds FLock.
  std::pair<TSimBehaviour, bool> BehaviourFor(const TSimNode* node, const std::string& structure) const;
  void LogRequest(const TSimRequest& seen) const;

  mutable std::mutex FLock;
  TSimConfig FConfig;
  std::vector<TSimRequest> FRequests;
  std::map<std::pair<std::string, std::string>, std::string> FWrites;
  std::string FRequestLog;
  std::unique_ptr<httplib::Server> FServer;
  std::unique_ptr<TGreetingServer> FGreeting;
  std::thread FThread;
  int FPort = 0;
  bool FSecure = false;
};

}  // namespace qel::sim
