// TSQLiteTable: a table object bound to a connection and a table name, through which rows are inserted by
// column name (what the pure mapping save uses). One thread at a time; the caller holds SettingsLock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "packets/FieldDef.h"

namespace qel {

class TMemData;
class TSQLiteConnection;
class TSQLiteQuery;

class TSQLiteTable {
 public:
  // Binds to connection and table; nothing is read yet.
  TSQLiteTable(TSQLiteConnection* connection, std::string tableName);
  ~TSQLiteTable();
  TSQLiteTable(const TSQLiteTable&) = delete;
  TSQLiteTable& operator=(const TSQLiteTable&) = delete;

  const std::string& TableName() const { return FTableName; }

  // Reads the table's columns. Throws ESQLiteError without a connected connection or when the file has no
  // table of that name.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  // Column names in table order; empty while closed.
  std::vector<std::string> ColumnNames() const;

  // Starts a new row in which no column is assigned (each then takes its default). Opens the table first.
  void Append();
  // Assigns a column of the new row (name letter case ignored); BLOB columns keep the text's bytes as a blob.
  // Throws EDatabaseError when no row was appended or the table has no such column.
  void SetAsString(std::string_view column, std::string_view text);
  // As SetAsString with a typed value.
  void SetValue(std::string_view column, TValue value);
  // Inserts the new row with its assigned columns. Throws ESQLiteError when SQLite refuses it (read-only
  // file, ...) or EDatabaseError when no row was appended; the row is dropped either way.
  void Post();
  // Drops the new row.
  void Cancel();

  // Appends, assigns and posts one row of source: every column after RecId whose display text is not
  // empty goes into the file's column of the same name. Throws as SetAsString and Post.
  void AppendFrom(const TMemData& source, int row);

 private:
  struct TColumn {
    std::string Name;
    bool Blob = false;
  };
  int ColumnIndex(std::string_view name) const;

  TSQLiteConnection* FConnection;
  std::string FTableName;
  bool FActive = false;
  std::vector<TColumn> FColumns;
  bool FInserting = false;
  std::vector<std::pair<int, TValue>> FAssigned;
  // The last insert statement, kept compiled: rows of one table mostly assign the same columns.
  std::unique_ptr<TSQLiteQuery> FInsert;
};

}  // namespace qel
