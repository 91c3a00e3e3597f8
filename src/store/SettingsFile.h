// Settings files as a whole: creating the thirteen tables, writing a new file beside the old one and moving
// it into place only when complete, reading one table as the data packet the node window loads, and
// listing tables with their row counts. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/QEL8DB.h"
#include "store/SQLiteDB.h"

namespace qel {

class TFileReplacement;

// Runs the thirteen creation statements in order inside one transaction (StartTransact, ExecuteSQL,
// StopTransact with lock). 0 on success; the first failing statement stops them, is logged (module
// "Viewer Structure", action "Create Mapping tables") and gives 9004, with the transaction left open.
int CreateMappingTables(T_SQLite_DB& db, TSettingsLock* lock);

// A settings file being created: the new content goes into a fresh file beside the target (beside the file
// a symbolic link at the target leads to), which replaces that file only on Commit, with its mode and owner,
// so an existing file survives a failed write and keeps what the user set on it.
class TNewSettingsFile {
 public:
  // Reserves a fresh work file in the target's folder; never fails (if no work file can be made, WorkPath
  // names one that cannot be opened, so the connection to it fails and reports it, and Commit throws why).
  explicit TNewSettingsFile(std::string targetPath);
  // Removes the work file, and any journal SQLite left beside it, unless it was committed.
  ~TNewSettingsFile();
  TNewSettingsFile(const TNewSettingsFile&) = delete;
  TNewSettingsFile& operator=(const TNewSettingsFile&) = delete;

  const std::string& TargetPath() const { return FTarget; }
  // The path to connect to and fill; every connection to it must be closed before Commit.
  const std::string& WorkPath() const { return FWork; }
  // Flushes the work file to disk, moves it over the target in one step and flushes the folder. Throws
  // std::runtime_error "Cannot write <target>: <reason>" when that fails; the target then stays as it was
  // (unless only the folder could not be flushed) and the work file is gone.
  void Commit();

 private:
  std::string FTarget;
  std::string FWork;
  std::unique_ptr<TFileReplacement> FReplacement;  // null when no work file could be reserved
  std::string FReserveError;                       // the reason, then
};

// The data packet (blobs packed, not packed as a whole) of the table tableName of the database on query's
// connection, read through query under lock; nullopt when the file has no such table. With elementDepth, the
// packet's DATAPACKET element alone laid out that deep (packets/DataPacket.h WriteDataPacketElement), for an
// enclosing packet to take as it is. The name is looked up as a bound value and reaches SQL only as a quoted
// identifier. Throws ESQLiteError, EConvertError.
std::optional<std::string> ReadTablePacket(TSQLiteQuery& query, TSettingsLock* lock,
                                           const std::string& tableName,
                                           std::optional<int> elementDepth = std::nullopt);

// ReadTablePacket through db.qChangeTAB under SettingsLock, as the node window loads a file's table: a
// missing table writes "Table "<table>" not found!" at level 0; an error is logged (module "Viewer
// Structure", action "Get XML DS From DB"); both give "".
std::string GetXMLDSFromDB(T_QEL8_DB& db, const std::string& tableName);

struct TTableRows {
  std::string Name;
  int64_t Rows = 0;
};

// The tables of the database on query's connection in creation order with their row counts. Throws
// ESQLiteError (for a file that is not a database, among others).
std::vector<TTableRows> ListTables(TSQLiteQuery& query, TSettingsLock* lock);

}  // namespace qel
