#include "store/SQLiteTable.h"

#include <algorithm>

#include "packets/Errors.h"
#include "packets/MemData.h"
#include "store/SQLiteConnection.h"
#include "store/SQLiteQuery.h"
#include "text/Ascii.h"

namespace qel {
namespace {}  // namespace

TSQLiteTable::TSQLiteTable(TSQLiteConnection* connection, std::string tableName)
    : FConnection(connection), FTableName(std::move(tableName)) {}

TSQLiteTable::~TSQLiteTable() = default;

void TSQLiteTable::Open() {
  if (FActive) return;
  // The table name is bound, not spliced into the SQL. A missing table yields no rows rather than
  // an error, hence the check below.
  TSQLiteQuery info(FConnection, "select name, type from pragma_table_info(:TAB)");
  info.SetParam("TAB", FTableName);
  info.Open();
  if (info.RecordCount() == 0) throw ESQLiteError("no such table: " + FTableName, 1);
  FColumns.clear();
  for (bool row = info.First(); row; row = info.Next()) {
    const auto& name = std::get<std::string>(info.FieldValue(0));
    const auto* type = std::get_if<std::string>(&info.FieldValue(1));
    // Letter case is ignored, so "blob(16)" counts and a null type does not. Post binds values of
    // blob columns as blobs.
    FColumns.push_back({name, type && AsciiUpper(*type).find("BLOB") != std::string::npos});
  }
  FActive = true;
}

void TSQLiteTable::Close() {
  Cancel();
  FActive = false;
  FColumns.clear();
}

std::vector<std::string> TSQLiteTable::ColumnNames() const {
  std::vector<std::string> names;
  for (const auto& c : FColumns) names.push_back(c.Name);
  return names;
}

int TSQLiteTable::ColumnIndex(std::string_view name) const {
  const std::string wanted = AsciiUpper(name);
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (AsciiUpper(FColumns[i].Name) == wanted) return static_cast<int>(i);
  return -1;
}

void TSQLiteTable::Append() {
  Open();
  FAssigned.clear();
  FInserting = true;
}

void TSQLiteTable::SetValue(std::string_view column, TValue value) {
  if (!FInserting) throw EDatabaseError(FTableName + ": Dataset not in edit or insert mode");
  const int index = ColumnIndex(column);
  if (index < 0) throw EDatabaseError(FTableName + ": Field '" + std::string(column) + "' not found");
  // Setting a column twice replaces its earlier value, so each column appears once in the INSERT.
  const auto it =
      std::find_if(FAssigned.begin(), FAssigned.end(), [index](const auto& a) { return a.first == index; });
  if (it != FAssigned.end()) {
    it->second = std::move(value);
  } else {
    FAssigned.emplace_back(index, std::move(value));
  }
}

void TSQLiteTable::SetAsString(std::string_view column, std::string_view text) {
  SetValue(column, std::string(text));
}

void TSQLiteTable::Post() {
  if (!FInserting) throw EDatabaseError(FTableName + ": Dataset not in edit or insert mode");
  // Values are taken and insert mode ends before the statement runs, so a failing ExecSQL still
  // leaves the table out of insert mode.
  std::vector<std::pair<int, TValue>> assigned = std::move(FAssigned);
  FAssigned.clear();
  FInserting = false;
  std::string sql = "INSERT INTO " + QuoteIdentifier(FTableName);
  if (assigned.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string names, values;
    for (size_t i = 0; i < assigned.size(); ++i) {
      if (i) {
        names += ", ";
        values += ", ";
      }
      names += QuoteIdentifier(FColumns[static_cast<size_t>(assigned[i].first)].Name);
      // Parameters follow assignment order: values for B then A give ("B", "A") VALUES (:P0, :P1).
      values += ":P" + std::to_string(i);
    }
    sql += " (" + names + ") VALUES (" + values + ")";
  }
  // The compiled insert is reused only while its text and connection match; another set or order
  // of columns makes a new statement.
  if (!FInsert || FInsert->SQL() != sql || FInsert->Connection() != FConnection)
    FInsert = std::make_unique<TSQLiteQuery>(FConnection, sql);
  for (size_t i = 0; i < assigned.size(); ++i) {
    const bool blob = FColumns[static_cast<size_t>(assigned[i].first)].Blob;
    FInsert->SetParam("P" + std::to_string(i), std::move(assigned[i].second), blob);
  }
  FInsert->ExecSQL();
}

void TSQLiteTable::Cancel() {
  FAssigned.clear();
  FInserting = false;
}

void TSQLiteTable::AppendFrom(const TMemData& source, int row) {
  Append();
  try {
    for (int col = 1; col < source.FieldCount(); ++col) {
      const std::string text = source.CellText(row, col);
      if (!text.empty()) SetAsString(source.Field(col).Name, text);
    }
  } catch (...) {
    Cancel();
    throw;
  }
  Post();
}

}  // namespace qel
