/*
 * Implements the Common Server client. Init reads the INI file into fields guarded by CrSec, and
 * the accessors lock CrSec only long enough to copy one field. Each exchange first takes one
 * consistent copy of the settings through ExchangeSettings, then builds both the service
 * (ServiceFor) and the request (RequestFor) from that copy, so the network call itself runs
 * without the lock. LoadList and SendRequest send one request and decode the answer with the
 * answer's own compression. LoadList hands the node-list packet to AddNodeListRows, which skips
 * duplicate names by comparing their NameKey case-folded keys through TNodeNames.
 */
#include "protocol/QEL8Client.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <pugixml.hpp>

#include "codec/PacketCodec.h"
#include "codec/TextCodec.h"
#include "codec/XmlText.h"
#include "logging/Log.h"
#include "protocol/Guid.h"
#include "protocol/IniFile.h"
#include "protocol/VYLCommonWS.h"

namespace qel {
// Every INI value is read before CrSec is taken, and all of them are published in one locked
// block. The INI URLs are appended to any already registered, so the result is 0 when any URL is
// present afterwards, including ones set earlier through SetCSURLs.
int32_t TQEL8Client::Init(const std::string& IniFile) {
  int32_t result = 1;
  InitLog("log_Client");
  TIniFile ini(IniFile);

  TArrayOfURL urls;
  // Only the values of [CS] are used, in key order; the key names themselves are ignored, and
  // empty values are dropped.
  for (const auto& key : ini.ReadSection(IniSectionCS)) {
    const std::string url = ini.ReadString(IniSectionCS, key, "");
    if (!url.empty()) urls.push_back(url);
  }

  // The time-outs are taken as read, with no range check; a missing key or a non-integer gives
  // DefaultTimeoutMs.
  const int32_t connectMs = ini.ReadInteger(IniSectionConnection, "ConnectTimeout", DefaultTimeoutMs);
  const int32_t receiveMs = ini.ReadInteger(IniSectionConnection, "ReceiveTimeout", DefaultTimeoutMs);
  const int32_t sendMs = ini.ReadInteger(IniSectionConnection, "SendTimeout", DefaultTimeoutMs);
  const std::string caFile = ini.ReadString(IniSectionConnection, "CAFile", "");
  // A load never needs more requests in flight than it has tables; below one nothing would be read.
  const int32_t parallelReads = std::clamp(
      ini.ReadInteger(IniSectionConnection, "ParallelReads", DefaultParallelReads), 1, MaxParallelReads);
  // No answer is worth holding gigabytes for; below one MiB even a node list might not fit.
  const int32_t maxAnswerMB =
      std::clamp(ini.ReadInteger(IniSectionConnection, "MaxAnswerMB", DefaultMaxAnswerMB), 1, MaxMaxAnswerMB);
  // The table-file limit shares the answer limit's upper bound, MaxMaxAnswerMB.
  const int32_t maxTableFileMB = std::clamp(
      ini.ReadInteger(IniSectionConnection, "MaxTableFileMB", DefaultMaxTableFileMB), 1, MaxMaxAnswerMB);
  // A node that never answers costs this much at most, whatever the time-outs and ParallelReads.
  const int32_t nodeDeadlineMs =
      std::clamp(ini.ReadInteger(IniSectionConnection, "NodeDeadline", DefaultNodeDeadlineMs),
                 MinNodeDeadlineMs, MaxNodeDeadlineMs);

  // A missing key reads as "c_Base64", so only a value that is present but unrecognised reaches
  // the warning.
  const std::string compressionText = ini.ReadString(IniSectionCSConnection, "Compression", "c_Base64");
  TCompression compression = c_Base64;
  if (const auto found = CompressionFromIdentifier(compressionText, true)) {
    compression = *found;
  } else {
    // A value no request could be encoded with would silently break every exchange; use the plain mode.
    WriteLog(2, "[WARNING] unknown Compression \"" + compressionText + "\" in INI file, c_Base64 is used", 0);
  }

  // An empty or missing i_Guid gets a fresh GUID, which is stored after the lock is released.
  std::string guid = ini.ReadString(IniSectionClType, "i_Guid", "");
  const bool newGuid = guid.empty();
  if (newGuid) guid = NewGUIDString();

  bool haveURLs = false;
  {
    std::lock_guard<std::mutex> guard(CrSec);
    FIniPath = IniFile;
    FCSURLs.insert(FCSURLs.end(), urls.begin(), urls.end());
    FConnectTimeout = connectMs;
    FReceiveTimeout = receiveMs;
    FSendTimeout = sendMs;
    FCAFile = caFile;
    FParallelReads = parallelReads;
    FMaxAnswerMB = maxAnswerMB;
    FMaxTableFileMB = maxTableFileMB;
    FNodeDeadlineMs = nodeDeadlineMs;
    FCompression = compression;
    // Kept even when it cannot be stored, so this run's requests still carry an instance GUID.
    FIGUID = guid;
    haveURLs = !FCSURLs.empty();
  }
  // The file is written without the lock: a slow disk must not stall another thread's accessor.
  if (newGuid) ini.WriteString(IniSectionClType, "i_Guid", guid);

  // This is reached only when storing a new GUID did not throw. If it did throw, the fields stay
  // set but nothing is logged here.
  if (haveURLs) {
    result = 0;
    WriteLog(3, "INI file is loaded", 0);
  } else {
    WriteLog(0, "[ERROR] load INI file", 0);
  }
  return result;
}

// All the exchange fields are copied under one lock hold, so a concurrent SetTimeouts is seen
// either whole or not at all. ParallelReads, MaxTableFileMB and NodeDeadline are not part of an
// exchange.
TQEL8Client::TExchangeSettings TQEL8Client::ExchangeSettings() const {
  std::lock_guard<std::mutex> guard(CrSec);
  TExchangeSettings settings;
  settings.IGUID = FIGUID;
  settings.Compression = FCompression;
  settings.ConnectTimeout = FConnectTimeout;
  settings.ReceiveTimeout = FReceiveTimeout;
  settings.SendTimeout = FSendTimeout;
  settings.CAFile = FCAFile;
  settings.MaxAnswerMB = FMaxAnswerMB;
  return settings;
}

std::shared_ptr<VYLCommonWS> TQEL8Client::ServiceFor(const TExchangeSettings& settings,
                                                     const std::string& URL, const std::atomic<bool>* cancel,
                                                     int64_t totalTimeoutMs) {
  TServiceOptions options;
  options.CAFile = settings.CAFile;
  options.Cancel = cancel;
  // Example: with time-outs of 10000, 20000 and 5000, own is 35000. A totalTimeoutMs of 60000
  // becomes 35000, and 20000 stays 20000. If any time-out is 0 or below, own equals
  // totalTimeoutMs, so that value is used. The sum is taken in int64_t, where three int32 values
  // cannot overflow.
  if (totalTimeoutMs > 0) {
    // Never longer than the call would have had without a node deadline.
    const bool summed =
        settings.ConnectTimeout > 0 && settings.ReceiveTimeout > 0 && settings.SendTimeout > 0;
    const int64_t own =
        summed ? int64_t{settings.ConnectTimeout} + settings.ReceiveTimeout + settings.SendTimeout
               : totalTimeoutMs;
    options.TotalTimeout = std::min(totalTimeoutMs, own);
  }
  // Converts MiB to bytes: 256 becomes 268435456.
  options.MaxAnswerBytes = static_cast<std::size_t>(settings.MaxAnswerMB) << 20;
  return GetVYLCommonWS(URL, settings.ConnectTimeout, settings.ReceiveTimeout, settings.SendTimeout, options);
}

std::shared_ptr<VYLCommonWS> TQEL8Client::Service(const std::string& URL, const std::atomic<bool>* cancel,
                                                  int64_t totalTimeoutMs) const {
  return ServiceFor(ExchangeSettings(), URL, cancel, totalTimeoutMs);
}

// Each request gets its own new IDRequest GUID. The struct name, the node GUID and the packet text
// are each encoded separately with the same compression, and that compression is recorded in the
// request.
std::unique_ptr<TClientRequest> TQEL8Client::RequestFor(const TExchangeSettings& settings,
                                                        const std::string& StructName, TClientAction cAction,
                                                        const std::string& FSGUID,
                                                        const TRequestDataSet& dataSet) {
  const std::string requestId = NewGUIDString();
  pugi::xml_document doc;
  pugi::xml_node packet = doc.append_child("PACKET");
  packet.append_child("CL_INFO").append_attribute("instance_guid") = settings.IGUID.c_str();
  // Only the node-list request carries a filter, restricting rows to the node type GUID and to
  // this instance.
  if (StructName == NodeListStructure) {
    pugi::xml_node filter = packet.append_child("FILTERS").append_child("FILTER");
    filter.append_attribute("field") = "FS_TYPE_GUID";
    filter.append_attribute("operator") = "=";
    filter.append_attribute("value") = QelNodeTypeGUID;
    filter.append_attribute("instance_guid") = settings.IGUID.c_str();
  }
  auto request = std::make_unique<TClientRequest>();
  request->IDRequest = requestId;
  request->StructureName = EncodePacket(ToUTF8Text(StructName), settings.Compression);
  request->ClientAction = cAction;
  request->FSGUID = EncodePacket(ToUTF8Text(FSGUID), settings.Compression);
  // The packet is serialised together with the data set, then made UTF-8 before encoding, as the
  // struct name and node GUID are above.
  std::string text = WriteRequestPacket(packet, dataSet);
  MakeUTF8Text(text);
  request->XMLDataPacket = EncodePacket(text, settings.Compression);
  request->Compression = settings.Compression;
  return request;
}

std::unique_ptr<TClientRequest> TQEL8Client::CreateClientRequest(const std::string& StructName,
                                                                 TClientAction cAction,
                                                                 const std::string& FSGUID) {
  return RequestFor(ExchangeSettings(), StructName, cAction, FSGUID);
}

std::unique_ptr<TClientRequest> TQEL8Client::CreateClientRequest(const std::string& StructName,
                                                                 TClientAction cAction,
                                                                 const std::string& FSGUID,
                                                                 const TRequestDataSet& dataSet) {
  return RequestFor(ExchangeSettings(), StructName, cAction, FSGUID, dataSet);
}

std::string TQEL8Client::IGUID() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FIGUID;
}

