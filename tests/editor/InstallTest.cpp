// The installation of a node over the demo slave's tables: filling the Install tab's fields, the role
// tables, the versions, the database connection row, and a refused value that must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/Install.h"
#include "editor/LoadSettings.h"
#include "editor/NodeTables.h"
#include "store/ScramblePassword.h"
#include "text/GuidText.h"

namespace qel {
namespace {

using TRows = std::vector<std::vector<std::string>>;

constexpr const char* kSelf = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";
constexpr const char* kDemoMaster = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}";

// The named columns of every row, as text.
TRows Rows(const TMemData& table, const std::vector<std::string>& columns) {
  TRows rows;
  for (int r = 0; r < table.RecordCount(); ++r) {
    rows.emplace_back();
    for (const auto& c : columns) rows.back().push_back(table.CellText(r, table.FieldIndex(c)));
  }
  return rows;
}

// Every column of every row, and the cursor: what an untouched table keeps.
TRows Snapshot(const TMemData& table) {
  TRows rows{{std::to_string(table.RecNo()), std::to_string(table.FieldCount())}};
  for (int r = 0; r < table.RecordCount(); ++r) {
    rows.emplace_back();
    for (int c = 1; c < table.FieldCount(); ++c) rows.back().push_back(table.CellText(r, c));
  }
  return rows;
}

// Sets columns of row (appending when row is the row count) and posts it.
void SetRow(TMemData& table, int row, const std::map<std::string, std::string>& values) {
  if (row == table.RecordCount()) {
    table.Append();
  } else {
    table.MoveTo(row);
    table.Edit();
  }
  for (const auto& [column, text] : values) table.SetAsString(column, text);
  table.Post();
}

void DeleteAll(TMemData& table) {
  while (!table.IsEmpty()) {
    table.First();
    table.Delete();
  }
}

class TInstall : public test::TEditorTest {
 protected:
  void SetUp() override {
    test::TEditorTest::SetUp();
    sim::DemoConfig(FDir.Path() + "demo");
    FKazan = LoadFromFile(DemoFile("SLAVE_Kazan"));
    ASSERT_EQ(FKazan.Tables.size(), 13u);
    Reload();
  }

  // Fresh copies of the demo slave's tables, the fields as the window creates them, the log read from here.
  void Reload() {
    FTables.Clear();
    for (const TLoadedTable& loaded : FKazan.Tables) {
      auto copy = std::make_unique<TMemDataWithXML>();
      copy->CopyFrom(*loaded.Table);
      FTables.Add(loaded.Name, std::move(copy));
    }
    FFields = TInstallFields();
    FFields.ServerName = "Kazan shop";
    FFields.SelfGUID = kSelf;
    FStartLines = ReadAllLines(AppLog()->CurrentFileName()).size();
  }

  TMemDataWithXML& T(const std::string& name) { return *FTables.FindTable(name); }

