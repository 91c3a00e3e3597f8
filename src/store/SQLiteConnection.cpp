#include "store/SQLiteConnection.h"

#include <sqlite3.h>

#include <chrono>

namespace qel {
namespace {

// A settings file comes from anywhere, so what reading it may cost is bounded on every connection. Its
// largest cells are SQL texts and descriptions of a few kilobytes; a cell or row of 16 MiB is a thousand
// times that, and a value a generated column or an expression builds beyond it is refused ("string or
// blob too big") instead of being built in memory. The program's own statements are a few hundred bytes.
constexpr int kMaxValueBytes = 16 << 20;
constexpr int kMaxStatementBytes = 1 << 20;

// No memory mapping (a file changed under the map would fault the process), and every page a statement
// reads is checked for cells that point outside it, so a damaged file gives an error, not a wild read.
constexpr const char* kSafetyPragmas = "PRAGMA mmap_size=0; PRAGMA cell_size_check=ON;";

}  // namespace

int SettingsValueLimit() {
  return kMaxValueBytes;
}

uint32_t SystemTickCount() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

TSQLiteConnection::TSQLiteConnection(std::string path, bool readOnly)
    : FPath(std::move(path)), FReadOnly(readOnly) {}

TSQLiteConnection::~TSQLiteConnection() {
  Disconnect();
}

void TSQLiteConnection::Connect() {
  if (FHandle) return;
  sqlite3* db = nullptr;
  // No URI names: a path is a path, whatever characters it holds.
  const int flags = FReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(FPath.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw ESQLiteError(message + " (" + FPath + ")", rc);
  }
  sqlite3_extended_result_codes(db, 0);
  // A settings file comes from anywhere; its schema must not be able to run functions with side effects.
  // This changes nothing for ordinary statements on the tables.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxStatementBytes);
  // Neither pragma reads the file, so a file that is no database still fails where it did before.
  if (sqlite3_exec(db, kSafetyPragmas, nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    const int code = sqlite3_errcode(db);
    sqlite3_close_v2(db);
    throw ESQLiteError(message + " (" + FPath + ")", code);
  }
  FHandle = db;
  ++FGeneration;
}

void TSQLiteConnection::SetDefensive(bool on) {
  if (FHandle) sqlite3_db_config(FHandle, SQLITE_DBCONFIG_DEFENSIVE, on ? 1 : 0, nullptr);
}

void TSQLiteConnection::Disconnect() {
  if (!FHandle) return;
  // close_v2 keeps the handle alive until the last statement compiled on it is finalised.
  sqlite3_close_v2(FHandle);
  FHandle = nullptr;
  ++FGeneration;
}

}  // namespace qel
