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
int32_t TQEL8Client::Init(const std::string& IniFile) {
  std::lock_guard<std::recursive_mutex> guard(CrSec);
  int32_t result = 1;
  InitLog("log_Client");
  TIniFile ini(IniFile);
  IniPath = IniFile;

  for (const auto& key : ini.ReadSection(IniSectionCS)) {
    const std::string url = ini.ReadString(IniSectionCS, key, "");
    if (!url.empty()) CSURLs.push_back(url);
  }

  ConnectTimeout = ini.ReadInteger(IniSectionConnection, "ConnectTimeout", DefaultTimeoutMs);
  ReceiveTimeout = ini.ReadInteger(IniSectionConnection, "ReceiveTimeout", DefaultTimeoutMs);
  SendTimeout = ini.ReadInteger(IniSectionConnection, "SendTimeout", DefaultTimeoutMs);
  CAFile = ini.ReadString(IniSectionConnection, "CAFile", "");
  // A load never needs more requests in flight than it has tables; below one nothing would be read.
  ParallelReads = std::clamp(ini.ReadInteger(IniSectionConnection, "ParallelReads", DefaultParallelReads), 1,
                             MaxParallelReads);
  // No answer is worth holding gigabytes for; below one MiB even a node list might not fit.
  MaxAnswerMB =
      std::clamp(ini.ReadInteger(IniSectionConnection, "MaxAnswerMB", DefaultMaxAnswerMB), 1, MaxMaxAnswerMB);

  const std::string compression = ini.ReadString(IniSectionCSConnection, "Compression", "c_Base64");
  if (const auto found = CompressionFromIdentifier(compression, true)) {
    Compression = *found;
  } else {
    // A value no request could be encoded with would silently break every exchange; use the plain mode.
    Compression = c_Base64;
    WriteLog(2, "[WARNING] unknown Compression \"" + compression + "\" in INI file, c_Base64 is used", 0);
  }

  IGUID = ini.ReadString(IniSectionClType, "i_Guid", "");
  if (IGUID.empty()) {
    // Kept even when it cannot be stored, so this run's requests still carry an instance GUID.
    IGUID = NewGUIDString();
    ini.WriteString(IniSectionClType, "i_Guid", IGUID);
  }

  if (!CSURLs.empty()) {
    result = 0;
    WriteLog(3, "INI file is loaded", 0);
  } else {
    WriteLog(0, "[ERROR] load INI file", 0);
  }
  return result;
}

std::shared_ptr<VYLCommonWS> TQEL8Client::Service(const std::string& URL,
                                                  const std::atomic<bool>* cancel) const {
  std::lock_guard<std::recursive_mutex> guard(CrSec);
  TServiceOptions options;
  options.CAFile = CAFile;
  options.Cancel = cancel;
  options.MaxAnswerBytes = static_cast<std::size_t>(MaxAnswerMB) << 20;
  return GetVYLCommonWS(URL, ConnectTimeout, ReceiveTimeout, SendTimeout, options);
}

std::unique_ptr<TClientRequest> TQEL8Client::CreateClientRequest(const std::string& StructName,
                                                                 TClientAction cAction,
                                                                 const std::string& FSGUID) {
  std::lock_guard<std::recursive_mutex> guard(CrSec);
  const std::string requestId = NewGUIDString();
  pugi::xml_document doc;
  pugi::xml_node packet = doc.append_child("PACKET");
  packet.append_child("CL_INFO").append_attribute("instance_guid") = IGUID.c_str();
  if (StructName == NodeListStructure) {
    pugi::xml_node filter = packet.append_child("FILTERS").append_child("FILTER");
    filter.append_attribute("field") = "FS_TYPE_GUID";
    filter.append_attribute("operator") = "=";
    filter.append_attribute("value") = QelNodeTypeGUID;
    filter.append_attribute("instance_guid") = IGUID.c_str();
  }
  auto request = std::make_unique<TClientRequest>();
  request->IDRequest = requestId;
  request->StructureName = EncodePacket(ToUTF8Text(StructName), Compression);
  request->ClientAction = cAction;
  request->FSGUID = EncodePacket(ToUTF8Text(FSGUID), Compression);
  request->XMLDataPacket = EncodePacket(ToUTF8Text(WriteXmlPacket(packet)), Compression);
  request->Compression = Compression;
  return request;
}