// Changes only this run's GUID; the INI file is not written.
void TQEL8Client::SetIGUID(const std::string& value) {
  std::lock_guard<std::mutex> guard(CrSec);
  FIGUID = value;
}

TArrayOfURL TQEL8Client::CSURLs() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FCSURLs;
}

// Replaces the whole list, unlike AddCSURL, which appends.
void TQEL8Client::SetCSURLs(const TArrayOfURL& value) {
  std::lock_guard<std::mutex> guard(CrSec);
  FCSURLs = value;
}

void TQEL8Client::AddCSURL(const std::string& url) {
  std::lock_guard<std::mutex> guard(CrSec);
  FCSURLs.push_back(url);
}

// Only the first equal entry is erased, so a URL added twice stays once.
bool TQEL8Client::RemoveCSURL(const std::string& url) {
  std::lock_guard<std::mutex> guard(CrSec);
  const auto it = std::find(FCSURLs.begin(), FCSURLs.end(), url);
  if (it == FCSURLs.end()) return false;
  FCSURLs.erase(it);
  return true;
}

TCompression TQEL8Client::Compression() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FCompression;
}

void TQEL8Client::SetCompression(TCompression value) {
  std::lock_guard<std::mutex> guard(CrSec);
  FCompression = value;
}

int32_t TQEL8Client::ConnectTimeout() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FConnectTimeout;
}

