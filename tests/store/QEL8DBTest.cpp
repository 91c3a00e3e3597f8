/*
 * Exercises T_QEL8_DB on settings files made by the shared store fixture: where SetQuery puts the
 * database path, which statements it prepares, and what the two cleanup methods do. Each object is
 * opened the way the node window opens it. Rows are then inserted through ExecuteSQL under the
 * settings lock and read back with test::Rows, which gives one line per row with fields joined by
 * '|'. NewLog and NewLines return only what was logged since their last call, so an empty result
 * means nothing was logged in between.
 */
#include "store/QEL8DB.h"

#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace qel {
namespace {

using TQEL8DB = test::TStoreTest;

TEST_F(TQEL8DB, SetQueryPathsAndStatements) {
  T_QEL8_DB withoutConnection;
  // Without a connection SetQuery returns 9003, leaves qChangeTAB null and logs nothing.
  EXPECT_EQ(withoutConnection.SetQuery(FDir.Path()), 9003);
  EXPECT_EQ(withoutConnection.qChangeTAB, nullptr);
  EXPECT_EQ(NewLog(), "");

  const std::string file = FDir.File("node.VYL");
  // NewSettingsFile creates the file with its tables, and resetting the returned handle closes it
  // before the node window opens it again.
  NewSettingsFile("node.VYL").reset();
  auto db = OpenAsNodeWindow(file);
  // No separator is inserted: the chosen file's path runs straight into the default name.
  EXPECT_EQ(db->DB_SQLite_Path, file + "DB_QEL8.VYL");
  // The object works through the fixture's default connection and opens none of its own.
  EXPECT_EQ(db->PZConnect, DefaultConnection().get());

  T_QEL8_DB programFolder;
  // An empty path returns 0 and falls back to the executable's folder.
  EXPECT_EQ(programFolder.SetQuery(""), 0);
  EXPECT_EQ(programFolder.DB_SQLite_Path, ExecutableFolder() + "DB_QEL8.VYL");

  // Statements on tables a settings file lacks are made without complaint; nothing is compiled yet.
  EXPECT_EQ(db->qSRV->SQL(), "select * from SRV_EXCHANGE2");
  EXPECT_FALSE(db->qSRV->Prepared());
  // Each of these pairs of statements uses the same SQL text.
  EXPECT_EQ(db->qGROUP->SQL(), db->qLIST_GROUP->SQL());
  EXPECT_EQ(db->qREQ_STATE->SQL(), db->qREQ_HISTORY->SQL());
  EXPECT_EQ(db->qChangeTAB->SQL(), "");
  EXPECT_EQ(db->q_Select_MASTER->SQL(), "");

  auto* lock = SettingsLock().get();
  // COUNT_ATTEMPTS is preset to 0; parameters never given are null.
  db->qINS_REQ_STATE->SetParam("SERVER_GUID", std::string("{11111111-2222-3333-4444-555555555555}"));
  db->qINS_REQ_STATE->SetParam("LAST_N", int64_t{42});
  ExecuteQuery(db->qINS_REQ_STATE.get(), lock);
  EXPECT_EQ(test::Rows(db->PZConnect, "select SERVER_GUID, LAST_N, COUNT_ATTEMPTS, DTS from REQUEST_STATE"),
            "{11111111-2222-3333-4444-555555555555}|42|0|<null>\n");

  // q_Select_SRV finds this row by its SRV_GUID and VERS_GUID parameters, which match the GUID and
  // VERSION_GUID inserted here, even though qSRV reads SRV_EXCHANGE2.
  db->ExecuteSQL("insert into SRV_EXCHANGE (GUID, NAME, VERSION_GUID, CURRENT_N) values ('S', 'srv', 'V', 9)",
                 lock);
  db->q_Select_SRV->SetParam("SRV_GUID", std::string("S"));
  db->q_Select_SRV->SetParam("VERS_GUID", std::string("V"));
  OpenQuery(db->q_Select_SRV.get(), lock);
  EXPECT_EQ(db->q_Select_SRV->RecordCount(), 1);
  EXPECT_EQ(std::get<int64_t>(db->q_Select_SRV->FieldValue("CURRENT_N")), 9);

  // Freeing the statements leaves the shared connection to its owner.
  db.reset();
  ASSERT_NE(DefaultConnection(), nullptr);
  // The row inserted through qINS_REQ_STATE is still there after the object has been freed.
  EXPECT_EQ(test::Rows(DefaultConnection().get(), "select count(*) from REQUEST_STATE"), "1\n");
}

TEST_F(TQEL8DB, CleanupsNeedTheChangeStatement) {
  T_QEL8_DB db;
  // A default-constructed object has no qChangeTAB, so both cleanups return 1 without logging
  // anything.
  EXPECT_EQ(db.ClearReqStateAndHistory(), 1);
  EXPECT_EQ(db.ClearUnnecessaryData(), 1);
  EXPECT_EQ(NewLog(), "");
}

TEST_F(TQEL8DB, ClearUnnecessaryDataKeepsBaseVersionsAndTheirGroups) {
  NewSettingsFile("versions.VYL").reset();
  auto db = OpenAsNodeWindow(FDir.File("versions.VYL"));
  auto* lock = SettingsLock().get();
  // Of these four versions only BASE 1 and 2 survive. Groups are kept only for surviving versions,
  // so the groups of V3, V4 and the orphan V9 are removed.
  db->ExecuteSQL("insert into VERSIONS (GUID, BASE) values ('V1', 1), ('V2', 2), ('V3', 3), ('V4', 4)", lock);
  db->ExecuteSQL(
      "insert into LIST_GROUPS (VERS_GUID, GROUP_GUID) values ('V1', 'G1'), ('V2', 'G2'), "
      "('V3', 'G3'), ('V4', 'G4'), ('V9', 'G9')",
      lock);
  EXPECT_EQ(db->ClearUnnecessaryData(), 0);
  EXPECT_EQ(test::Rows(db->PZConnect, "select GUID, BASE from VERSIONS order by GUID"), "V1|1\nV2|2\n");
  EXPECT_EQ(test::Rows(db->PZConnect, "select VERS_GUID, GROUP_GUID from LIST_GROUPS order by VERS_GUID"),
            "V1|G1\nV2|G2\n");
  EXPECT_EQ(NewLog(), "");
}

TEST_F(TQEL8DB, ClearReqStateAndHistoryOnASettingsFile) {
  NewSettingsFile("runtime.VYL").reset();
  auto db = OpenAsNodeWindow(FDir.File("runtime.VYL"));
  auto* lock = SettingsLock().get();
  db->ExecuteSQL("insert into REQUEST_STATE (ID) values ('1'), ('2')", lock);
  db->ExecuteSQL("insert into REQUEST_HISTORY (ID) values ('1')", lock);
  // Duplicate rows are inserted so the result shows the cleanup keeping one copy of each distinct
  // pair.
  db->ExecuteSQL("insert into LIST_GROUPS values ('V', 'G'), ('V', 'G'), ('V', 'G'), ('V', 'H')", lock);
  db->ExecuteSQL("insert into LIST_MAPPING values ('G', 'M'), ('G', 'M'), ('G', 'N')", lock);

  // A settings file has no SLAVES_STATE: the last statement fails, the ones before it stay done.
  EXPECT_EQ(db->ClearReqStateAndHistory(), 1);
  EXPECT_EQ(test::Rows(db->PZConnect,
                       "select (select count(*) from REQUEST_STATE), "
                       "(select count(*) from REQUEST_HISTORY)"),
            "0|0\n");
  EXPECT_EQ(test::Rows(db->PZConnect, "select VERS_GUID, GROUP_GUID from LIST_GROUPS order by 2"),
            "V|G\nV|H\n");
  EXPECT_EQ(test::Rows(db->PZConnect, "select GROUP_GUID, MAPPING_GUID from LIST_MAPPING order by 2"),
            "G|M\nG|N\n");
  const auto lines = NewLines();
  // The failure is logged as five lines, with the module, the action and the SQLite message at
  // indexes 1, 2 and 4. The action is logged as ClearUnnecessaryData.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "> Module: QEL Utils");
  EXPECT_EQ(lines[2], "> Action: ClearUnnecessaryData");
  EXPECT_EQ(lines[4], "> Message: no such table: SLAVES_STATE");

  // On a node's own database, which has that table, every statement runs.
  db->ExecuteSQL("create table SLAVES_STATE (GUID _GUID(40))", lock);
  db->ExecuteSQL("insert into SLAVES_STATE values ('S')", lock);
  EXPECT_EQ(db->ClearReqStateAndHistory(), 0);
  EXPECT_EQ(test::Rows(db->PZConnect, "select count(*) from SLAVES_STATE"), "0\n");
}

}  // namespace
}  // namespace qel
