#include "editor/Snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "fileio/FileLock.h"
#include "fileio/FileReplacement.h"
#include "fileio/RegularFile.h"
#include "fileio/SysCalls.h"
#include "logging/DataFolders.h"
#include "logging/Log.h"
#include "logging/LogFile.h"
#include "packets/DataPacket.h"
#include "packets/TableFileReader.h"
#include "protocol/IniFile.h"
#include "text/Translatable.h"
#include "text/UserText.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInfoFile = "snapshot.ini";
constexpr const char* kSection = "Snapshot";
constexpr const char* kTablesSection = "Tables";
// Snapshots are filled in a folder of this name and a number, then renamed to their time stamp.
constexpr std::string_view kWorkPrefix = ".tmp-";

std::string TableFile(const std::string& table) {
  return table + ".xml";
}

// A URL without "user:password@": the snapshot's INI is no place for a secret.
std::string WithoutUserInfo(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto hostStart = scheme + 3;
  const auto pathStart = url.find_first_of("/?#", hostStart);
  const auto at = url.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
  if (at == std::string::npos || at < hostStart) return url;
  return url.substr(0, hostStart) + url.substr(at + 1);
}

// Server text goes into a line of the INI: no line breaks or other control characters.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

// A node folder's name must fit the 255 bytes a file system allows, with room to spare: a longer name or
// GUID keeps its start and gets a hash of the whole, so two long names that start alike stay apart.
constexpr std::size_t kMaxNamePart = 120;
constexpr std::size_t kMaxGUIDPart = 100;

std::string Fnv1aHex(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// text with every character that could leave the folder or confuse a file system replaced by "_", shortened
// to at most limit bytes (never inside a UTF-8 character).
std::string PlainName(const std::string& text, std::size_t limit) {
  std::string name = text;
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain =
        u >= 0x80 || std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '{' || c == '}' || c == ' ';
    if (!plain) c = '_';
  }
  if (name.size() <= limit) return name;
  const std::string hash = "~" + Fnv1aHex(text);
  std::size_t keep = limit - hash.size();
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + hash;
}

// The order of a node's snapshots: by time stamp, then by the number after it ("_2" ... "_10").
std::pair<std::string, long> StampKey(const std::string& stamp) {
  constexpr std::size_t kStampLength = 19;  // "YYYY-MM-DD_HH-MM-SS"
  if (stamp.size() <= kStampLength + 1 || stamp[kStampLength] != '_') return {stamp, 1};
  const std::string number = stamp.substr(kStampLength + 1);
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
    return {stamp, 1};
  return {stamp.substr(0, kStampLength), std::stol(number)};
}

bool StampBefore(const std::string& a, const std::string& b) {
  return StampKey(a) < StampKey(b);
}

std::string TimeStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::optional<TSnapshotInfo> ReadInfo(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_regular_file(folder / kInfoFile, ec)) return std::nullopt;
  TIniFile ini((folder / kInfoFile).string());
  TSnapshotInfo info;
  info.Folder = folder.string();
  info.Time = folder.filename().string();
  info.URL = ini.ReadString(kSection, "URL", "");
  info.NodeName = ini.ReadString(kSection, "Node", "");
  info.NodeGUID = ini.ReadString(kSection, "GUID", "");
  info.Action = ini.ReadString(kSection, "Action", "");
  info.ClientGUID = ini.ReadString(kSection, "Client", "");
  for (const auto& table : ini.ReadSection(kTablesSection))
    info.Tables.emplace_back(table, ini.ReadInteger(kTablesSection, table, -1));
  return info;
}

// The node's snapshot folders in time order, oldest first.
std::vector<fs::path> SnapshotFolders(const fs::path& nodeFolder) {
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(nodeFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || !it->is_directory(ec)) continue;
    if (fs::is_regular_file(it->path() / kInfoFile, ec)) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return StampBefore(a.filename().string(), b.filename().string());
  });
  return folders;
}

}  // namespace

int TSnapshotInfo::TotalRows() const {
  int total = 0;
  for (const auto& [table, rows] : Tables) total += std::max(rows, 0);
  return total;
}

