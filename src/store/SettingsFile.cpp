/*
 * Creates the settings tables, manages a new settings file that is written beside its target and
 * moved over it on commit, and reads tables as data packets or lists them with row counts.
 * TNewSettingsFile owns a TFileReplacement that supplies the work path. Callers connect to
 * WorkPath, fill the file, close every connection and then call Commit. Database work runs through
 * the query or connection passed in, under the lock passed in. CreateMappingTables and
 * GetXMLDSFromDB log any exception and turn it into an error code or an empty result.
 */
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

#include "fileio/FileReplacement.h"
#include "logging/Log.h"
#include "packets/DataPacket.h"
#include "store/Schema.h"

namespace qel {

int CreateMappingTables(T_SQLite_DB& db, TSettingsLock* lock) {
  try {
    db.StartTransact(lock);
    // A failing statement throws out of the loop before StopTransact runs, so the statements after
    // it never run and the transaction stays open.
    for (const auto& table : SettingsTables()) db.ExecuteSQL(std::string(table.CreateSQL), lock);
    db.StopTransact(lock);
    return sqlOK;
  } catch (...) {
    WriteErrorLog(std::current_exception(), "Viewer Structure", "Create Mapping tables");
    return sqlCreateTablesFailed;
  }
}

TNewSettingsFile::TNewSettingsFile(std::string targetPath) : FTarget(std::move(targetPath)) {
  try {
    FReplacement = std::make_unique<TFileReplacement>(FTarget);
    FWork = FReplacement->WorkPath();
  } catch (const EFileReplaceError& e) {
    // The reason is kept so that Commit can report it, since the constructor does not throw.
    FReserveError = e.Reason();
    // Below a name that was never created, so a connection can neither open nor create it.
    FWork = FTarget + ".unreserved/settings";
  }
}

TNewSettingsFile::~TNewSettingsFile() {
  if (!FReplacement) return;
  // The replacement is released before the journal cleanup. The result of unlink is ignored, so a
  // suffix with no file beside the work file does no harm.
  FReplacement.reset();  // removes the work file unless it was committed
  // SQLite names its journals after the work file, which no one else uses: any left now is garbage.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((FWork + suffix).c_str());
}

void TNewSettingsFile::Commit() {
  // Without a reservation there is nothing to move, so the reason saved by the constructor goes
  // into the message.
  if (!FReplacement) throw std::runtime_error("Cannot write " + FTarget + ": " + FReserveError);
  try {
    FReplacement->Commit();
  } catch (const EFileReplaceError& e) {
    // The file-replacement error is rewrapped, so callers catch only std::runtime_error, with the
    // target named in it.
    throw std::runtime_error("Cannot write " + FTarget + ": " + e.Reason());
  }
}

std::optional<std::string> ReadTablePacket(TSQLiteQuery& query, TSettingsLock* lock,
                                           const std::string& tableName, std::optional<int> elementDepth) {
  // The name is first looked up in sqlite_master as a bound parameter, so an unknown name returns
  // nullopt here instead of failing in the select below.
  SetQueryText(query, "select * from sqlite_master where type = 'table' and tbl_name = :TAB");
  query.SetParam("TAB", tableName);
  OpenQuery(&query, lock);
  if (query.RecordCount() == 0) return std::nullopt;
  // The same query object is reused: setting new text replaces the lookup statement before the
  // table is read.
  SetQueryText(query, "select * from " + QuoteIdentifier(tableName));
  OpenQuery(&query, lock);
  std::string packet =
      elementDepth ? WriteDataPacketElement(query, true, *elementDepth) : WriteDataPacket(query, true, false);
  query.Close();
  return packet;
}

std::string GetXMLDSFromDB(T_QEL8_DB& db, const std::string& tableName) {
  try {
    // Without the query object the read cannot run. Throwing here lets the catch below log this
    // case like any other failure.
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
  // Ordering by rowid lists the tables in the order sqlite_master holds them.
  SetQueryText(query, "select name from sqlite_master where type = 'table' order by rowid");
  OpenQuery(&query, lock);
  std::vector<TTableRows> tables;
  // All names are collected before any counting, because each count reopens this same query and
  // would end this iteration.
  for (bool row = query.First(); row; row = query.Next())
    tables.push_back({std::get<std::string>(query.FieldValue(0)), 0});
  for (auto& table : tables) {
    SetQueryText(query, "select count(*) from " + QuoteIdentifier(table.Name));
    OpenQuery(&query, lock);
    // count(*) gives one integer row, which is read as int64_t; a value of any other type would
    // make std::get throw.
    table.Rows = std::get<int64_t>(query.FieldValue(0));
  }
  query.Close();
  return tables;
}

}  // namespace qel
