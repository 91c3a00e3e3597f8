// TQEL8Client: the Common Server client, one per program: registered URLs, transport time-outs, the
// compression of requests and the client's instance GUID, read from the client INI file.
// Any thread may call any member: CrSec guards the fields only and is never held across a network exchange,
// so a UI-thread accessor never waits behind a worker's slow Common Server.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/Compression.h"
#include "protocol/DataSetPacket.h"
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
// Far above a real node's table file; a table file passing it is not read.
inline constexpr int32_t DefaultMaxTableFileMB = 512;
// [CONNECTION] NodeDeadline: how long reading one node's tables may take in all, in milliseconds.
inline constexpr int32_t DefaultNodeDeadlineMs = 180000;
inline constexpr int32_t MinNodeDeadlineMs = 1000;
inline constexpr int32_t MaxNodeDeadlineMs = 86400000;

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
  // As above, the packet carrying dataSet as WriteRequestPacket (protocol/DataSetPacket.h) puts it in; the
  // packet is written and encoded once.
  std::unique_ptr<TClientRequest> CreateClientRequest(const std::string& StructName, TClientAction cAction,
                                                      const std::string& FSGUID,
                                                      const TRequestDataSet& dataSet);

  // Fetches the node list of the Common Server at CS_URL and appends its nodes to NodeList (names compared
  // without regard to case, duplicates skipped). SrvAnswer receives the answer object. Returns 0 on success,
  // 1 when the exchange or the reading failed (details in the log; a failed exchange is not logged, its text
  // goes to *failure when given). cancel, when given, abandons the exchange once set. The rows skipped for
  // their name go to *skipped when given (see AddNodeListRows).
  int32_t LoadList(const std::string& CS_URL, std::unique_ptr<TServerAnswer>& SrvAnswer, TNodeList& NodeList,
                   const std::atomic<bool>* cancel = nullptr, std::string* failure = nullptr,
                   TNodeList* skipped = nullptr);

  // Sends one request about the node FSGUID to the Common Server at URL and returns the answer packet decoded
  // with the answer's own compression. Throws what the exchange raises (transport, SOAP, decoding), and
  // std::runtime_error when the server sends no answer object.
  std::string SendRequest(const std::string& URL, const std::string& StructName, TClientAction cAction,
                          const std::string& FSGUID, const std::atomic<bool>* cancel = nullptr);

  // A service interface for URL with this client's time-outs and transport options. totalTimeoutMs above 0
  // shortens each call's whole-call deadline to at most that many milliseconds (the time left of a node's
  // deadline); 0 keeps the client's own.
  std::shared_ptr<VYLCommonWS> Service(const std::string& URL, const std::atomic<bool>* cancel = nullptr,
                                       int64_t totalTimeoutMs = 0) const;

  // The instance GUID every request carries in CL_INFO.
  std::string IGUID() const;
  void SetIGUID(const std::string& value);
  // The registered Common Server URLs, in [CS] order.
  TArrayOfURL CSURLs() const;
  void SetCSURLs(const TArrayOfURL& value);
  // Appends url to the list (no check for duplicates: the INI file decides that).
  void AddCSURL(const std::string& url);
  // Removes the first entry equal to url; false when the list has none.
  bool RemoveCSURL(const std::string& url);
  // The compression of the fields of new requests.
  TCompression Compression() const;
  void SetCompression(TCompression value);
  // Transport time-outs in milliseconds ([CONNECTION]).
  int32_t ConnectTimeout() const;
  int32_t ReceiveTimeout() const;
  int32_t SendTimeout() const;
  void SetTimeouts(int32_t connectMs, int32_t receiveMs, int32_t sendMs);
  // The client INI file Init read (empty before Init).
  std::string IniPath() const;
  void SetIniPath(const std::string& value);
  // [CONNECTION] CAFile: extra trusted certificates for HTTPS Common Servers (empty: the system's store).
  std::string CAFile() const;
  void SetCAFile(const std::string& value);
  // [CONNECTION] ParallelReads: read requests a node load keeps in flight (1 to MaxParallelReads).
  int32_t ParallelReads() const;
  // [CONNECTION] MaxAnswerMB: the largest answer body in MiB, as received and after HTTP decompression (1 to
  // MaxMaxAnswerMB); the setter clamps to that range.
  int32_t MaxAnswerMB() const;
  void SetMaxAnswerMB(int32_t value);
  // [CONNECTION] MaxTableFileMB: the largest table file of a table folder or snapshot that is read, in MiB (1
  // to MaxMaxAnswerMB); the setter clamps to that range.
  int32_t MaxTableFileMB() const;
  void SetMaxTableFileMB(int32_t value);
  // [CONNECTION] NodeDeadline: milliseconds within which all reads of one node (a node load, one node of a
  // fleet check) must be done (MinNodeDeadlineMs to MaxNodeDeadlineMs); the setter clamps to that range.
  int32_t NodeDeadlineMs() const;
  void SetNodeDeadlineMs(int32_t value);

 private:
  // What one exchange needs, copied under CrSec in one go so the exchange itself runs without the lock and
  // still sees settings that belong together.
  struct TExchangeSettings {
    std::string IGUID;
    TCompression Compression = c_Base64;
    int32_t ConnectTimeout = 0;
    int32_t ReceiveTimeout = 0;
    int32_t SendTimeout = 0;
    std::string CAFile;
    int32_t MaxAnswerMB = DefaultMaxAnswerMB;
  };
  TExchangeSettings ExchangeSettings() const;
  static std::shared_ptr<VYLCommonWS> ServiceFor(const TExchangeSettings& settings, const std::string& URL,
                                                 const std::atomic<bool>* cancel, int64_t totalTimeoutMs = 0);
  static std::unique_ptr<TClientRequest> RequestFor(const TExchangeSettings& settings,
                                                    const std::string& StructName, TClientAction cAction,
                                                    const std::string& FSGUID,
                                                    const TRequestDataSet& dataSet = {});

  // Plain, not recursive: no member calls another while holding it.
  mutable std::mutex CrSec;
  std::string FIGUID;
  TArrayOfURL FCSURLs;
  TCompression FCompression = c_Base64;
  int32_t FConnectTimeout = 0;
  int32_t FReceiveTimeout = 0;
  int32_t FSendTimeout = 0;
  std::string FIniPath;
  std::string FCAFile;
  int32_t FParallelReads = DefaultParallelReads;
  int32_t FMaxAnswerMB = DefaultMaxAnswerMB;
  int32_t FMaxTableFileMB = DefaultMaxTableFileMB;
  int32_t FNodeDeadlineMs = DefaultNodeDeadlineMs;
};

// Appends the nodes of a node-list packet's text (DATAOUT/DATASET/DATAPACKET/ROWDATA under the root, one
// node per ROW with an FS_NAME) to list; a name the list already holds, letter case ignored, is skipped. An
// empty text adds nothing. The rows left out (an empty FS_NAME, or a name already held) go to *skipped when
// given, in packet order: a caller that must reach every node (the fleet check) takes them from there.
// Throws EXmlError when the text is no XML.
void AddNodeListRows(const std::string& packetText, TNodeList& list, TNodeList* skipped = nullptr);

// The form in which node names are compared (Unicode case folding; text that is not UTF-8 as it is): two
// names with the same key are one name to a node list.
std::string NodeNameKey(const std::string& name);

}  // namespace qel