TSnapshotSettings ReadSnapshotSettings(const std::string& iniPath) {
  TSnapshotSettings settings;
  const auto log = AppLog();
  const std::string logFile = log ? log->CurrentFileName() : std::string();
  // Without a log file, where the log would be: beside the program, or the user's folder when that is not
  // writable. A relative root would scatter snapshots into whatever folder the program was started in.
  const fs::path logFolder =
      !logFile.empty() ? fs::path(logFile).parent_path() : fs::path(DataFolders().Logs).parent_path();
  settings.Root = (logFolder.parent_path() / "Snapshots").string();
  if (iniPath.empty()) return settings;
  TIniFile ini(iniPath);
  const std::string folder = ini.ReadString("Snapshots", "Folder", "");
  if (!folder.empty()) settings.Root = folder;
  settings.Keep = ini.ReadInteger("Snapshots", "Keep", DefaultSnapshotKeep);
  return settings;
}

std::string SnapshotNodeFolder(const std::string& nodeName, const std::string& nodeGUID) {
  std::string name = PlainName(nodeName, kMaxNamePart) + "_" + PlainName(nodeGUID, kMaxGUIDPart);
  if (name[0] == '.' || name[0] == ' ') name[0] = '_';
  return name;
}

std::optional<std::string> SnapshotNodeProblem(const std::string& folder, const std::string& nodeGUID) {
  const auto info = ReadInfo(folder);
  if (!info) return "no snapshot.ini in " + folder + ": not a snapshot";
  if (info->NodeGUID != nodeGUID)
    return "the snapshot " + folder + " is of node " + info->NodeName + " " + info->NodeGUID + ", not of " +
           nodeGUID;
  return std::nullopt;
}

std::string SnapshotURL(const std::string& url) {
  return WithoutUserInfo(url);
}

