#include "store/SQLiteDB.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <algorithm>
#include <future>

#include "StoreFixture.h"
#include "packets/Errors.h"

namespace qel {
namespace {

using TAccessLayer = test::TStoreTest;

int CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Whether another thread could take the lock right now (a recursive lock always admits its own holder).
bool LockFree(TSettingsLock& lock) {
  return std::async(std::launch::async,
                    [&lock] {
                      if (!lock.try_lock()) return false;
                      lock.unlock();
                      return true;
                    })
      .get();
}

// Every statement appears to take 5000 ms, so each one leaves a query record naming its text.
void MakeEveryStatementSlow(TSQLiteConnection& connection) {
  connection.SetTickSource([t = uint32_t{0}]() mutable { return t += 5000; });
}

TEST_F(TAccessLayer, SetConnectResults) {
  T_SQLite_DB noPath;
  noPath.InTransaction = true;
  EXPECT_EQ(noPath.SetConnect(false), 9000);
  EXPECT_FALSE(noPath.InTransaction);
  EXPECT_EQ(NewLines(), std::vector<std::string>{"[ERROR] File not found - "});

  T_SQLite_DB noDefault;
  noDefault.DB_SQLite_Path = FDir.File("x.VYL");
  EXPECT_EQ(noDefault.SetConnect(true), 9002);
  EXPECT_EQ(noDefault.PZConnect, nullptr);
  EXPECT_THROW(noDefault.ExecuteSQL("select 1", SettingsLock().get()), ESQLiteError);

  ASSERT_EQ(CreateZConnection(DefaultConnection(), FDir.File("shared.VYL")), 0);
  T_SQLite_DB shared;
  shared.DB_SQLite_Path = "only used in messages";
  EXPECT_EQ(shared.SetConnect(true), 0);
  EXPECT_EQ(shared.PZConnect, DefaultConnection().get());
  EXPECT_EQ(shared.PacketConnect, nullptr);
  EXPECT_NE(shared.TempQuery, nullptr);
}

TEST_F(TAccessLayer, FileThatIsNotADatabaseGives9006AndALogRecord) {
  test::WriteBytes(FDir.File("text.VYL"),
                   "This is a text file, long enough to have been a database header.\n");
  T_SQLite_DB db;
  db.DB_SQLite_Path = FDir.File("text.VYL");
  EXPECT_EQ(db.SetConnect(false), 9006);
  EXPECT_EQ(db.PZConnect, nullptr);
  EXPECT_NE(db.PacketConnect, nullptr);  // what was created before the error stays
  const auto lines = NewLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[ERR] ");
  EXPECT_EQ(lines[1], "> Module: QEL Utils");
  EXPECT_EQ(lines[2], "> Action: CreateZConnection");
  EXPECT_EQ(lines[3], "> Class: ESQLiteError");
  EXPECT_EQ(lines[4], "> Message: file is not a database");
  EXPECT_EQ(test::ReadBytes(FDir.File("text.VYL")),
            "This is a text file, long enough to have been a database header.\n");
}

TEST_F(TAccessLayer, CreateZConnectionTunesOnceAndKeepsAnExistingConnection) {
  auto& connection = DefaultConnection();
  ASSERT_EQ(CreateZConnection(connection, FDir.File("a.VYL")), 0);
  TSQLiteConnection* first = connection.get();
  EXPECT_EQ(CreateZConnection(connection, FDir.File("b.VYL")), 0);
  EXPECT_EQ(connection.get(), first);
  EXPECT_EQ(connection->Path(), FDir.File("a.VYL"));
  EXPECT_FALSE(std::filesystem::exists(FDir.File("b.VYL")));

  EXPECT_EQ(test::Rows(first, "PRAGMA journal_mode"), "off\n");
  EXPECT_EQ(test::Rows(first, "PRAGMA cache_size"), "100\n");
  EXPECT_EQ(test::Rows(first, "PRAGMA temp_store"), "2\n");
  EXPECT_EQ(test::Rows(first, "PRAGMA read_uncommitted"), "1\n");
  EXPECT_EQ(test::Rows(first, "PRAGMA encoding"), "UTF-8\n");
  int defensive = -1, trustedSchema = -1;
  sqlite3_db_config(first->Handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  sqlite3_db_config(first->Handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trustedSchema);
  EXPECT_EQ(defensive, 1);
  EXPECT_EQ(trustedSchema, 0);
  EXPECT_EQ(NewLog(), "");
}

TEST_F(TAccessLayer, TransactionsBeginAndCommitOnce) {
  auto db = NewSettingsFile("tx.VYL");
  MakeEveryStatementSlow(*db->PacketConnect);
  auto* lock = SettingsLock().get();
  sqlite3* handle = db->PZConnect->Handle();

  db->StopTransact(lock);  // nothing open: nothing runs
  db->StartTransact(lock);
  db->StartTransact(lock);
  EXPECT_TRUE(db->InTransaction);
  EXPECT_EQ(sqlite3_get_autocommit(handle), 0);
  db->ExecuteSQL("insert into INFO (PARAMETR) values ('MVERSION')", lock);
  db->StopTransact(lock);
  db->StopTransact(lock);
  EXPECT_FALSE(db->InTransaction);
  EXPECT_NE(sqlite3_get_autocommit(handle), 0);

  const auto lines = NewLines();
  EXPECT_EQ(CountLines(lines, " > SQL text: BEGIN;"), 1);
  EXPECT_EQ(CountLines(lines, " > SQL text: COMMIT;"), 1);
  EXPECT_EQ(CountLines(lines, " > SQL text: insert into INFO (PARAMETR) values ('MVERSION')"), 1);
}

TEST_F(TAccessLayer, WithoutALockNothingRunsAndTheLineIsWritten) {
  auto db = NewSettingsFile("nolock.VYL");
  db->ExecuteSQL("insert into INFO (PARAMETR) values ('SELF')", nullptr);
  EXPECT_EQ(NewLines(), std::vector<std::string>{"[ERROR] Execute Query -  Critical Section = nill "});
  EXPECT_EQ(test::Rows(db->PZConnect, "select count(*) from INFO"), "0\n");

  TSQLiteQuery q(db->PZConnect, "select * from INFO");
  OpenQuery(&q, nullptr);
  OpenQuery(nullptr, SettingsLock().get());
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(CountLines(NewLines(), "[ERROR] Open Query - Critical Section = nill "), 2);

  // TableExists then reads the count of a statement that was never opened.
  EXPECT_THROW(db->TableExists(nullptr, "INFO"), EDatabaseError);

  // The transaction counts as open although BEGIN was skipped.
  db->StartTransact(nullptr);
  EXPECT_TRUE(db->InTransaction);
  EXPECT_NE(sqlite3_get_autocommit(db->PZConnect->Handle()), 0);
}

TEST_F(TAccessLayer, StatementErrorsReachTheCallerWithTheLockReleased) {
  auto db = NewSettingsFile("errors.VYL");
  auto& lock = *SettingsLock();
  try {
    db->ExecuteSQL("insert into NOPE values (1)", &lock);
    ADD_FAILURE() << "no error";
  } catch (const ESQLiteError& e) {
    EXPECT_STREQ(e.what(), "no such table: NOPE");
  }
  EXPECT_TRUE(LockFree(lock));

  // A run-time error (not one of compiling) also releases the lock.
  db->ExecuteSQL("create table U (X integer unique)", &lock);
  db->ExecuteSQL("insert into U values (1)", &lock);
  EXPECT_THROW(db->ExecuteSQL("insert into U values (1)", &lock), ESQLiteError);
  EXPECT_TRUE(LockFree(lock));

  // Text behind the first statement would silently not run: the whole text is refused.
  EXPECT_THROW(db->ExecuteSQL("delete from INFO; drop table GROUPS", &lock), ESQLiteError);
  EXPECT_TRUE(db->TableExists(&lock, "GROUPS"));
  db->ExecuteSQL("delete from INFO;  \r\n", &lock);  // a trailing semicolon and blanks are fine
  EXPECT_EQ(NewLog(), "");
}

TEST_F(TAccessLayer, LockedFiles) {
  const std::string path = FDir.File("locked.VYL");
  TSQLiteConnection other(path);
  other.Connect();
  TSQLiteQuery hold(&other, "BEGIN EXCLUSIVE");
  hold.ExecSQL();

  // Another program writing the file: not even the connection can be tuned.
  T_SQLite_DB blocked;
  blocked.DB_SQLite_Path = path;
  EXPECT_EQ(blocked.SetConnect(false), 9006);
  EXPECT_EQ(NewLines().at(4), "> Message: database is locked");
  TSQLiteQuery(&other, "COMMIT").ExecSQL();

  // Another program about to write: the file opens, the tables cannot be created.
  TSQLiteQuery(&other, "BEGIN IMMEDIATE").ExecSQL();
  const size_t before = NewLines().size();
  T_SQLite_DB db;
  db.DB_SQLite_Path = path;
  ASSERT_EQ(db.SetConnect(false), 0);
  EXPECT_EQ(CreateMappingTables(db, SettingsLock().get()), 9004);
  const auto all = NewLines();
  const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "> Module: Viewer Structure");
  EXPECT_EQ(lines[2], "> Action: Create Mapping tables");
  EXPECT_EQ(lines[4], "> Message: database is locked");
  EXPECT_TRUE(LockFree(*SettingsLock()));
}

TEST_F(TAccessLayer, SlowStatementsAreReportedWithTheirTime) {
  auto db = NewSettingsFile("slow.VYL");
  auto& lock = *SettingsLock();
  struct Case {
    uint32_t ms;
    bool record;
    const char* warning;
  };
  const Case cases[] = {
      {4999, false, nullptr},
      {5000, true, nullptr},
      {7001, true, "[WRN] BIG REQUEST!!!"},
      {15000, true, "[WRN] BIG REQUEST!!!"},
      {15001, true, "[WRN] VERY BIG REQUEST!!!"},
  };
  for (const bool open : {false, true}) {
    for (const auto& c : cases) {
      // The clock starts near the wrap-around of the 32-bit tick counter, which must not spoil the time.
      std::vector<bool> lockFreeAtTick;
      db->PacketConnect->SetTickSource([&, n = 0]() mutable {
        lockFreeAtTick.push_back(LockFree(lock));
        return n++ == 0 ? 0xFFFFF000u : 0xFFFFF000u + c.ms;
      });
      const size_t before = NewLines().size();
      TSQLiteQuery q(db->PZConnect, open ? "select * from INFO" : "delete from INFO");
      q.Name = "qTest";
      if (open) {
        OpenQuery(&q, &lock);
      } else {
        ExecuteQuery(&q, &lock);
      }
      const auto all = NewLines();
      const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
      std::vector<std::string> expected;
      if (c.record) {
        expected = {"",
                    " > Big SQL query: ",
                    " > Tick count: " + std::to_string(c.ms),
                    std::string(" > SQL text: ") + (open ? "select * from INFO" : "delete from INFO"),
                    " > Type Data Base: SQlite",
                    std::string(" > Action: ") + (open ? "OpenQuery" : "ExecuteQuery"),
                    " > Component name: qTest",
                    " > Module: QEL Utils",
                    ""};
      }
      if (c.warning) expected.push_back(c.warning);
      EXPECT_EQ(lines, expected) << c.ms << (open ? " open" : " execute");
      // ExecuteQuery starts its clock inside the lock; OpenQuery before it, so waiting counts too.
      ASSERT_EQ(lockFreeAtTick.size(), 2u);
      EXPECT_EQ(lockFreeAtTick[0], open);
      EXPECT_FALSE(lockFreeAtTick[1]);
    }
  }
}

// A file as another tool makes it: a plain SQLite handle without this program's limits.
void MakeFileWith(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

long PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

TEST_F(TAccessLayer, EveryConnectionBoundsWhatAFileMayCost) {
  const std::string path = FDir.File("bounds.VYL");
  ASSERT_EQ(CreateZConnection(DefaultConnection(), path), 0);
  TSQLiteConnection readOnly(path, true);
  readOnly.Connect();
  for (TSQLiteConnection* c : {DefaultConnection().get(), &readOnly}) {
    EXPECT_EQ(sqlite3_limit(c->Handle(), SQLITE_LIMIT_LENGTH, -1), 16 << 20);
    EXPECT_EQ(SettingsValueLimit(), 16 << 20);
    EXPECT_EQ(sqlite3_limit(c->Handle(), SQLITE_LIMIT_SQL_LENGTH, -1), 1 << 20);
    EXPECT_EQ(test::Rows(c, "PRAGMA cell_size_check"), "1\n");
    EXPECT_EQ(test::Rows(c, "PRAGMA mmap_size"), "0\n");
  }
}

// Settings files from outside may compute their cells: a generated column that expands to hundreds of
// megabytes per row, or rows that add up to gigabytes, end in a clear error at a bounded cost.
TEST_F(TAccessLayer, HugeComputedCellsAreRefusedNotBuilt) {
  struct Case {
    const char* table;
    const char* message;
  };
  // The generated column is added after the rows, so that making the file computes nothing.
  const Case cases[] = {
      {"create table INFO (ID VARCHAR(50)); insert into INFO (ID) values ('a'), ('b'), ('c');"
       "alter table INFO add column DESCRIPTION VARCHAR(100) AS "
       "(replace(hex(zeroblob(1000)), '0', hex(zeroblob(1000000))));",
       "string or blob too big (a value in a settings file may have at most 16 MiB)"},
      {"create table INFO (ID VARCHAR(50));"
       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
       "insert into INFO (ID) select i from n;"
       "alter table INFO add column DESCRIPTION BLOB AS (zeroblob(10000000));",
       "The rows of INFO need more than 128 MiB; no settings table is that large"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = FDir.File("huge" + std::to_string(++n) + ".VYL");
    MakeFileWith(path, c.table);
    TSQLiteConnection connection(path, true);
    connection.Connect();
    TuneConnection(connection);
    TSQLiteQuery query(&connection);
    try {
      ReadTablePacket(query, SettingsLock().get(), "INFO");
      ADD_FAILURE() << "no error for " << c.table;
    } catch (const ESQLiteError& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.Code(), SQLITE_TOOBIG);
    }
    EXPECT_FALSE(query.Active());
  }
  // Without the bounds these files cost 12 GB and 1 GB; the second one is stopped at its budget.
  EXPECT_LT(PeakResidentMiB(), 400);
}

}  // namespace
}  // namespace qel