namespace {

constexpr const char* kNoAnswerObject = "The Common Server sent no answer object";

// The first child element of that name, or an empty node.
pugi::xml_node Step(const pugi::xml_node& node, const char* name) {
  return node ? node.child(name) : node;
}

std::string AttributeOr(const pugi::xml_node& row, const char* name, const char* fallback) {
  const std::string value = row.attribute(name).value();
  return value.empty() ? row.attribute(fallback).value() : value;
}

// The key under which a node name is compared: its Unicode full case folding, so "узел_а" and "УЗЕЛ_А" (or
// "Straße" and "STRASSE") are one name. A name that is not valid UTF-8 is kept apart, by its bytes with only
// ASCII letters folded: decoding would turn different damaged bytes into the same replacement character.
std::string NameKey(const std::string& name) {
  std::string key;
  if (name.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::string back;
    text.toUTF8String(back);
    if (back == name) {
      icu::UnicodeString folded(text);
      folded.foldCase(U_FOLD_CASE_DEFAULT);
      key = "u";
      folded.toUTF8String(key);
      return key;
    }
  }
  key = "b" + name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The names of a node list, compared without regard to case; one lookup per row keeps a long answer linear.
class TNodeNames {
 public:
  explicit TNodeNames(const TNodeList& list) {
    for (const auto& entry : list) FKeys.insert(NameKey(entry.first));
  }
  // Adds the name; false when the list already holds it.
  bool Add(const std::string& name) { return FKeys.insert(NameKey(name)).second; }

 private:
  std::unordered_set<std::string> FKeys;
};

}  // namespace

int32_t TQEL8Client::LoadList(const std::string& CS_URL, std::unique_ptr<TServerAnswer>& SrvAnswer,
                              TNodeList& NodeList, const std::atomic<bool>* cancel, std::string* failure) {
  int32_t result = 1;
  {
    std::lock_guard<std::recursive_mutex> guard(CrSec);
    WriteLog(3, "Get QEL8 services list...", 0);
    try {
      const auto service = Service(CS_URL, cancel);
      const auto request = CreateClientRequest(NodeListStructure, caRead, "");
      bool called = false;
      try {
        SrvAnswer = service->SetClientRequest(*request);
        called = true;
      } catch (const std::exception& e) {
        if (failure != nullptr) *failure = e.what();
      }
      if (called) {
        if (!SrvAnswer) throw std::runtime_error(kNoAnswerObject);
        const std::string text = DecodePacket(SrvAnswer->XMLDataPacket, SrvAnswer->Compression);
        if (!text.empty()) {
          pugi::xml_document doc;
          ParseXmlPacket(text, doc);
          const pugi::xml_node rowData =
              Step(Step(Step(Step(doc.document_element(), "DATAOUT"), "DATASET"), "DATAPACKET"), "ROWDATA");
          TNodeNames names(NodeList);
          for (const auto& row : rowData.children("ROW")) {
            const std::string name = row.attribute("FS_NAME").value();
            if (name.empty() || !names.Add(name)) continue;
            auto data = std::make_shared<TQEL_ServiceData>();
            data->StructureName = name;
            data->FSName = name;
            data->FSGUID = AttributeOr(row, "FS_GUID", "GUID");
            data->FSTypeGUID = AttributeOr(row, "FS_TYPE_GUID", "TYPE_GUID");
            data->FSTypeName = AttributeOr(row, "FS_TYPE_NAME", "NAME_1");
            data->FSURL = row.attribute("URL").value();
            NodeList.emplace_back(name, std::move(data));
          }
        }
        result = 0;
      }
    } catch (const std::exception& e) {
      if (failure != nullptr) *failure = e.what();
      WriteErrorLog(e, " QEL8 Client Class", "\"Get QEL8 services list\"");
    }
  }
  WriteLog(3, "Finish \"Get QEL8 services list\", code - " + std::to_string(result), 0);
  return result;
}

std::string TQEL8Client::SendRequest(const std::string& URL, const std::string& StructName,
                                     TClientAction cAction, const std::string& FSGUID,
                                     const std::atomic<bool>* cancel) {
  const auto service = Service(URL, cancel);
  const auto request = CreateClientRequest(StructName, cAction, FSGUID);
  const auto answer = service->SetClientRequest(*request);
  if (!answer) throw std::runtime_error(kNoAnswerObject);
  return DecodePacket(answer->XMLDataPacket, answer->Compression);
}

}  // namespace qel