TSnapshotInfo WriteSnapshot(const TSnapshotSettings& settings, const std::string& url,
                            const TQEL_ServiceData& node, const std::string& action,
                            const std::string& clientGUID, const TNodeTables& tables) {
  const fs::path nodeFolder = fs::path(settings.Root) / SnapshotNodeFolder(node.FSName, node.FSGUID);
  std::error_code ec;
  // Several writers may create the same folders at once: one that finds a folder made meanwhile tries again.
  for (int attempt = 0; attempt < 5 && !fs::is_directory(nodeFolder, ec); ++attempt)
    fs::create_directories(nodeFolder, ec);
  if (!fs::is_directory(nodeFolder, ec))
    ThrowShown(QEL_TRANSLATABLE("qel::editor", "Cannot create the snapshot folder %1"), nodeFolder.string());

  // Work folders of writers that were killed; a live writer holds its folder's lock.
  std::vector<std::string> abandoned;
  for (fs::directory_iterator it(nodeFolder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(kWorkPrefix)) abandoned.push_back(it->path().string());
  for (const std::string& folder : abandoned) RemoveAbandonedWorkItem(folder);

  // The work folder's lock is held until it is renamed into place or removed. A sweep may take the fresh
  // folder before it is locked: then another is made. Without such locks here the folder is written all
  // the same; no sweep can take it then either.
  std::random_device seed;
  fs::path work;
  int workFd = -1;
  for (int attempt = 1;; ++attempt) {
    work = nodeFolder / (std::string(kWorkPrefix) + std::to_string(seed()));
    if (!fs::create_directory(work, ec))
      ThrowShown(QEL_TRANSLATABLE("qel::editor", "Cannot create the snapshot folder %1: %2"), work.string(),
                 ec.message());
    workFd = SysCalls().Open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (workFd < 0) {
      const int err = errno;
      fs::remove_all(work, ec);
      // Another writer's sweep took the fresh folder before it could be locked: make another.
      if (err == ENOENT && attempt < 10) continue;
      ThrowShown(QEL_TRANSLATABLE("qel::editor", "Cannot create the snapshot folder %1: %2"), work.string(),
                 std::strerror(err));
    }
    if (!LockOpenWorkItem(workFd) || StillNamedBy(workFd, work.string())) break;
    ::close(workFd);
    if (attempt == 10)
      ThrowShown(
          QEL_TRANSLATABLE("qel::editor", "Cannot create the snapshot folder %1: taken by another writer"),
          work.string());
  }
  const struct TCloseWork {
    int Fd;
    ~TCloseWork() { ::close(Fd); }
  } closeWork{workFd};

  TSnapshotInfo info;
  info.URL = WithoutUserInfo(url);
  info.NodeName = node.FSName;
  info.NodeGUID = node.FSGUID;
  info.Action = action;
  info.ClientGUID = clientGUID;
  try {
    std::ostringstream ini;
    ini << "[" << kSection << "]\n"
        << "URL=" << OneLine(info.URL) << "\nNode=" << OneLine(info.NodeName)
        << "\nGUID=" << OneLine(info.NodeGUID) << "\nAction=" << OneLine(action)
        << "\nClient=" << OneLine(clientGUID) << "\n\n[" << kTablesSection << "]\n";
    for (int i = 0; i < tables.Count(); ++i) {
      TMemDataWithXML& table = tables.Table(i);
      const bool held = table.Active();
      ReplaceFileContents((work / TableFile(table.Name)).string(),
                          held ? WriteTableRows(table, true, false) : std::string());
      const int rows = held ? table.RecordCount() : -1;
      info.Tables.emplace_back(table.Name, rows);
      ini << table.Name << "=" << rows << "\n";
    }
    ReplaceFileContents((work / kInfoFile).string(), ini.str());
    // The stamp is the folder's name; a second snapshot in the same second gets the next free suffix.
    const std::string stamp = TimeStamp();
    for (int n = 1;; ++n) {
      info.Time = n == 1 ? stamp : stamp + "_" + std::to_string(n);
      const fs::path target = nodeFolder / info.Time;
      // Through the seam like every other move into place, so a failed move can be shown to leave nothing.
      if (SysCalls().Rename(work.c_str(), target.c_str()) == 0) {
        info.Folder = target.string();
        break;
      }
      if ((errno != EEXIST && errno != ENOTEMPTY) || n >= 100)
        ThrowShown(QEL_TRANSLATABLE("qel::editor", "Cannot store the snapshot %1: %2"), target.string(),
                   std::strerror(errno));
    }
    SyncFolder(nodeFolder);
  } catch (...) {
    fs::remove_all(work, ec);
    throw;
  }
  WriteLog(4, "Snapshot of " + node.FSName + " stored in " + info.Folder);

  if (settings.Keep > 0) {
    auto folders = SnapshotFolders(nodeFolder);
    for (size_t i = 0; i + static_cast<size_t>(settings.Keep) < folders.size(); ++i) {
      fs::remove_all(folders[i], ec);
      if (!ec)
        WriteLog(4,
                 "Snapshot " + folders[i].string() + " dropped (Keep=" + std::to_string(settings.Keep) + ")");
    }
  }
  return info;
}

void DropSnapshot(const TSnapshotInfo& info) {
  if (info.Folder.empty()) return;
  std::error_code ec;
  fs::remove_all(info.Folder, ec);
  WriteLog(4, "Snapshot " + info.Folder +
                  (ec ? " could not be dropped: " + ec.message() : " dropped: nothing was written"));
}

std::vector<TSnapshotInfo> ListSnapshots(const std::string& root, const std::string& nodeGUID,
                                         const std::string& url) {
  std::vector<TSnapshotInfo> list;
  // The folder's name only narrows the search: a server may give a node a GUID that ends like another's.
  const std::string suffix = "_" + SnapshotNodeFolder("", nodeGUID).substr(1);
  const std::string server = WithoutUserInfo(url);
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(suffix) || !it->is_directory(ec)) continue;
    for (const auto& folder : SnapshotFolders(it->path())) {
      auto info = ReadInfo(folder);
      if (info && info->NodeGUID == nodeGUID && info->URL == server) list.push_back(std::move(*info));
    }
  }
  std::sort(list.begin(), list.end(),
            [](const TSnapshotInfo& a, const TSnapshotInfo& b) { return StampBefore(b.Time, a.Time); });
  return list;
}

