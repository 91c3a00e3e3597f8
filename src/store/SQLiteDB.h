// T_SQLite_DB: one settings database (connection, scratch statement, transactions), plus the program-wide
// default connection and settings lock and the statement runners that time every statement. UI thread
// only; SettingsLock guards a connection in case another thread ever shares it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "store/SQLiteConnection.h"
#include "store/SQLiteQuery.h"
#include "store/SQLiteTable.h"

namespace qel {

// Result codes of the settings store.
inline constexpr int sqlOK = 0;
inline constexpr int sqlNoPath = 9000;
inline constexpr int sqlNoConnection = 9002;
inline constexpr int sqlPrepareFailed = 9003;
inline constexpr int sqlCreateTablesFailed = 9004;
inline constexpr int sqlConnectFailed = 9006;
inline constexpr int sqlCleanupFailed = 1;

using TSettingsLock = std::recursive_mutex;

// The connection shared by every T_SQLite_DB that asks for the default; absent (nullptr) until the node
// window opens a settings file with CreateZConnection, and freed by it afterwards. Statements keep a plain
// pointer to it, so the T_QEL8_DB objects on it must be freed first.
std::unique_ptr<TSQLiteConnection>& DefaultConnection();

// The lock handed to the runners as CrSec by the node window and the cleanups; absent until EnsureLock.
std::unique_ptr<TSettingsLock>& SettingsLock();

// Creates the lock when absent.
void EnsureLock(std::unique_ptr<TSettingsLock>& Lock);

// Nothing (0) when Connection exists. Otherwise creates it for Path, connects it and tunes it with the
// connection pragmas. Any error is logged (module "QEL Utils", action "CreateZConnection") and gives 9006;
// a connection created before the error stays in Connection.
int CreateZConnection(std::unique_ptr<TSQLiteConnection>& Connection, const std::string& Path);

// Runs the connection pragmas on a connected connection, then turns on defensive mode; a file in WAL mode
// stays in it (its journal is not switched off). Throws ESQLiteError (a file that is not a database or is
// locked by another program fails here).
void TuneConnection(TSQLiteConnection& connection);

// Closes the statement, sets its text and prepares it. Throws ESQLiteError when SQLite refuses the text.
void SetQueryText(TSQLiteQuery& query, const std::string& text);

// Runs query under CrSec and reports its time with WriteSQLLog. Without CrSec (or query) it writes
// "[ERROR] Execute Query -  Critical Section = nill " at level 0 and runs nothing. Errors of the statement
// pass to the caller, after the lock is released, and are not logged.
void ExecuteQuery(TSQLiteQuery* query, TSettingsLock* CrSec);

// As ExecuteQuery, opening the query for its rows; the time includes waiting for the lock. The message
// without CrSec or query is "[ERROR] Open Query - Critical Section = nill ".
void OpenQuery(TSQLiteQuery* query, TSettingsLock* CrSec);

class T_SQLite_DB {
 public:
  T_SQLite_DB() = default;
  // Frees TempQuery, then disconnects and frees PacketConnect; DefaultConnection is left alone.
  virtual ~T_SQLite_DB();
  T_SQLite_DB(const T_SQLite_DB&) = delete;
  T_SQLite_DB& operator=(const T_SQLite_DB&) = delete;

  // A transaction begun by StartTransact is open.
  bool InTransaction = false;
  // The object's own connection, made by SetConnect(false).
  std::unique_ptr<TSQLiteConnection> PacketConnect;
  // The connection in use: PacketConnect or DefaultConnection; not owned.
  TSQLiteConnection* PZConnect = nullptr;
  // Path of the database file.
  std::string DB_SQLite_Path;
  // Scratch statement for transactions, ExecuteSQL and TableExists.
  std::unique_ptr<TSQLiteQuery> TempQuery;

  // Connects to DefaultConnection (9002 when absent) or to an own connection on DB_SQLite_Path (9006 when
  // that fails); 9000 with the line "[ERROR] File not found - <path>" when the path is empty; 0 on success.
  // Other errors are logged (action "Create SQL connection. DB Path - <path>") and give 9002.
  int SetConnect(bool UseDefaultConnect);
  // Makes query on PZConnect with text sSQL when query is absent; nothing otherwise.
  void CreateQuery(std::unique_ptr<TSQLiteQuery>& query, const std::string& sSQL = {});
  // Makes a table object on PZConnect for TabName; the caller owns it.
  void CreateTable(std::unique_ptr<TSQLiteTable>& sSDS, const std::string& TabName);
  // Runs one statement through TempQuery and ExecuteQuery. Throws ESQLiteError when SetConnect has not
  // succeeded or SQLite refuses the statement.
  void ExecuteSQL(const std::string& sSQL, TSettingsLock* UserCrSec);
  // "BEGIN;" unless a transaction is open; marks it open even when ExecuteQuery skipped it for want of a
  // lock. Throws as ExecuteSQL.
  void StartTransact(TSettingsLock* CrSec);
  // "COMMIT;" only when a transaction is open. There is no rollback: after a failed statement the commit
  // keeps what was done. Throws as ExecuteSQL.
  void StopTransact(TSettingsLock* CrSec);
  // Whether the database has a table or other object of that name (bound, never spliced into SQL). Throws
  // EDatabaseError without CrSec (the count of an unopened statement is read), ESQLiteError as ExecuteSQL.
  bool TableExists(TSettingsLock* CrSec, const std::string& TabName);

 protected:
  TSQLiteQuery& RequireTempQuery();
};

}  // namespace qel