int32_t TQEL8Client::ReceiveTimeout() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FReceiveTimeout;
}

int32_t TQEL8Client::SendTimeout() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FSendTimeout;
}

// These are stored unclamped, unlike the limits set below.
void TQEL8Client::SetTimeouts(int32_t connectMs, int32_t receiveMs, int32_t sendMs) {
  std::lock_guard<std::mutex> guard(CrSec);
  FConnectTimeout = connectMs;
  FReceiveTimeout = receiveMs;
  FSendTimeout = sendMs;
}

std::string TQEL8Client::IniPath() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FIniPath;
}

// Records the path only; nothing is reread.
void TQEL8Client::SetIniPath(const std::string& value) {
  std::lock_guard<std::mutex> guard(CrSec);
  FIniPath = value;
}

std::string TQEL8Client::CAFile() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FCAFile;
}

void TQEL8Client::SetCAFile(const std::string& value) {
  std::lock_guard<std::mutex> guard(CrSec);
  FCAFile = value;
}

int32_t TQEL8Client::ParallelReads() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FParallelReads;
}

int32_t TQEL8Client::MaxAnswerMB() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FMaxAnswerMB;
}

int32_t TQEL8Client::NodeDeadlineMs() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FNodeDeadlineMs;
}

// Example: 500 becomes 1000, and 100000000 becomes 86400000.
void TQEL8Client::SetNodeDeadlineMs(int32_t value) {
  std::lock_guard<std::mutex> guard(CrSec);
  FNodeDeadlineMs = std::clamp(value, MinNodeDeadlineMs, MaxNodeDeadlineMs);
}