  TLoadReport FKazan;
  TNodeTables FTables;
  TInstallFields FFields;
};

TEST_F(TInstall, EnteringTheTabTakesTheFirstActiveRowsAndLeavesTheCursorsThere) {
  // An inactive master row first, the active one second; a database row without a name.
  SetRow(T("MASTER_CONNECTIONS"), 0, {{"ACTIVE", "0"}, {"NAME", "Old master"}});
  SetRow(T("MASTER_CONNECTIONS"), 1,
         {{"ACTIVE", "1"},
          {"NAME", "Kazan master"},
          {"GUID", kDemoMaster},
          {"HOST", "10.0.0.7"},
          {"PORT", "61000"},
          {"PROTOCOL", "TCP\\IP"},
          {"ATTEMPTS_COUNT", "7"},
          {"TIME_UPDATE", "45"}});
  SetRow(T("MASTER_CONNECTIONS"), 2, {{"ACTIVE", "1"}, {"NAME", "Later master"}});
  SetRow(T("DB_CONNECTIONS"), 0, {{"NAME", ""}});
  FFields.Password = "typed before";

  ASSERT_TRUE(EnterInstallTab(FTables, FFields));
  EXPECT_EQ(FFields.MasterName, "Kazan master");
  EXPECT_EQ(FFields.MasterGUID, kDemoMaster);
  EXPECT_EQ(FFields.Host, "10.0.0.7");
  EXPECT_EQ(FFields.Port, "61000");
  EXPECT_EQ(FFields.AttemptsCount, "7");
  EXPECT_EQ(FFields.TimeUpdate, "45");
  EXPECT_EQ(FFields.ConnectionName, "db_connection_Kazan master1");
  EXPECT_EQ(FFields.ConnectGUID, "{E2000000-0000-4000-8000-000000000001}");
  EXPECT_EQ(FFields.User, "qel_repl");
  EXPECT_EQ(FFields.Connection, "Provider=SQLOLEDB.1;Data Source=db-SLAVE_Kazan;Initial Catalog=RETAIL");
  EXPECT_EQ(FFields.PoolRead, "4");
  EXPECT_EQ(FFields.Password, "");
  EXPECT_EQ(T("MASTER_CONNECTIONS").RecNo(), 1);
  EXPECT_EQ(T("DB_CONNECTIONS").RecNo(), 0);

  // No active row: the fields keep what they hold, the cursor ends on the last row.
  SetRow(T("DB_CONNECTIONS"), 0, {{"ACTIVE", "0"}, {"NAME", "Closed"}});
  SetRow(T("DB_CONNECTIONS"), 1, {{"ACTIVE", "0"}, {"NAME", "Also closed"}});
  FFields.ConnectionName = "kept";
  FFields.Password = "kept too";
  ASSERT_TRUE(EnterInstallTab(FTables, FFields));
  EXPECT_EQ(FFields.ConnectionName, "kept");
  EXPECT_EQ(FFields.Password, "kept too");
  EXPECT_EQ(T("DB_CONNECTIONS").RecNo(), 1);
}

TEST_F(TInstall, EnteringWithoutARequiredTableChangesNoField) {
  TNodeTables partial;
  for (int i = 0; i < FTables.Count(); ++i) {
    if (FTables.Table(i).Name == "SLAVES") continue;
    auto copy = std::make_unique<TMemDataWithXML>();
    copy->CopyFrom(FTables.Table(i));
    partial.Add(FTables.Table(i).Name, std::move(copy));
  }
  const TInstallFields before = FFields;
  EXPECT_FALSE(EnterInstallTab(partial, FFields));
  EXPECT_EQ(FFields.Port, before.Port);
  EXPECT_EQ(FFields.MasterName, "");
  EXPECT_EQ(CountLines("[WARNING] Error occurred. Please, load settings"), 1);
}

// Both roles on the demo slave's tables, with a key of the installation's own and a typed password; the log
// is scanned for every form of the password.
TEST_F(TInstall, RolesDecideTheMasterRowTheSlaveRowAndTheBaseVersions) {
  const TScrambleKey key = TScrambleKey::FromSetting("{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  const std::string password = "Pa55-Secret!";
  struct TCase {
    std::string role;
    TRows masters;  // GUID, NAME, HOST, PORT, ACTIVE
    TRows slaves;   // GUID, NAME, STATE, MASTER_GUID
    TRows bases;    // NAME, BASE
  } cases[] = {
      {"SLAVE",
       {{kDemoMaster, "Moscow master", "master.local", "60006", "1"}},
       {{kSelf, "Kazan shop", "1", kDemoMaster}},
       {{"MASTER retail 8.2", "1"}, {"SLAVE retail 8.2", "2"}}},
      {"MASTER",
       {{kSelf, "Kazan shop", "master.local", "60006", "1"}},
       {},
       {{"MASTER retail 8.2", "2"}, {"SLAVE retail 8.2", "1"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.role);
    Reload();
    ASSERT_TRUE(EnterInstallTab(FTables, FFields));
    ChooseRole(FFields, c.role);
    FFields.Host = "master.local";
    FFields.MasterTransact = "15";
    FFields.SlaveTransact = "16";
    FFields.Password = password;
    const std::string oldGuid = FFields.ConnectGUID;

    const TInstallResult result = InstallNode(FTables, FFields, key);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_TRUE(IsGUIDString(FFields.ConnectGUID));
    EXPECT_NE(FFields.ConnectGUID, oldGuid);

    EXPECT_EQ(Rows(T("INFO"), {"ID", "PARAMETR", "DESCRIPTION"}),
              (TRows{{"3", "MVERSION", "8.2.14"}, {"", "SELF", c.role}, {"", "TRANSACT_COUNT", "2048"}}));
    EXPECT_EQ(Rows(T("MASTER_CONNECTIONS"), {"GUID", "NAME", "HOST", "PORT", "ACTIVE"}), c.masters);
    EXPECT_EQ(Rows(T("SLAVES"), {"GUID", "NAME", "STATE", "MASTER_GUID"}), c.slaves);
    for (const char* runtime : {"REQUEST_HISTORY", "REQUEST_STATE", "SRV_EXCHANGE"})
      EXPECT_EQ(T(runtime).RecordCount(), 0) << runtime;
    EXPECT_EQ(Rows(T("VERSIONS"), {"NAME", "BASE"}), c.bases);
    const std::string masterGuid = c.role == "SLAVE" ? kDemoMaster : kSelf;
    EXPECT_EQ(Rows(T("VERSIONS"), {"START_MASTER_TRANSACT", "START_SLAVE_TRANSACT", "GUID_DB_CONNECT",
                                   "GUID_MASTER_CONNECT"}),
              TRows(2, {"15", "16", FFields.ConnectGUID, masterGuid}));
    EXPECT_EQ(
        Rows(T("DB_CONNECTIONS"), {"GUID", "GUID_DB", "NAME", "USER", "PASS", "ACTIVE"}),
        (TRows{{FFields.ConnectGUID, "{E3000000-0000-4000-8000-000000000001}", "Shop database SLAVE_Kazan",
                "qel_repl", ScramblePassword(password, false, key), "1"}}));
    EXPECT_EQ(
        ScramblePassword(T("DB_CONNECTIONS").CellText(0, T("DB_CONNECTIONS").FieldIndex("PASS")), true, key),
        password);

    std::vector<std::string> installLines;
    for (const auto& line : NewLines()) {
      EXPECT_EQ(line.find(password), std::string::npos) << line;
      EXPECT_EQ(line.find(ScramblePassword(password, false, key)), std::string::npos) << line;
      if (line.find("Check table") == std::string::npos) installLines.push_back(line);
    }
    const std::string named = c.role == "SLAVE" ? "Moscow master" : "Kazan shop";
    std::vector<std::string> expected = {
        "[LOG] Clear table - INFO",
        "[LOG] Clear table - REQUEST_HISTORY",
        "[LOG] Clear table - REQUEST_STATE",
        "[LOG] Clear table - SRV_EXCHANGE",
        "[LOG] Clear table - MASTER_CONNECTIONS",
        "[LOG] Clear table - SLAVES",
        "[LOG] Set self info. Parametr = SELF, description = " + c.role,
        "[LOG] Set self info. Parametr = TRANSACT_COUNT, description = 2048",
        "[LOG] Set master server settings - " + named,
        "[LOG] Set DB settings - Shop database SLAVE_Kazan",
        "[LOG] Update versions settings",
    };
    if (c.role == "SLAVE")
      expected.insert(expected.begin() + 9, "[LOG] Set slave server settings - Kazan shop");
    EXPECT_EQ(installLines, expected);
  }
}

TEST_F(TInstall, SecondVersionsGoAndTheRoleWordsSetTheBase) {
  TMemDataWithXML& versions = T("VERSIONS");
  DeleteAll(versions);
  const struct {
    std::string name, base, slaveBase, masterBase;  // "" expected: the row is deleted
  } rows[] = {
      {"MASTER retail", "2", "1", "2"},        {"SLAVE retail", "1", "2", "1"},
      {"MASTER second", "3", "", ""},          {"SLAVE second", "4", "", ""},
      {"MASTER and SLAVE", "1", "2", "1"},     {"neither", "2", "2", "2"},
      {"master in lower case", "1", "1", "1"},
  };
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i)
    SetRow(versions, i, {{"NAME", rows[i].name}, {"BASE", rows[i].base}});
  for (const std::string role : {"SLAVE", "MASTER"}) {
    SCOPED_TRACE(role);
    auto original = std::make_unique<TMemData>();
    original->CopyFrom(versions);
    ChooseRole(FFields, role);
    ASSERT_TRUE(InstallNode(FTables, FFields).Ok);
    TRows expected;
    for (const auto& r : rows) {
      const std::string& base = role == "SLAVE" ? r.slaveBase : r.masterBase;
      if (!base.empty()) expected.push_back({r.name, base});
    }
    EXPECT_EQ(Rows(versions, {"NAME", "BASE"}), expected);
    versions.CopyFrom(*original);
  }
}

TEST_F(TInstall, TheDatabaseRowIsTheCurrentOneOrANewOne) {
  TMemDataWithXML& connections = T("DB_CONNECTIONS");
  // Two closed rows: entering the tab leaves the cursor on the last one, which the installation overwrites.
  SetRow(connections, 0, {{"ACTIVE", "0"}});
  SetRow(connections, 1, {{"ACTIVE", "0"}, {"NAME", "second"}, {"PASS", "old"}});
  const std::vector<std::string> first = Rows(connections, {"GUID", "NAME", "PASS", "ACTIVE"}).front();
  FFields.ConnectionName = "typed";
  ASSERT_TRUE(EnterInstallTab(FTables, FFields));
  ASSERT_TRUE(InstallNode(FTables, FFields).Ok);
  // Nothing typed: PASS holds the scrambled form of the empty text.
  EXPECT_EQ(Rows(connections, {"GUID", "NAME", "PASS", "ACTIVE"}),
            (TRows{first, {FFields.ConnectGUID, "typed", ScramblePassword("", false), "1"}}));

  DeleteAll(connections);
  FFields.PoolRead = "8";
  ASSERT_TRUE(InstallNode(FTables, FFields).Ok);
  EXPECT_EQ(Rows(connections, {"GUID", "NAME", "GUID_DB", "POOL_CREATE_PACKET", "ACTIVE"}),
            (TRows{{FFields.ConnectGUID, "typed", "", "8", "1"}}));
}

TEST_F(TInstall, ARefusedValueChangesNoTableAndNamesFieldAndValue) {
  ASSERT_TRUE(EnterInstallTab(FTables, FFields));
  const struct {
    std::string TInstallFields::*member;
    std::string value;
    std::string expected;
  } cases[] = {
      {&TInstallFields::Port, "abc", "Port \"abc\" is refused by MASTER_CONNECTIONS.PORT"},
      {&TInstallFields::PoolRead, "4 threads",
       "Pool(read) \"4 threads\" is refused by DB_CONNECTIONS.POOL_CREATE_PACKET"},
      {&TInstallFields::SlaveTransact, "99999999999",
       "№ start transaction (slave) \"99999999999\" is refused by "
       "VERSIONS.START_SLAVE_TRANSACT"},
  };
  std::map<std::string, TRows> before;
  for (int i = 0; i < FTables.Count(); ++i) before[FTables.Table(i).Name] = Snapshot(FTables.Table(i));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TInstallFields fields = FFields;
    fields.*c.member = c.value;
    const TInstallResult result = InstallNode(FTables, fields);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Message.rfind(c.expected, 0), 0u) << result.Message;
    EXPECT_EQ(fields.ConnectGUID, FFields.ConnectGUID);
    for (int i = 0; i < FTables.Count(); ++i)
      EXPECT_EQ(Snapshot(FTables.Table(i)), before[FTables.Table(i).Name]) << FTables.Table(i).Name;
    EXPECT_FALSE(FTables.HasEdits());
    EXPECT_EQ(CountLines("[ERROR] " + result.Message), 1);
  }
  EXPECT_EQ(CountLines("Clear table"), 0);
  EXPECT_EQ(CountLines("Pa55"), 0);
}

// The columns' value rules: each refusal changes nothing and names the field, then table, row (as the
// installation would write it), column, value and rule.
TEST_F(TInstall, AValueTheColumnsRulesRefuseChangesNothingAndSaysRowColumnValueAndRule) {
  ASSERT_TRUE(EnterInstallTab(FTables, FFields));
  const std::string guidRule = "is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})";
  const struct {
    std::string TInstallFields::*member;
    std::string value;
    std::string expected;
  } cases[] = {
      {&TInstallFields::Port, "70000",
       "Port: MASTER_CONNECTIONS, row 1, column PORT: \"70000\" is not a TCP port (1 to 65535)"},
      {&TInstallFields::Host, std::string(300, 'h'),
       "Host: MASTER_CONNECTIONS, row 1, column HOST: \"" + std::string(60, 'h') +
           "\"... (300 characters) is longer than 50 characters (300)"},
      {&TInstallFields::Host, "http://qel-master",
       "Host: MASTER_CONNECTIONS, row 1, column HOST: \"http://qel-master\" holds a URL scheme: give the "
       "host "
       "name or address alone"},
      {&TInstallFields::Host, "qel-master:60006",
       "Host: MASTER_CONNECTIONS, row 1, column HOST: \"qel-master:60006\" holds a port: give the host name "
       "or "
       "address alone"},
      {&TInstallFields::MasterGUID, "not-a-guid",
       "Master GUID: MASTER_CONNECTIONS, row 1, column GUID: \"not-a-guid\" " + guidRule},
      // INFO keeps its MVERSION row: SELF becomes row 2, TRANSACT_COUNT row 3.
      {&TInstallFields::TransactCount, "20\n48",
       "Payload packet size (Kb): INFO, row 3, column DESCRIPTION: \"20\\n48\" holds a control character "
       "(LF)"},
      {&TInstallFields::ConnectionName, "a\tb",
       "Connection data Name: DB_CONNECTIONS, row 1, column NAME: \"a\\tb\" holds a control character (TAB)"},
  };
  std::map<std::string, TRows> before;
  for (int i = 0; i < FTables.Count(); ++i) before[FTables.Table(i).Name] = Snapshot(FTables.Table(i));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TInstallFields fields = FFields;
    fields.*c.member = c.value;
    const TInstallResult result = InstallNode(FTables, fields);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Message, c.expected + ": nothing was installed");
    EXPECT_EQ(result.Value, c.value);
    for (int i = 0; i < FTables.Count(); ++i)
      EXPECT_EQ(Snapshot(FTables.Table(i)), before[FTables.Table(i).Name]) << FTables.Table(i).Name;
    EXPECT_FALSE(FTables.HasEdits());
  }
  EXPECT_EQ(CountLines("Clear table"), 0);
  // The same fields with accepted values install.
  FFields.Port = "65535";
  FFields.Host = "fe80::1";
  EXPECT_TRUE(InstallNode(FTables, FFields).Ok);
}

