// A settings file's bytes opened as the node window opens one and read as its file load reads it: the
// connection tuned, the tables listed with their row counts, each table of a full load read as a data
// packet and that packet loaded into an in-memory table. The file is handed to SQLite in memory, so no
// input costs a file on disk. A packet this program wrote from the file's rows must load.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "codec/ConvertError.h"
#include "editor/LoadSettings.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"
#include "store/SQLiteConnection.h"
#include "store/SQLiteDB.h"
#include "store/SQLiteQuery.h"
#include "store/SettingsFile.h"

namespace {

// One connection for the run; every input replaces its database.
qel::TSQLiteConnection& Connection() {
  static qel::TSQLiteConnection* connection = [] {
    auto* c = new qel::TSQLiteConnection(":memory:");
    c->Connect();
    return c;
  }();
  return *connection;
}

// Puts a copy of bytes in place of the connection's database; false when SQLite refuses it.
bool OpenBytes(qel::TSQLiteConnection& connection, const uint8_t* data, size_t size) {
  if (size == 0) return false;
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(size));
  if (copy == nullptr) std::abort();
  std::memcpy(copy, data, size);
  const auto n = static_cast<sqlite3_int64>(size);
  // On failure SQLite frees the copy itself.
  return sqlite3_deserialize(connection.Handle(), "main", copy, n, n,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) == SQLITE_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qel::TSQLiteConnection& connection = Connection();
  if (!OpenBytes(connection, data, size)) return 0;
  qel::TSettingsLock lock;
  try {
    qel::TuneConnection(connection);
  } catch (const qel::ESQLiteError&) {
    return 0;  // not a database: the file load reports it and reads nothing
  }

  qel::TSQLiteQuery query(&connection);
  try {
    for (const auto& table : qel::ListTables(query, &lock))
      if (table.Rows < 0) std::abort();
  } catch (const qel::ESQLiteError&) {
  }

  for (const std::string& name : qel::FullLoadTables()) {
    std::optional<std::string> packet;
    try {
      packet = qel::ReadTablePacket(query, &lock, name);
    } catch (const qel::ESQLiteError&) {
      continue;
    } catch (const qel::EConvertError&) {
      continue;
    } catch (const qel::EDataPacketError&) {
      continue;  // a column name no packet can carry
    }
    if (!packet) continue;
    qel::TMemDataWithXML table;
    table.Name = name;
    std::string error;
    if (!qel::LoadCSAnswer(table, *packet, true, name, &error)) std::abort();
    if (!table.Active() || table.IsLoadData() || table.ControlsDisabled()) std::abort();
  }
  return 0;
}
