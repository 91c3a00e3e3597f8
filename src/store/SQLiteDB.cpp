/*
 * Holds the process-wide default connection and settings lock, opens and tunes connections, and
 * runs statements under the lock with their time logged. T_SQLite_DB binds its statements to
 * PZConnect, which is either the shared default connection or a connection of its own. A scratch
 * TempQuery carries transactions, free SQL and table checks. SetConnect must come before
 * CreateQuery, because each statement takes the connection pointer it finds when it is made.
 */
#include "store/SQLiteDB.h"

#include <exception>

#include "logging/Log.h"
#include "packets/Errors.h"
#include "text/Ascii.h"

namespace qel {
namespace {

const char* const kModule = "QEL Utils";

const char* const kJournalPragma = "PRAGMA journal_mode = off";

// Tuned for a small local file: no memory mapping, a small page cache, temporary data in memory, no
// rollback journal, reads of uncommitted data allowed. SQLite ignores the pragmas it does not know.
const char* const kConnectionPragmas[] = {
    "PRAGMA ColumnMetaDataSupported = false;",
    "PRAGMA MMAP_SIZE=0;",
    "PRAGMA encoding = 'UTF-8'",
    "PRAGMA cache_size = 100",
    "PRAGMA read_uncommitted = true;",
    "PRAGMA temp_store = memory",
    kJournalPragma,
};

// Uses the connection's tick source, so a replaced source times the statements; a statement with
// no connection falls back to the system counter.
uint32_t TicksOf(const TSQLiteQuery& query) {
  return query.Connection() ? query.Connection()->TickCount() : SystemTickCount();
}

// Another program may have put the file in WAL mode and may still be using it. Leaving WAL needs that
// program gone (else "database is locked") and a connection that may write (else "disk I/O error"), and it
// would change how that program shares the file; WAL needs no rollback journal anyway.
bool InWalMode(TSQLiteConnection& connection) {
  TSQLiteQuery query(&connection, "PRAGMA journal_mode");
  query.Open();
  const auto* mode = query.RecordCount() == 1 ? std::get_if<std::string>(&query.FieldValue(0)) : nullptr;
  // Compared in upper case, so "wal" and "WAL" both count; any other mode or row count means not
  // WAL.
  return mode && AsciiUpper(*mode) == "WAL";
}

}  // namespace

std::unique_ptr<TSQLiteConnection>& DefaultConnection() {
  // Starts empty; something must fill it before SetConnect(true), or that call gives
  // sqlNoConnection.
  static std::unique_ptr<TSQLiteConnection> connection;
  return connection;
}

std::unique_ptr<TSettingsLock>& SettingsLock() {
  static std::unique_ptr<TSettingsLock> lock;
  return lock;
}

void EnsureLock(std::unique_ptr<TSettingsLock>& Lock) {
  // An existing lock is kept, so repeated calls share one lock.
  if (!Lock) Lock = std::make_unique<TSettingsLock>();
}

void TuneConnection(TSQLiteConnection& connection) {
  TSQLiteQuery scratch(&connection);
  for (const char* pragma : kConnectionPragmas) {
    if (pragma == kJournalPragma && InWalMode(connection)) continue;
    SetQueryText(scratch, pragma);
    scratch.ExecSQL();
  }
  connection.SetDefensive(true);
}

int CreateZConnection(std::unique_ptr<TSQLiteConnection>& Connection, const std::string& Path) {
  // An existing connection is kept as it is and Path is ignored.
  if (Connection) return sqlOK;
  try {
    Connection = std::make_unique<TSQLiteConnection>(Path);
    Connection->Connect();
    if (Connection->Connected()) TuneConnection(*Connection);
    return sqlOK;
  } catch (...) {
    // Failures in opening or tuning are logged and turned into sqlConnectFailed, never thrown.
    WriteErrorLog(std::current_exception(), kModule, "CreateZConnection");
    return sqlConnectFailed;
  }
}

void SetQueryText(TSQLiteQuery& query, const std::string& text) {
  // Any open result is closed before the text changes, and Prepare compiles the new text at once,
  // so an SQL error is thrown here rather than at execution.
  query.Close();
  query.SetSQL({});
  query.SetSQL(text);
  query.Prepare();
}

void ExecuteQuery(TSQLiteQuery* query, TSettingsLock* CrSec) {
  // A null lock or statement is logged and the statement is not run; nothing is thrown.
  if (!CrSec || !query) {
    WriteLog(0, "[ERROR] Execute Query -  Critical Section = nill ");
    return;
  }
  uint32_t elapsed = 0;
  {
    std::lock_guard<TSettingsLock> guard(*CrSec);
    const uint32_t start = TicksOf(*query);
    query->ExecSQL();
    // Unsigned subtraction survives wraparound: a start of 4294967290 and an end of 5 give 11 ms.
    elapsed = TicksOf(*query) - start;
  }
  // Logged after the lock is released. An ExecSQL exception skips the log and reaches the caller.
  WriteSQLLog(elapsed, "ExecuteQuery", kModule, query->SQL(), "SQlite", query->Name);
}

void OpenQuery(TSQLiteQuery* query, TSettingsLock* CrSec) {
  if (!CrSec || !query) {
    WriteLog(0, "[ERROR] Open Query - Critical Section = nill ");
    return;
  }
  // Noted before the lock: a slow report then also shows time lost waiting for another user of the file.
  const uint32_t start = TicksOf(*query);
  uint32_t elapsed = 0;
  {
    std::lock_guard<TSettingsLock> guard(*CrSec);
    query->Open();
    elapsed = TicksOf(*query) - start;
  }
  WriteSQLLog(elapsed, "OpenQuery", kModule, query->SQL(), "SQlite", query->Name);
}

T_SQLite_DB::~T_SQLite_DB() {
  // The scratch statement goes before its connection is closed. A borrowed default connection is
  // only forgotten, never disconnected.
  TempQuery.reset();
  if (PacketConnect) PacketConnect->Disconnect();
  PacketConnect.reset();
  PZConnect = nullptr;
}

int T_SQLite_DB::SetConnect(bool UseDefaultConnect) {
  // Reset first, so a failed call leaves no connection pointer behind.
  InTransaction = false;
  PZConnect = nullptr;
  try {
    if (DB_SQLite_Path.empty()) {
      WriteLog(0, "[ERROR] File not found - " + DB_SQLite_Path);
      return sqlNoPath;
    }
    int result;
    if (UseDefaultConnect) {
      // Borrowed, not owned: the default connection outlives this object and is never closed here.
      PZConnect = DefaultConnection().get();
      result = PZConnect ? sqlOK : sqlNoConnection;
    } else {
      result = CreateZConnection(PacketConnect, DB_SQLite_Path);
      if (result == sqlOK) PZConnect = PacketConnect.get();
    }
    // CreateQuery makes TempQuery only once, so it stays bound to the connection current at its
    // first creation.
    if (result == sqlOK) CreateQuery(TempQuery);
    return result;
  } catch (...) {
    WriteErrorLog(std::current_exception(), kModule, "Create SQL connection. DB Path - " + DB_SQLite_Path);
    return sqlNoConnection;
  }
}

void T_SQLite_DB::CreateQuery(std::unique_ptr<TSQLiteQuery>& query, const std::string& sSQL) {
  if (!query) query = std::make_unique<TSQLiteQuery>(PZConnect, sSQL);
}

void T_SQLite_DB::CreateTable(std::unique_ptr<TSQLiteTable>& sSDS, const std::string& TabName) {
  // Unlike CreateQuery, this always replaces the existing table object.
  sSDS = std::make_unique<TSQLiteTable>(PZConnect, TabName);
}

TSQLiteQuery& T_SQLite_DB::RequireTempQuery() {
  if (!TempQuery) throw ESQLiteError("Database connection is not open: " + DB_SQLite_Path, 21);
  return *TempQuery;
}

void T_SQLite_DB::ExecuteSQL(const std::string& sSQL, TSettingsLock* UserCrSec) {
  TSQLiteQuery& query = RequireTempQuery();
  query.SetSQL({});
  query.SetSQL(sSQL);
  query.Prepare();
  ExecuteQuery(&query, UserCrSec);
}

void T_SQLite_DB::StartTransact(TSettingsLock* CrSec) {
  // A second start inside a transaction is ignored. The flag is set only after BEGIN ran, so a
  // throw leaves it false.
  if (InTransaction) return;
  TSQLiteQuery& query = RequireTempQuery();
  SetQueryText(query, "BEGIN;");
  ExecuteQuery(&query, CrSec);
  InTransaction = true;
}

void T_SQLite_DB::StopTransact(TSettingsLock* CrSec) {
  // Without a transaction started here, no COMMIT is sent.
  if (!InTransaction) return;
  TSQLiteQuery& query = RequireTempQuery();
  SetQueryText(query, "COMMIT;");
  ExecuteQuery(&query, CrSec);
  InTransaction = false;
}

bool T_SQLite_DB::TableExists(TSettingsLock* CrSec, const std::string& TabName) {
  TSQLiteQuery& query = RequireTempQuery();
  SetQueryText(query, "SELECT count(name)  FROM sqlite_master where name = :name");
  query.SetParam("name", TabName);
  OpenQuery(&query, CrSec);
  const auto* count = std::get_if<int64_t>(&query.FieldValue(0));
  // A count that is not an integer gives false, the same as no match.
  return count && *count > 0;
}

}  // namespace qel