// CON_STR is kept in the clear: a password item in the connection string, read with the settings or typed,
// is taken out, said once naming the field and where the text came from, and the installation goes on.
TEST_F(TInstall, APasswordItemInTheConnectionIsTakenOutAndTheInstallGoesOn) {
  const std::string withPassword = "Provider=SQLOLEDB.1;password=\"Pa55;Secret\";Data Source=db";
  const std::string clean = "Provider=SQLOLEDB.1;Data Source=db";
  for (const bool fromTable : {true, false}) {
    SCOPED_TRACE(fromTable ? "read from DB_CONNECTIONS.CON_STR" : "typed");
    Reload();
    TMemDataWithXML& connections = T("DB_CONNECTIONS");
    if (fromTable) SetRow(connections, 0, {{"CON_STR", withPassword}});
    ASSERT_TRUE(EnterInstallTab(FTables, FFields));
    if (!fromTable) FFields.Connection = withPassword;
    ASSERT_EQ(FFields.Connection, withPassword);
    const int logBefore = CountLines("[WARNING] The password item was taken out of Connection");
    const TInstallResult result = InstallNode(FTables, FFields);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_TRUE(result.PasswordRemoved);
    EXPECT_EQ(result.PasswordFromTable, fromTable);
    EXPECT_EQ(result.Notice, std::string("The password item was taken out of Connection") +
                                 (fromTable ? ", read from DB_CONNECTIONS.CON_STR" : " as typed") +
                                 ": CON_STR keeps no password; it belongs in SQL Password");
    EXPECT_EQ(FFields.Connection, clean);
    EXPECT_EQ(Rows(connections, {"CON_STR", "ACTIVE"}).back(), (std::vector<std::string>{clean, "1"}));
    EXPECT_EQ(CountLines("[WARNING] " + result.Notice), logBefore + 1) << "said once";
  }
  EXPECT_EQ(CountLines("Pa55"), 0);

  // A connection string without a password item says nothing.
  Reload();
  ASSERT_TRUE(EnterInstallTab(FTables, FFields));
  const TInstallResult plain = InstallNode(FTables, FFields);
  EXPECT_TRUE(plain.Ok);
  EXPECT_FALSE(plain.PasswordRemoved);
  EXPECT_EQ(plain.Notice, "");
}