void TQEL8Client::SetMaxAnswerMB(int32_t value) {
  std::lock_guard<std::mutex> guard(CrSec);
  FMaxAnswerMB = std::clamp(value, 1, MaxMaxAnswerMB);
}

int32_t TQEL8Client::MaxTableFileMB() const {
  std::lock_guard<std::mutex> guard(CrSec);
  return FMaxTableFileMB;
}

void TQEL8Client::SetMaxTableFileMB(int32_t value) {
  std::lock_guard<std::mutex> guard(CrSec);
  FMaxTableFileMB = std::clamp(value, 1, MaxMaxAnswerMB);
}

namespace {

// Raised by both LoadList and SendRequest when the exchange returns a null answer.
constexpr const char* kNoAnswerObject = "The Common Server sent no answer object";

// The first child element of that name, or an empty node.
pugi::xml_node Step(const pugi::xml_node& node, const char* name) {
  // An empty node passes through as itself, so a chain of Step calls stays empty from the first
  // missing level on, and the row loop then sees no rows.
  return node ? node.child(name) : node;
}

// Example: a row with GUID="g" and no FS_GUID gives "g"; when both attributes are missing or
// empty, the result is empty.
std::string AttributeOr(const pugi::xml_node& row, const char* name, const char* fallback) {
  const std::string value = row.attribute(name).value();
  return value.empty() ? row.attribute(fallback).value() : value;
}

// The key under which a node name is compared: its Unicode full case folding, so "узел_а" and "УЗЕЛ_А" (or
// "Straße" and "STRASSE") are one name. A name that is not valid UTF-8 is kept apart, by its bytes with only
// ASCII letters folded: decoding would turn different damaged bytes into the same replacement character.
std::string NameKey(const std::string& name) {
  std::string key;
  // ICU takes an int32_t length, so a longer name goes straight to the byte key.
  if (name.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::string back;
    text.toUTF8String(back);
    // Valid UTF-8 comes back from the round trip byte for byte; damaged input comes back changed,
    // so it falls through to the byte key.
    if (back == name) {
      icu::UnicodeString folded(text);
      folded.foldCase(U_FOLD_CASE_DEFAULT);
      // The "u" and "b" prefixes keep the two kinds of key apart: "ABC" gives "uabc", while a name
      // with invalid bytes gives "b" plus its bytes, so the two kinds never collide.
      key = "u";
      folded.toUTF8String(key);
      return key;
    }
  }
  // Only A to Z are lowered; bytes of 0x80 and above stay as they are.
  key = "b" + name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The names of a node list, compared without regard to case; one lookup per row keeps a long answer linear.
class TNodeNames {
 public:
  // The set is seeded from the list's existing names, so rows matching nodes appended by an
  // earlier call are also skipped.
  explicit TNodeNames(const TNodeList& list) {
    for (const auto& entry : list) FKeys.insert(NameKey(entry.first));
  }
  // Adds the name; false when the list already holds it.
  bool Add(const std::string& name) { return FKeys.insert(NameKey(name)).second; }

 private:
  std::unordered_set<std::string> FKeys;
};

}  // namespace

// Exposes the internal key so callers compare names exactly as the node list does.
std::string NodeNameKey(const std::string& name) {
  return NameKey(name);
}

// Example: list holds "Node_A" and the rows are "NODE_A", "" and "Node_B". Only "Node_B" is
// appended; with skipped given, "NODE_A" and "" go there in that order. Without skipped, those
// rows are dropped before any data is built.
void AddNodeListRows(const std::string& packetText, TNodeList& list, TNodeList* skipped) {
  // Returns before parsing, so an empty answer never raises the XML error.
  if (packetText.empty()) return;
  pugi::xml_document doc;
  ParseXmlPacket(packetText, doc);
  const pugi::xml_node rowData =
      Step(Step(Step(Step(doc.document_element(), "DATAOUT"), "DATASET"), "DATAPACKET"), "ROWDATA");
  TNodeNames names(list);
  for (const auto& row : rowData.children("ROW")) {
    const std::string name = row.attribute("FS_NAME").value();
    const bool listed = !name.empty() && names.Add(name);
    if (!listed && skipped == nullptr) continue;
    auto data = std::make_shared<TQEL_ServiceData>();
    data->StructureName = name;
    data->FSName = name;
    data->FSGUID = AttributeOr(row, "FS_GUID", "GUID");
    data->FSTypeGUID = AttributeOr(row, "FS_TYPE_GUID", "TYPE_GUID");
    data->FSTypeName = AttributeOr(row, "FS_TYPE_NAME", "NAME_1");
    data->FSURL = row.attribute("URL").value();
    (listed ? list : *skipped).emplace_back(name, std::move(data));
  }
}

// Two catch levels: the inner one takes only the exchange's own failure, storing its text without
// logging and leaving the result at 1. The outer one takes failures in building the service or
// request, a null answer, decoding and parsing; it logs them and sets *failure.
int32_t TQEL8Client::LoadList(const std::string& CS_URL, std::unique_ptr<TServerAnswer>& SrvAnswer,
                              TNodeList& NodeList, const std::atomic<bool>* cancel, std::string* failure,
                              TNodeList* skipped) {
  int32_t result = 1;
  WriteLog(3, "Get QEL8 services list...", 0);
  try {
    // One copy for the service and the request, taken before talking: the exchange runs without CrSec.
    const TExchangeSettings settings = ExchangeSettings();
    const auto service = ServiceFor(settings, CS_URL, cancel);
    const auto request = RequestFor(settings, NodeListStructure, caRead, "");
    bool called = false;
    try {
      SrvAnswer = service->SetClientRequest(*request);
      called = true;
    } catch (const std::exception& e) {
      if (failure != nullptr) *failure = e.what();
    }
    if (called) {
      // Throwing here sends a null answer to the outer catch, so it is logged and returns 1.
      if (!SrvAnswer) throw std::runtime_error(kNoAnswerObject);
      AddNodeListRows(DecodePacket(SrvAnswer->XMLDataPacket, SrvAnswer->Compression), NodeList, skipped);
      result = 0;
    }
  } catch (const std::exception& e) {
    if (failure != nullptr) *failure = e.what();
    WriteErrorLog(e, " QEL8 Client Class", "\"Get QEL8 services list\"");
  }
  // The finishing line is logged on every path, with the final code.
  WriteLog(3, "Finish \"Get QEL8 services list\", code - " + std::to_string(result), 0);
  return result;
}

// Unlike LoadList, nothing is caught here; every failure reaches the caller.
std::string TQEL8Client::SendRequest(const std::string& URL, const std::string& StructName,
                                     TClientAction cAction, const std::string& FSGUID,
                                     const std::atomic<bool>* cancel) {
  const TExchangeSettings settings = ExchangeSettings();
  const auto service = ServiceFor(settings, URL, cancel);
  const auto request = RequestFor(settings, StructName, cAction, FSGUID);
  const auto answer = service->SetClientRequest(*request);
  if (!answer) throw std::runtime_error(kNoAnswerObject);
  return DecodePacket(answer->XMLDataPacket, answer->Compression);
}

}  // namespace qel
