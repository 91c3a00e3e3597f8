#include "store/SQLiteConnection.h"

#include <sqlite3.h>

#include <chrono>

namespace qel {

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
