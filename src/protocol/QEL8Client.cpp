#include "protocol/QEL8Client.h"

#include <strings.h>

#include "logging/Log.h"
#include "protocol/Guid.h"
#include "protocol/IniFile.h"

namespace qel {
namespace {

constexpr TCompression kCompressions[] = {c_Base64, c_Base64_LZ, c_Base64_ZLib};

}  // namespace

const char* CompressionName(TCompression value) {
  switch (value) {
    case c_Base64:
      return "c_Base64";
    case c_Base64_LZ:
      return "c_Base64_LZ";
    case c_Base64_ZLib:
      return "c_Base64_ZLib";
  }
  return "";
}

bool CompressionFromName(const std::string& name, TCompression& value) {
  for (const TCompression c : kCompressions) {
    if (::strcasecmp(name.c_str(), CompressionName(c)) == 0) {
      value = c;
      return true;
    }
  }
  return false;
}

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

  const std::string compression = ini.ReadString(IniSectionCSConnection, "Compression", "c_Base64");
  if (!CompressionFromName(compression, Compression)) {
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

}  // namespace qel