TTableFileLimits TableFileLimitsOf(const TQEL8Client* client) {
  TTableFileLimits limits;
  if (client) limits.MaxFileBytes = static_cast<std::size_t>(client->MaxTableFileMB()) << 20;
  return limits;
}

TLoadReport LoadTableFolder(const std::string& folder, const TTableFileLimits& limits) {
  TLoadReport report;
  for (const std::string& name : FullLoadTables()) {
    const fs::path path = fs::path(folder) / TableFile(name);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      report.Failed.push_back(name);
      report.Reasons[name] = "no " + TableFile(name);
      continue;
    }
    auto table = std::make_unique<TMemDataWithXML>();
    std::string damage;
    try {
      // A row at a time where the file allows, so a large table costs little more than the table.
      const TTableFileReader reader(limits.MaxFileBytes, limits.DecodeBudget);
      if (reader.Load(*table, path.string()) != TTableFileRead::Empty && !table->Active())
        damage = "no data packet";
    } catch (const EFileReadError& e) {
      damage = e.what();
    } catch (const std::exception& e) {
      damage = e.what();
    }
    if (!damage.empty()) {
      report.Damaged.push_back(name);
      report.Reasons[name] = path.string() + ": " + damage;
      table = std::make_unique<TMemDataWithXML>();
    }
    report.Tables.push_back({name, std::move(table)});
  }
  return report;
}

std::unique_ptr<TSnapshotResult> TakeSnapshot(const TNodeLink& link, int parallelReads,
                                              const TSnapshotSettings& settings, const std::string& action,
                                              const std::vector<std::string>& replacing) {
  auto result = std::make_unique<TSnapshotResult>();
  TLoadReport read = LoadFromNode(link, parallelReads);
  std::vector<TUserText> problems;
  if (read.Cancelled) problems.push_back(TUserText(QEL_TRANSLATABLE("qel::editor", "cancelled")));
  if (read.Tables.empty() && !read.Cancelled)
    problems.push_back(TUserText(QEL_TRANSLATABLE("qel::editor", "the node did not answer")));
  for (auto& t : read.Tables) {
    const bool replaced = std::find(replacing.begin(), replacing.end(), t.Name) != replacing.end();
    const bool damaged = std::find(read.Damaged.begin(), read.Damaged.end(), t.Name) != read.Damaged.end();
    if (replaced && damaged)
      problems.push_back(TUserText("%1: %2", t.Name, read.Reasons[t.Name]));
    else if (replaced && !t.Table->Active() && IsRequiredTable(t.Name))
      problems.push_back(TUserText(QEL_TRANSLATABLE("qel::editor", "%1: the node sent no data"), t.Name));
  }
  for (const auto& name : read.Failed)
    if (std::find(replacing.begin(), replacing.end(), name) != replacing.end())
      problems.push_back(TUserText("%1: %2", name, read.Reasons[name]));
  for (auto& t : read.Tables) result->Live.Add(t.Name, std::move(t.Table));
  if (!problems.empty()) {
    result->ShownReason = problems.front();
    for (size_t i = 1; i < problems.size(); ++i)
      result->ShownReason = TUserText("%1; %2", result->ShownReason, problems[i]);
    result->Reason = result->ShownReason.English();
    WriteLog(0, "[WRN] No snapshot of " + link.Node.FSName + ": " + result->Reason);
    return result;
  }
  try {
    result->Info = WriteSnapshot(settings, link.URL, link.Node, action,
                                 link.Client ? link.Client->IGUID() : "", result->Live);
    result->Ok = true;
  } catch (const std::exception& e) {
    result->Reason = e.what();
    result->ShownReason = UserTextOf(e);
    WriteLog(0, "[WRN] No snapshot of " + link.Node.FSName + ": " + result->Reason);
  }
  return result;
}

}  // namespace qel
