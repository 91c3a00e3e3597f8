// Shared set-up of the store tests: a temporary folder, the shared log in it, and settings files made the
// way the pure mapping save makes them.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "logging/Log.h"
#include "logging/LogTail.h"
#include "store/SettingsFile.h"
#include "support/TempDir.h"

namespace qel::test {

class TStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogIn("log_Store", FDir.Path() + "Logs");
    ASSERT_NE(AppLog(), nullptr);
    FStartLines = AllLines().size();
    EnsureLock(SettingsLock());
  }
  void TearDown() override {
    DefaultConnection().reset();
    DoneLog();
  }

  std::vector<std::string> AllLines() const { return ReadAllLines(AppLog()->CurrentFileName()); }
  // The log lines written since SetUp, without their time stamps.
  std::vector<std::string> NewLines() const {
    static const std::regex stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}> )");
    const auto all = AllLines();
    std::vector<std::string> out;
    for (size_t i = FStartLines; i < all.size(); ++i) out.push_back(std::regex_replace(all[i], stamp, ""));
    return out;
  }
  std::string NewLog() const {
    std::string text;
    for (const auto& l : NewLines()) text += l + "\n";
    return text;
  }

  // A settings file with the thirteen tables, connected through its own T_SQLite_DB.
  std::unique_ptr<T_SQLite_DB> NewSettingsFile(const std::string& name) {
    auto db = std::make_unique<T_SQLite_DB>();
    db->DB_SQLite_Path = FDir.File(name);
    EXPECT_EQ(db->SetConnect(false), 0);
    EXPECT_EQ(CreateMappingTables(*db, SettingsLock().get()), 0);
    return db;
  }

  // Opens path as the node window does: the default connection and a T_QEL8_DB on it.
  std::unique_ptr<T_QEL8_DB> OpenAsNodeWindow(const std::string& path) {
    EXPECT_EQ(CreateZConnection(DefaultConnection(), path), 0);
    auto db = std::make_unique<T_QEL8_DB>();
    EXPECT_EQ(db->SetQuery(path), 0);
    return db;
  }

  TTempDir FDir;
  size_t FStartLines = 0;
};

// The rows of a statement as text: cells joined by "|", null as "<null>", one row per line.
inline std::string Rows(TSQLiteConnection* connection, const std::string& sql) {
  TSQLiteQuery q(connection, sql);
  q.Open();
  std::string out;
  for (bool row = q.First(); row; row = q.Next()) {
    for (int c = 0; c < q.FieldCount(); ++c) {
      if (c) out += "|";
      const TValue& v = q.FieldValue(c);
      if (const auto* i = std::get_if<int64_t>(&v))
        out += std::to_string(*i);
      else if (const auto* s = std::get_if<std::string>(&v))
        out += *s;
      else if (v.index() == 0)
        out += "<null>";
      else
        out += "?";
    }
    out += "\n";
  }
  return out;
}

}  // namespace qel::test