// A PASS column that refuses the scrambled password: neither form of it may reach the message or the log.
TEST_F(TInstall, ARefusedPasswordIsNeverRepeated) {
  auto connections = std::make_unique<TMemDataWithXML>();
  connections->AddField({"GUID", TFieldType::ftString, 40, 0});
  connections->AddField({"NAME", TFieldType::ftString, 100, 0});
  connections->AddField({"USER", TFieldType::ftString, 50, 0});
  connections->AddField({"PASS", TFieldType::ftInteger, 0, 0});
  connections->Open();
  TNodeTables tables;
  tables.Add("DB_CONNECTIONS", std::move(connections));
  FFields.Password = "Pa55-Secret!";
  const TInstallResult result = InstallNode(tables, FFields);
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Field, TInstallField::ifPassword);
  EXPECT_EQ(result.Message, "The SQL Password is refused by DB_CONNECTIONS.PASS: nothing was installed");
  EXPECT_EQ(result.Value, "");
  EXPECT_EQ(result.Reason, "");
  EXPECT_EQ(tables.Table(0).RecordCount(), 0);
  for (const auto& line : NewLines()) {
    EXPECT_EQ(line.find("Pa55-Secret!"), std::string::npos) << line;
    EXPECT_EQ(line.find(ScramblePassword("Pa55-Secret!", false)), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace qel
