#include "store/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <stdexcept>

#include "logging/Log.h"
#include "packets/DataPacket.h"
#include "store/Schema.h"

namespace qel {
namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int CreateMappingTables(T_SQLite_DB& db, TSettingsLock* lock) {
  try {
    db.StartTransact(lock);
    for (const auto& table : SettingsTables()) db.ExecuteSQL(std::string(table.CreateSQL), lock);
    db.StopTransact(lock);
    return sqlOK;
  } catch (...) {
    WriteErrorLog(std::current_exception(), "Viewer Structure", "Create Mapping tables");
    return sqlCreateTablesFailed;
  }
}

TNewSettingsFile::TNewSettingsFile(std::string targetPath) : FTarget(std::move(targetPath)) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".new-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    FWork = FTarget + suffix;
    // Created empty here (SQLite takes an empty file as a new database), so no other writer gets the name.
    const int fd = ::open(FWork.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    if (errno != EEXIST) return;
  }
}

TNewSettingsFile::~TNewSettingsFile() {
  if (!FCommitted) ::unlink(FWork.c_str());
}

void TNewSettingsFile::Commit() {
  // The data must be on disk before the name points at it, or a crash could leave an empty settings file.
  SyncPath(FWork, O_RDONLY);
  if (::rename(FWork.c_str(), FTarget.c_str()) != 0)
    throw std::runtime_error("Cannot write " + FTarget + ": " + std::strerror(errno));
  FCommitted = true;
  SyncPath(FolderOf(FTarget), O_RDONLY | O_DIRECTORY);
}

std::optional<std::string> ReadTablePacket(TSQLiteQuery& query, TSettingsLock* lock,
                                           const std::string& tableName) {
  SetQueryText(query, "select * from sqlite_master where type = 'table' and tbl_name = :TAB");
  query.SetParam("TAB", tableName);
  OpenQuery(&query, lock);
  if (query.RecordCount() == 0) return std::nullopt;
  SetQueryText(query, "select * from " + QuoteIdentifier(tableName));
  OpenQuery(&query, lock);
  std::string packet = WriteDataPacket(query, true, false);
  query.Close();
  return packet;
}

std::string GetXMLDSFromDB(T_QEL8_DB& db, const std::string& tableName) {
  try {
    if (!db.qChangeTAB) throw ESQLiteError("Settings file is not open: " + db.DB_SQLite_Path, 21);
    auto packet = ReadTablePacket(*db.qChangeTAB, SettingsLock().get(), tableName);
    if (!packet) {
      WriteLog(0, "Table \"" + tableName + "\" not found!");
      return {};
    }
    return *packet;
  } catch (...) {
    WriteErrorLog(std::current_exception(), "Viewer Structure", "Get XML DS From DB");
    return {};
  }
}

std::vector<TTableRows> ListTables(TSQLiteQuery& query, TSettingsLock* lock) {
  SetQueryText(query, "select name from sqlite_master where type = 'table' order by rowid");
  OpenQuery(&query, lock);
  std::vector<TTableRows> tables;
  for (bool row = query.First(); row; row = query.Next())
    tables.push_back({std::get<std::string>(query.FieldValue(0)), 0});
  for (auto& table : tables) {
    SetQueryText(query, "select count(*) from " + QuoteIdentifier(table.Name));
    OpenQuery(&query, lock);
    table.Rows = std::get<int64_t>(query.FieldValue(0));
  }
  query.Close();
  return tables;
}

}  // namespace qel
