// Settings files as a whole: creating the thirteen tables, writing a new file beside the old one and moving
// it into place only when complete, reading one table as the data packet the node window loads, and
// listing tables with their row counts. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/QEL8DB.h"
#include "store/SQLiteDB.h"

namespace qel {

// Runs the thirteen creation statements in order inside one transaction (StartTransact, ExecuteSQL,
// StopTransact with lock). 0 on success; the first failing statement stops them, is logged (module
// "Viewer Structure", action "Create Mapping tables") and gives 9004, with the transaction left open.
int CreateMappingTables(T_SQLite_DB& db, TSettingsLock* lock);

// A settings file being created: the new content goes into a fresh file beside the target, which replaces
// the target only on Commit, so an existing file survives a failed write.
class TNewSettingsFile {
 public:
  // Reserves a fresh work file name in the target's folder; never fails (if no name can be reserved, the
  // connection to WorkPath fails and reports it).
  explicit TNewSettingsFile(std::string targetPath);
  // Removes the work file unless it was committed.
  ~TNewSettingsFile();
  TNewSettingsFile(const TNewSettingsFile&) = delete;
  TNewSettingsFile& operator=(const TNewSettingsFile&) = delete;

  const std::string& TargetPath() const { return FTarget; }
  // The path to connect to and fill; every connection to it must be closed before Commit.
  const std::string& WorkPath() const { return FWork; }
  // Flushes the work file to disk and moves it over the target in one step. Throws std::runtime_error
  // naming the target when that fails; the target then stays as it was.
  void Commit();

 private:
  std::string FTarget;
  std::string FWork;
  bool FCommitted = false;
};

// The data packet (blobs packed, not packed as a whole) of the table tableName of the database on query's
// connection, read through query under lock; nullopt when the file has no such table. The name is looked up
// as a bound value and reaches SQL only as a quoted identifier. Throws ESQLiteError, EConvertError.
std::optional<std::string> ReadTablePacket(TSQLiteQuery& query, TSettingsLock* lock,
                                           const std::string& tableName);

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
