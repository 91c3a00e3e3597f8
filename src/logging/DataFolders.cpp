#include "logging/DataFolders.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "logging/Log.h"

namespace qel {
namespace {

// An empty folder stays empty: it names the current folder, as a bare program name does.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string WithoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool Absolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

// The XDG rules: a variable that is not an absolute path is invalid and must be ignored.
std::string BaseFolder(const std::string& variable, const std::string& home, const char* underHome) {
  if (Absolute(variable)) return WithSlash(variable);
  if (Absolute(home)) return WithSlash(WithSlash(home) + underHome);
  return {};
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string AccountHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return {};
  return found->pw_dir;
}

// Creates every missing level of folder; the XDG rules ask for 0700 so other users cannot read the
// settings and logs (which name servers and nodes).
void MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
}

}  // namespace

TDataFolders ChooseDataFolders(const std::string& exeFolder, bool exeFolderWritable, const TXdgEnv& env) {
  TDataFolders folders;
  folders.Config = WithSlash(exeFolder);
  folders.Logs = folders.Config + "Logs/";
  if (exeFolderWritable) return folders;
  folders.Fallback = true;
  const std::string config = BaseFolder(env.ConfigHome, env.Home, ".config");
  if (!config.empty()) folders.Config = WithSlash(config + kDataFolderName);
  const std::string state = BaseFolder(env.StateHome, env.Home, ".local/state");
  if (!state.empty()) folders.Logs = WithSlash(state + kDataFolderName) + "Logs/";
  return folders;
}

TXdgEnv ProcessXdgEnv() {
  TXdgEnv env{Env("HOME"), Env("XDG_CONFIG_HOME"), Env("XDG_STATE_HOME")};
  if (env.Home.empty()) env.Home = AccountHome();
  return env;
}

bool FolderWritable(const std::string& folder) {
  const std::string base = WithSlash(folder) + ".qel8-write-probe-" + std::to_string(::getpid()) + "-";
  // Another process (or thread) may be probing the same folder: a name taken is no answer, try the next one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string probe = base + std::to_string(attempt);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

TDataFolders DataFoldersFor(const std::string& exeFolder) {
  const TDataFolders folders = ChooseDataFolders(exeFolder, FolderWritable(exeFolder), ProcessXdgEnv());
  // Only the XDG places are made here: a folder that stayed beside the executable is the log's own business.
  const std::string besideExe = WithSlash(exeFolder);
  if (folders.Config != besideExe) MakeFolders(WithoutSlash(folders.Config));
  if (folders.Logs != besideExe + "Logs/") MakeFolders(WithoutSlash(folders.Logs));
  return folders;
}

TDataFolders DataFolders() {
  return DataFoldersFor(ExecutableFolder());
}

std::string DefaultIniPath(const std::string& fileName) {
  return DataFolders().Config + fileName;
}

std::string FallbackNote(const std::string& exeFolder, const std::string& settings, const std::string& logs) {
  return "Program folder " + WithoutSlash(exeFolder) + " is not writable: settings in " +
         WithoutSlash(settings) + ", logs in " + WithoutSlash(logs);
}

}  // namespace qel
