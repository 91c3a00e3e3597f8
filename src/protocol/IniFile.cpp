#include "protocol/IniFile.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qel {

// Kept out of the header so SimpleIni's converter settings stay in this file.
struct TIniFile::TParsed {
  CSimpleIniA ini;
};

TIniFile::TIniFile(std::string path) : FPath(std::move(path)) {
  Load();
}

TIniFile::~TIniFile() = default;

void TIniFile::Load() {
  std::ifstream in(FPath, std::ios::binary);
  std::ostringstream ss;
  if (in) ss << in.rdbuf();
  const std::string contents = ss.str();
  FIni = std::make_unique<TParsed>();
  CSimpleIniA& ini = FIni->ini;
  ini.SetUnicode(true);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetSpaces(false);  // "key=value", as administrators write it by hand
  ini.LoadData(contents.data(), contents.size());
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const char* v = FIni->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return v == nullptr ? def : std::string(v);
}

bool TIniFile::ParseInteger(const std::string& text, int32_t& value) {
  std::string s = text;
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  s = s.substr(b, s.find_last_not_of(" \t") - b + 1);
  bool negative = false;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  int base = 10;
  if (s.compare(i, 1, "$") == 0) {
    base = 16, i += 1;
  } else if (s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t acc = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return false;
    acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (acc > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    // Decimal values must fit the signed range; hexadecimal ones may use all 32 bits ("$FFFFFFFF" is -1).
    if (acc > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(acc)) : static_cast<int32_t>(acc);
    return true;
  }
  const auto bits = static_cast<uint32_t>(acc);
  value = negative ? static_cast<int32_t>(0u - bits) : static_cast<int32_t>(bits);
  return true;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  int32_t value = 0;
  return ParseInteger(ReadString(section, key, ""), value) ? value : def;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  CSimpleIniA::TNamesDepend keys;
  FIni->ini.GetAllKeys(section.c_str(), keys);
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& k : keys) out.emplace_back(k.pItem);
  return out;
}

void TIniFile::Store(const std::string& contents) const {
  const std::string failure = "Unable to write to " + FPath;
  // A file that exists but may not be written stays untouched, as a direct write would leave it.
  if (::access(FPath.c_str(), F_OK) == 0 && ::access(FPath.c_str(), W_OK) != 0)
    throw std::runtime_error(failure);
  // Write beside the file and move into place, so an interrupted write never loses the registered servers.
  const std::string temp = FPath + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(failure);
  size_t done = 0;
  bool ok = true;
  while (ok && done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), FPath.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error(failure);
  }
}

void TIniFile::SaveChanged() {
  std::string out;
  FIni->ini.Save(out);
  if (!out.empty() && out.back() != '\n') out += '\n';  // editors and shells expect a final line break
  try {
    Store(out);
  } catch (...) {
    Load();  // nothing was written: keep reading what the file holds
    throw;
  }
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Load();  // another writer (the registration dialog) may have changed the file since
  FIni->ini.SetValue(section.c_str(), key.c_str(), value.c_str());
  SaveChanged();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Load();
  if (!FIni->ini.Delete(section.c_str(), key.c_str(), false)) return;
  SaveChanged();
}

}  // namespace qel
