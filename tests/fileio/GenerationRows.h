// Settings pages whose rows all carry one generation number, so a settings file read back shows whether it
// holds exactly one save, whole: every row of that generation and nothing of another.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "editor/NodeTables.h"
#include "packets/MemDataWithXML.h"

namespace qel::test {

// A MAPPING page of rows rows, each naming generation; the padding makes a save big enough to be caught
// half way.
inline void AddGenerationPage(TNodeTables& tables, int generation, int rows) {
  auto page = std::make_unique<TMemDataWithXML>();
  page->AddField({"GUID", TFieldType::ftString, 40});
  page->AddField({"SOURCE_TABLE", TFieldType::ftString, 100});
  page->AddField({"SOURCE_FIELD", TFieldType::ftString, 100});
  page->Open();
  const std::string gen = "G" + std::to_string(generation);
  for (int i = 0; i < rows; ++i) {
    page->Append();
    page->SetAsString("GUID", "{" + gen + "}");
    page->SetAsString("SOURCE_TABLE", gen);
    page->SetAsString("SOURCE_FIELD", "row " + std::to_string(i) + std::string(60, 'x'));
    page->Post();
  }
  tables.Add("MAPPING", std::move(page));
}

// What a settings file holds, read with a connection of its own.
struct TGenerationFile {
  int Generation = -1;  // -1: not one whole generation
  std::string Problem;  // why, then
  std::string Integrity;
};

inline TGenerationFile ReadGenerationFile(const std::string& path, int rows) {
  TGenerationFile out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    out.Problem = std::string("cannot open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
  }
  const auto query = [db](const char* sql, auto&& onRow) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return std::string(sqlite3_errmsg(db));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) onRow(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db));
  };
  std::string error = query("PRAGMA integrity_check", [&](sqlite3_stmt* st) {
    out.Integrity += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  });
  int groups = 0, count = 0, distinct = 0;
  std::string name;
  if (error.empty())
    error = query("select SOURCE_TABLE, count(*), count(distinct SOURCE_FIELD) from MAPPING group by 1",
                  [&](sqlite3_stmt* st) {
                    ++groups;
                    name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    count = sqlite3_column_int(st, 1);
                    distinct = sqlite3_column_int(st, 2);
                  });
  sqlite3_close(db);
  if (!error.empty()) {
    out.Problem = error;
  } else if (groups != 1 || count != rows || distinct != rows || name.size() < 2 || name[0] != 'G') {
    out.Problem = std::to_string(groups) + " generations, " + std::to_string(count) + " rows";
  } else {
    out.Generation = std::stoi(name.substr(1));
  }
  return out;
}

}  // namespace qel::test
