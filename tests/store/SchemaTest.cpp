/*
 * Checks the settings schema against a file from the TStoreTest fixture: a further
 * CreateMappingTables call must succeed and leave thirteen tables whose stored SQL matches
 * kStoredSchema. IsSettingsTable must match names exactly. Inserts must show the declared
 * defaults, GUID text kept as text, and the quoted ORDER and MODULE columns. TableExists must
 * answer by exact name. Statements run under the shared lock from SettingsLock, and NewLog or
 * NewLines show what reached the log.
 */
#include "store/Schema.h"

#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace qel {
namespace {

// How SQLite keeps the creation statements (and how its shell shows them): without "IF NOT EXISTS" and the
// final semicolon, every other character as written.
const char* const kStoredSchema[] = {
    "CREATE TABLE GROUPS ( GUID _GUID(40),  NAME VARCHAR(100),  SOURCE_SQL BLOB, SIZE_SQL BLOB,  TARGET_SQL "
    "BLOB, TAB_TRANSPORT BLOB, TAB_INSERT BLOB, DESCRIPTION BLOB, 'ORDER' INTEGER, GUID_FIELD_NAME "
    "VARCHAR(100), GUID_FIELD_TYPE VARCHAR(20), WITH_BLOB  integer)",
    "CREATE TABLE INFO (ID VARCHAR(50), PARAMETR VARCHAR(50), DESCRIPTION VARCHAR(100) DEFAULT '0' )",
    "CREATE TABLE LIST_GROUPS (VERS_GUID _GUID(40),GROUP_GUID _GUID(40))",
    "CREATE TABLE LIST_MAPPING (GROUP_GUID _GUID(40), MAPPING_GUID _GUID(40))",
    "CREATE TABLE MAPPING (GUID _GUID(40), SOURCE_TABLE VARCHAR(100), SOURCE_FIELD VARCHAR(100), "
    "SOURCE_TYPE_FIELD VARCHAR(20),  TARGET_TYPE_FIELD VARCHAR(20), SOURCE_SIZE INTEGER, D_FIELD_TYPE "
    "VARCHAR(20))",
    "CREATE TABLE QEL_TYPES (GUID _GUID(40), NAME VARCHAR(100),  LEVEL_UPDATE INTEGER,  CURRENT_VER_MAP "
    "VARCHAR(20),  PRODUCT VARCHAR(100),  PRODUCT_VERSION VARCHAR(20), 'MODULE' VARCHAR(100),  "
    "MODULE_VERSION VARCHAR(20),  DESCRIPTION BLOB)",
    "CREATE TABLE SLAVES (ID VARCHAR(50), GUID _GUID(40),  NAME VARCHAR(100), STATE INTEGER, QEL_GUID "
    "_GUID(40), DESCRIPTION BLOB, MASTER_GUID _GUID(40) )",
    "CREATE TABLE VERSIONS (GUID _GUID(40), NAME VARCHAR(100), BASE INTEGER, BASE_GUID _GUID(40),  "
    "START_MASTER_TRANSACT INTEGER, START_SLAVE_TRANSACT INTEGER,  GUID_DB_CONNECT _GUID(40), "
    "GUID_MASTER_CONNECT _GUID(40),  UPDATE_LEVEL INTEGER, TYPE_GUID _GUID(40) )",
    "CREATE TABLE DB_CONNECTIONS (GUID _GUID(40), GUID_DB _GUID(40), NAME VARCHAR(100), USER VARCHAR(50), "
    "PASS VARCHAR(50), CON_STR VARCHAR(1000), ACTIVE INTEGER DEFAULT 0,  POOL_CREATE_PACKET INTEGER DEFAULT "
    "0, POOL_LOAD_PACKET INTEGER DEFAULT 0 )",
    "CREATE TABLE MASTER_CONNECTIONS (GUID _GUID(40), NAME VARCHAR(100), HOST VARCHAR(50), PORT INTEGER, "
    "TIME_UPDATE INTEGER,ATTEMPTS_COUNT INTEGER,PROTOCOL VARCHAR(10), ACTIVE INTEGER DEFAULT 0)",
    "CREATE TABLE REQUEST_HISTORY ( ID VARCHAR(50), SERVER_GUID ,  LAST_N INTEGER, PACKET_GUID _GUID(40), "
    "DTS DATETIME, PACKET_STATE INTEGER, GUID_REQUEST _GUID(40), VERSION_REQUEST _GUID(40))",
    "CREATE TABLE REQUEST_STATE ( ID VARCHAR(50), SERVER_GUID _GUID(40), LAST_N INTEGER, PACKET_GUID "
    "_GUID(40),  PACKET_STATE INTEGER, DTS DATETIME, COUNT_ATTEMPTS INTEGER,  GUID_REQUEST _GUID(40), "
    "VERSION_REQUEST _GUID(40), TARGET_GUID _GUID(40) )",
    "CREATE TABLE SRV_EXCHANGE (GUID _GUID(40), NAME VARCHAR(100), VERSION_GUID _GUID(40), CURRENT_N INTEGER "
    "DEFAULT 0, LAST_PACKET_GUID _GUID(40), DTS TIMESTAMP)",
};

using TSchema = test::TStoreTest;

TEST_F(TSchema, CreatingTwiceLeavesExactlyTheThirteenTablesAsWritten) {
  auto db = NewSettingsFile("twice.VYL");
  EXPECT_EQ(CreateMappingTables(*db, SettingsLock().get()), 0);
  // Rowid order is creation order, so row i is paired with SettingsTables()[i] and
  // kStoredSchema[i]; a table made twice, or in another order, would break the count or the
  // pairing.
  TSQLiteQuery q(db->PZConnect, "select type, name, sql from sqlite_master order by rowid");
  q.Open();
  // Asserting the count first keeps i inside the thirteen entries of kStoredSchema in the loop
  // below.
  ASSERT_EQ(q.RecordCount(), 13);
  int i = 0;
  // First and Next return whether a row is current, and i advances with each row, so it indexes
  // both lists.
  for (bool row = q.First(); row; row = q.Next(), ++i) {
    EXPECT_EQ(std::get<std::string>(q.FieldValue(0)), "table");
    EXPECT_EQ(std::get<std::string>(q.FieldValue(1)), SettingsTables()[i].Name);
    EXPECT_EQ(std::get<std::string>(q.FieldValue(2)), kStoredSchema[i]);
  }
  // An empty log shows that the repeated creation wrote no error record.
  EXPECT_EQ(NewLog(), "");
}

// Needs no fixture, since only the name check is asked; it is case-sensitive and refuses names
// that merely start with a settings table name.
TEST(TSchemaNames, SettingsTablesAreTheThirteen) {
  EXPECT_TRUE(IsSettingsTable("SRV_EXCHANGE"));
  EXPECT_FALSE(IsSettingsTable("SRV_EXCHANGE2"));
  EXPECT_FALSE(IsSettingsTable("CACHE_PACKET"));
  EXPECT_FALSE(IsSettingsTable("info"));
}

TEST_F(TSchema, DefaultsGuidTextAndQuotedColumnNames) {
  auto db = NewSettingsFile("defaults.VYL");
  auto* lock = SettingsLock().get();
  db->ExecuteSQL("insert into INFO (ID, PARAMETR) values ('1', 'SELF')", lock);
  db->ExecuteSQL("insert into DB_CONNECTIONS (NAME) values ('main')", lock);
  db->ExecuteSQL("insert into MASTER_CONNECTIONS (NAME) values ('m')", lock);
  db->ExecuteSQL("insert into SRV_EXCHANGE (NAME) values ('s')", lock);
  // DEFAULT '0' is a quoted literal, so INFO.DESCRIPTION gets the text 0, not the integer.
  EXPECT_EQ(test::Rows(db->PZConnect, "select DESCRIPTION, typeof(DESCRIPTION) from INFO"), "0|text\n");
  // The three integer columns default to 0, while GUID, having no default, stays null.
  EXPECT_EQ(test::Rows(db->PZConnect,
                       "select ACTIVE, POOL_CREATE_PACKET, POOL_LOAD_PACKET, GUID from DB_CONNECTIONS"),
            "0|0|0|<null>\n");
  EXPECT_EQ(test::Rows(db->PZConnect, "select ACTIVE, PORT from MASTER_CONNECTIONS"), "0|<null>\n");
  EXPECT_EQ(test::Rows(db->PZConnect, "select CURRENT_N from SRV_EXCHANGE"), "0\n");

  // "_GUID(40)" has numeric affinity, yet a GUID text is no number and stays the same text.
  const std::string guid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
  TSQLiteQuery insert(db->PZConnect, "insert into SLAVES (GUID, MASTER_GUID) values (:GUID, :M)");
  insert.SetParam("GUID", guid);
  // The parameter is written :M in the SQL; the lowercase name with its colon still binds it, so
  // the lookup accepts both forms.
  insert.SetParam(":m", std::string("{00000000-0000-0000-0000-000000000001}"));
  ExecuteQuery(&insert, lock);
  EXPECT_EQ(test::Rows(db->PZConnect, "select GUID, typeof(GUID), MASTER_GUID from SLAVES"),
            guid + "|text|{00000000-0000-0000-0000-000000000001}\n");

  // ORDER is an SQL keyword and must be double-quoted here; the schema declares it as 'ORDER',
  // which SQLite takes as the column name ORDER.
  db->ExecuteSQL("insert into GROUPS (\"ORDER\", NAME) values (7, 'g')", lock);
  db->ExecuteSQL("insert into QEL_TYPES (MODULE) values ('mod')", lock);
  TSQLiteQuery groups(db->PZConnect, "select * from GROUPS");
  OpenQuery(&groups, lock);
  // FindField gives a negative index for an absent field; here the field is found under the bare
  // name, without quotes.
  ASSERT_GE(groups.FindField("ORDER"), 0);
  EXPECT_EQ(std::get<int64_t>(groups.FieldValue("ORDER")), 7);
  EXPECT_EQ(test::Rows(db->PZConnect, "select \"ORDER\" from GROUPS"), "7\n");
  EXPECT_EQ(test::Rows(db->PZConnect, "select MODULE from QEL_TYPES"), "mod\n");

  // With a valid lock, TableExists answers by exact name, as IsSettingsTable does.
  EXPECT_TRUE(db->TableExists(lock, "INFO"));
  EXPECT_FALSE(db->TableExists(lock, "SRV_EXCHANGE2"));
  EXPECT_FALSE(db->TableExists(lock, "CACHE_PACKET"));
  // A name carrying a quote and a LIKE wildcard must match no table, so the whole text is compared
  // as one value.
  EXPECT_FALSE(db->TableExists(lock, "x' or name like '%"));
}

}  // namespace
}  // namespace qel
