// The remotable types of the Common Server interface VYLCommonWS: plain values, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/Compression.h"

namespace qel {

enum TClientAction : int32_t {
  caRead = 0,
  caUpdateOrInsert = 1,
  ca2pUpdateOrInsert = 2,
  ca2pCommit = 3,
  ca2pRollback = 4
};

// Identifiers as they travel on the wire ("caRead", "c_Base64_LZ").
const char* ClientActionName(TClientAction value);
std::optional<TClientAction> ClientActionFromName(const std::string& name);
const char* CompressionIdentifier(TCompression value);
// Exact identifiers, as the SOAP encoding writes them; ignoreCase for names an administrator typed.
std::optional<TCompression> CompressionFromIdentifier(const std::string& name, bool ignoreCase = false);

struct TFeatureServer {
  std::string FeatureName;
  std::string FeatureTypeName;
  std::string FeatureTypeGUID;
  std::string InstanceGUID;
  std::string WSDL;
  std::string URL;
  std::string Port;
  std::string Service;
  std::string StructureNames;
  TCompression Compression = c_Base64;
  std::string IDRequest;
};

struct TServerAnswer {
  std::string XMLDataPacket;
  TCompression Compression = c_Base64;
  std::string IDRequest;
  std::string CSInfo;
};

struct TClientRequest {
  TClientAction ClientAction = caRead;
  std::string StructureName;
  std::string XMLDataPacket;
  TCompression Compression = c_Base64;
  std::string IDRequest;
  std::string CSInfo;
  std::string FSGUID;
  std::string FSTypeGUID;
};

// Contract of the service.
inline constexpr const char* VYLCommonWSNamespace = "urn:CommonServicesIntf-VYLCommonWS";
inline constexpr const char* VYLCommonWSTypesNamespace = "urn:CommonServicesIntf";
inline constexpr const char* VYLCommonWSInterfaceId = "{5173CC0C-2BB4-41BA-A5A7-DCFB42DF7A41}";
inline constexpr const char* VYLCommonWSPath = "/soap/VYLCommonWS";

// "urn:CommonServicesIntf-VYLCommonWS#" + operation.
std::string SoapActionFor(const std::string& operation);

// "http://" or "https://" + host + ":" + port + "/soap/VYLCommonWS", nothing validated or normalised.
std::string CommonServerURL(const std::string& host, const std::string& port, bool secure);

}  // namespace qel
