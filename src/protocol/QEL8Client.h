// TQEL8Client: the Common Server client, one per program: registered URLs, transport time-outs, the
// compression of requests and the client's instance GUID, read from the client INI file.
// Its operations take CrSec, so a worker thread and the UI thread may both call them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "codec/Compression.h"

namespace qel {

using TArrayOfURL = std::vector<std::string>;

// The names of TCompression as they appear in the INI file.
const char* CompressionName(TCompression value);
// Looks a name up without regard to case; false when it names no value.
bool CompressionFromName(const std::string& name, TCompression& value);

// INI file layout.
inline constexpr const char* IniSectionCS = "CS";
inline constexpr const char* IniSectionConnection = "CONNECTION";
inline constexpr const char* IniSectionCSConnection = "CS_CONNECTION";
inline constexpr const char* IniSectionClType = "Cl_TYPE";
inline constexpr const char* IniSectionColor = "Color";
inline constexpr int32_t DefaultTimeoutMs = 300000;

class TQEL8Client {
 public:
  TQEL8Client() = default;
  TQEL8Client(const TQEL8Client&) = delete;
  TQEL8Client& operator=(const TQEL8Client&) = delete;

  // Reads the configuration from the INI file at IniFile. Returns 0 when at least one Common Server URL was
  // loaded, 1 otherwise. Throws std::runtime_error "Unable to write to <file>" when a new instance GUID
  // cannot be stored; the URLs, time-outs and compression are set by then.
  int32_t Init(const std::string& IniFile);

  std::string IGUID;
  TArrayOfURL CSURLs;
  TCompression Compression = c_Base64;
  int32_t ConnectTimeout = 0;
  int32_t ReceiveTimeout = 0;
  int32_t SendTimeout = 0;
  std::string IniPath;
  std::recursive_mutex CrSec;
};

}  // namespace qel
