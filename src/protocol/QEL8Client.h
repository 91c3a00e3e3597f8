// TQEL8Client: the Common Server client, one per program: registered URLs, transport time-outs, the
// compression of requests and the client's instance GUID, read from the client INI file.
// Its operations take CrSec, so a worker thread and the UI thread may both call them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/Compression.h"
#include "protocol/ServiceData.h"
#include "protocol/ServiceTypes.h"

namespace qel {

class VYLCommonWS;

using TArrayOfURL = std::vector<std::string>;

// INI file layout.
inline constexpr const char* IniSectionCS = "CS";
inline constexpr const char* IniSectionConnection = "CONNECTION";
inline constexpr const char* IniSectionCSConnection = "CS_CONNECTION";
inline constexpr const char* IniSectionClType = "Cl_TYPE";
inline constexpr const char* IniSectionColor = "Color";
inline constexpr int32_t DefaultTimeoutMs = 300000;
inline constexpr int32_t DefaultParallelReads = 4;
inline constexpr int32_t MaxParallelReads = 15;
inline constexpr int32_t DefaultMaxAnswerMB = 256;
inline constexpr int32_t MaxMaxAnswerMB = 4096;

class TQEL8Client {
 public:
  TQEL8Client() = default;
  TQEL8Client(const TQEL8Client&) = delete;
  TQEL8Client& operator=(const TQEL8Client&) = delete;

  // Reads the configuration from the INI file at IniFile. Returns 0 when at least one Common Server URL was
  // loaded, 1 otherwise. Throws std::runtime_error "Unable to write to <file>" when a new instance GUID
  // cannot be stored; the URLs, time-outs and compression are set by then.
  int32_t Init(const std::string& IniFile);

  // A new request for StructName about the node FSGUID (empty: no node), its fields encoded with Compression.
  std::unique_ptr<TClientRequest> CreateClientRequest(const std::string& StructName, TClientAction cAction,
                                                      const std::string& FSGUID);

  // Fetches the node list of the Common Server at CS_URL and appends its nodes to NodeList (names compared
  // without regard to case, duplicates skipped). SrvAnswer receives the answer object. Returns 0 on success,
  // 1 when the exchange or the reading failed (details in the log; a failed exchange is not logged, its text
  // goes to *failure when given). cancel, when given, abandons the exchange once set.
  int32_t LoadList(const std::string& CS_URL, std::unique_ptr<TServerAnswer>& SrvAnswer, TNodeList& NodeList,
                   const std::atomic<bool>* cancel = nullptr, std::string* failure = nullptr);

  // Sends one request about the node FSGUID to the Common Server at URL and returns the answer packet decoded
  // with the answer's own compression. Throws what the exchange raises (transport, SOAP, decoding), and
  // std::runtime_error when the server sends no answer object.
  std::string SendRequest(const std::string& URL, const std::string& StructName, TClientAction cAction,
                          const std::string& FSGUID, const std::atomic<bool>* cancel = nullptr);

  // A service interface for URL with this client's time-outs and transport options.
  std::shared_ptr<VYLCommonWS> Service(const std::string& URL,
                                       const std::atomic<bool>* cancel = nullptr) const;

  std::string IGUID;
  TArrayOfURL CSURLs;
  TCompression Compression = c_Base64;
  int32_t ConnectTimeout = 0;
  int32_t ReceiveTimeout = 0;
  int32_t SendTimeout = 0;
  std::string IniPath;
  std::string CAFile;  // [CONNECTION] CAFile: extra trusted certificates for HTTPS Common Servers
  // [CONNECTION] ParallelReads: read requests a node load keeps in flight (1 to MaxParallelReads).
  int32_t ParallelReads = DefaultParallelReads;
  // [CONNECTION] MaxAnswerMB: the largest answer body in MiB, as received and after HTTP decompression (1 to
  // MaxMaxAnswerMB).
  int32_t MaxAnswerMB = DefaultMaxAnswerMB;
  mutable std::recursive_mutex CrSec;
};

}  // namespace qel
