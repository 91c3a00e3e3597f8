#include "protocol/CommonServerRegistry.h"

#include <algorithm>

#include "logging/Log.h"
#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"
#include "protocol/ServerLabels.h"
#include "text/Ascii.h"

namespace qel {

TRegisterResult AddCommonServer(TQEL8Client& client, const std::string& url) {
  TIniFile ini(client.IniPath());
  const auto keys = ini.ReadSection(IniSectionCS);
  for (const auto& key : keys) {
    if (ini.ReadString(IniSectionCS, key, "") == url) return TRegisterResult::rrDuplicate;
  }
  // "url" + (count + 1) may already exist after a deletion in the middle: take the next free number.
  auto taken = [&](const std::string& candidate) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const std::string& k) { return AsciiEqualNoCase(k, candidate); });
  };
  size_t number = keys.size() + 1;
  while (taken("url" + std::to_string(number))) ++number;
  const std::string key = "url" + std::to_string(number);
  // A label left under a free key belonged to a server removed by hand: the new one must not wear it.
  RemoveServerLabel(ini, key);
  ini.WriteString(IniSectionCS, key, url);
  client.AddCSURL(url);
  WriteLog(0, "New Common Server is registered, url = " + url, 0);
  return TRegisterResult::rrAdded;
}

bool RemoveCommonServer(TQEL8Client& client, const std::string& url) {
  TIniFile ini(client.IniPath());
  for (const auto& key : ini.ReadSection(IniSectionCS)) {
    if (ini.ReadString(IniSectionCS, key, "") != url) continue;
    // Label first: should the file fail between the two, the server is still registered with its label.
    RemoveServerLabel(ini, key);
    ini.DeleteKey(IniSectionCS, key);
    client.RemoveCSURL(url);
    WriteLog(0, "Common Server is removed, url = " + url, 0);
    return true;
  }
  return false;
}

}  // namespace qel
