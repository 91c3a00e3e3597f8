// TSQLiteQuery: one statement bound to a connection (the access component's query): SQL text with named
// ":name" parameters, prepare, execute, and open with its result rows read as a table with named, typed
// columns that WriteDataPacket can write directly. One thread at a time; the runners take SettingsLock.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "packets/DataPacket.h"
#include "packets/FieldDef.h"

struct sqlite3_stmt;

namespace qel {

class TSQLiteConnection;

class TSQLiteQuery : public TPacketSource {
 public:
  // Binds the statement to connection (which may be nullptr: every run then fails) with text sql. Nothing
  // is compiled yet, so a statement on a missing table can be created without error.
  explicit TSQLiteQuery(TSQLiteConnection* connection, std::string sql = {});
  ~TSQLiteQuery() override;
  TSQLiteQuery(const TSQLiteQuery&) = delete;
  TSQLiteQuery& operator=(const TSQLiteQuery&) = delete;

  // Component name, written by WriteSQLLog; empty unless set.
  std::string Name;

  TSQLiteConnection* Connection() const { return FConnection; }
  const std::string& SQL() const { return FSQL; }
  // Closes the statement, forgets its compiled form and its parameter values, and takes the new text.
  void SetSQL(std::string sql);
  // Compiles the text (nothing when compiled already). Throws ESQLiteError without a connected connection,
  // for SQL that SQLite refuses (missing table, syntax), or for text holding more than one statement.
  void Prepare();
  bool Prepared() const { return FStmt != nullptr; }

  // Value of parameter ":name" (letter case ignored) for the following runs; a parameter never given is
  // null. bytes as a blob when asBlob, otherwise as text. Never fails; unknown names are ignored at run time.
  void SetParam(std::string_view name, TValue value, bool asBlob = false);

  // Runs the statement, any result rows are dropped. Prepares first when needed. Throws ESQLiteError (for
  // an empty text too); the statement stays compiled and can run again.
  void ExecSQL();
  // Runs the statement and reads every result row; the cursor is on the first row. A DATETIME value that is
  // not in the usual text form is read as SQLite's date functions read it; a column whose declared type
  // cannot hold one of its values is read as the kind that holds them all (text, number, blob), with a
  // "[WARNING]" line in the log. Throws ESQLiteError, also when the rows need more than 128 MiB; the query
  // is then closed.
  void Open();
  // Drops the result rows; nothing when closed.
  void Close();
  bool Active() const { return FActive; }

  // --- Result rows of an open query ---
  int RecordCount() const { return static_cast<int>(FRows.size()); }
  // Current row from 0; -1 when closed or without rows.
  int RecNo() const { return FActive && FCurrent < FRows.size() ? static_cast<int>(FCurrent) : -1; }
  bool Eof() const { return !FActive || FCurrent >= FRows.size(); }
  // Index of the column of that name (letter case ignored), or -1.
  int FindField(std::string_view name) const;
  // Value of a column in the current row. Throws EDatabaseError when the query is not open, has no
  // current row, or has no such column.
  const TValue& FieldValue(int index) const;
  const TValue& FieldValue(std::string_view name) const;

  // TPacketSource: the result columns and rows. Field throws EDatabaseError for an index out of range.
  int FieldCount() const override { return static_cast<int>(FFields.size()); }
  const TFieldDef& Field(int index) const override;
  bool First() override;
  bool Next() override;
  TValueView Value(int index) const override;

 private:
  struct TParam {
    TValue Value;
    bool AsBlob = false;
  };

  void Unprepare();
  void EnsurePrepared();
  void BindParams();
  [[noreturn]] void ThrowStepError(int rc);

  TSQLiteConnection* FConnection;
  std::string FSQL;
  sqlite3_stmt* FStmt = nullptr;
  uint64_t FStmtGeneration = 0;
  std::map<std::string, TParam> FParams;  // by upper-case name without the colon

  bool FActive = false;
  std::vector<TFieldDef> FFields;
  std::vector<std::vector<TValue>> FRows;
  size_t FCurrent = 0;
};

// A name as a double-quoted SQL identifier: whatever it holds, it stays one name and cannot change a
// statement.
std::string QuoteIdentifier(std::string_view name);

// Declared column type to column kind: INTEGER gives whole numbers, VARCHAR and "_GUID(n)" text, BLOB a
// blob, DATETIME and TIMESTAMP a date-time; REAL/FLOAT/DOUBLE a float; anything else nullopt (the values
// decide). Exposed for tests.
struct TDeclaredKind {
  bool Known = false;
  TFieldType Type = TFieldType::ftString;
  int Size = 0;  // the "(n)" of the declared type, 0 when absent
};
TDeclaredKind KindOfDeclaredType(std::string_view declared);

}  // namespace qel
