// TSQLiteConnection: one open SQLite database file (the access component's connection), with the tick
// counter by which statement times are measured. One thread at a time; SettingsLock guards sharing.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace qel {

// An error reported by SQLite (or a misuse of a connection or statement); the message is SQLite's text.
class ESQLiteError : public std::runtime_error {
 public:
  ESQLiteError(const std::string& message, int code) : std::runtime_error(message), FCode(code) {}
  // SQLite's result code (SQLITE_ERROR, SQLITE_BUSY, ...); 1 for misuse found by this layer.
  int Code() const { return FCode; }

 private:
  int FCode;
};

// Bytes a single value (and a whole row) may have on any connection the program opens; SQLite refuses a
// longer one with "string or blob too big".
int SettingsValueLimit();

// Millisecond tick source; wraps around like the system tick counter.
using TTickSource = std::function<uint32_t()>;

// The system's millisecond tick counter (monotonic, wraps after about 49 days).
uint32_t SystemTickCount();

class TSQLiteConnection {
 public:
  // Remembers the path; nothing is opened yet. A read-only connection never creates or changes the file.
  explicit TSQLiteConnection(std::string path, bool readOnly = false);
  // Disconnects.
  ~TSQLiteConnection();
  TSQLiteConnection(const TSQLiteConnection&) = delete;
  TSQLiteConnection& operator=(const TSQLiteConnection&) = delete;

  const std::string& Path() const { return FPath; }

  // Opens the file for reading and writing (created when missing; read-only when the file is write
  // protected, or for reading only when so constructed), text in UTF-8; the schema of a file is not trusted
  // to run functions and extensions cannot be loaded; values are limited to SettingsValueLimit, the file is
  // never memory-mapped and its pages are checked as they are read. Nothing when connected already. Throws
  // ESQLiteError when the file cannot be opened.
  void Connect();
  // SQLite's defensive mode: no statement can corrupt the file on purpose. It also refuses to switch the
  // rollback journal off, so it is turned on after the connection pragmas. Nothing when not connected.
  void SetDefensive(bool on);
  // Closes the file; statements still alive are finalised when they are freed. Never fails.
  void Disconnect();
  bool Connected() const { return FHandle != nullptr; }
  // The open database, or nullptr.
  sqlite3* Handle() const { return FHandle; }
  // Counts reconnects, so statements notice that their compiled form belongs to a closed handle.
  uint64_t Generation() const { return FGeneration; }

  // Where ExecuteQuery and OpenQuery read the time; the system tick counter unless replaced (tests).
  uint32_t TickCount() const { return FTicks ? FTicks() : SystemTickCount(); }
  void SetTickSource(TTickSource ticks) { FTicks = std::move(ticks); }

 private:
  std::string FPath;
  bool FReadOnly;
  sqlite3* FHandle = nullptr;
  uint64_t FGeneration = 0;
  TTickSource FTicks;
};

}  // namespace qel
