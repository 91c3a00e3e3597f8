/*
 * Tests the helpers that read the current row of a connection table (master connections, database
 * connections or slaves) into a field struct and write an edited struct back. Each test builds an
 * in-memory table with Table, puts the cursor on a row, runs a Read or Write function, and
 * compares whole rows as text through Row. A write on an empty table appends a row. A refused
 * write leaves the row's cells, the browse state and the change count as they were. Passwords pass
 * through ScramblePassword with the key given to the database-connection functions. The Check
 * functions judge the dialog fields alone, with no table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/ConnectionRows.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

using TColumns = std::vector<TFieldDef>;

// The column order fixes the order of the texts in every row given to Table and returned by Row.
// The sizes set the limits the refusal tests hit: 1000 for CON_STR and 50 for PASS.
const TColumns kMasterColumns = {
    {"GUID", TFieldType::ftGuid, 38},       {"NAME", TFieldType::ftString, 100},
    {"HOST", TFieldType::ftString, 50},     {"PORT", TFieldType::ftInteger},
    {"TIME_UPDATE", TFieldType::ftInteger}, {"ATTEMPTS_COUNT", TFieldType::ftInteger},
    {"PROTOCOL", TFieldType::ftString, 10}, {"ACTIVE", TFieldType::ftInteger}};
const TColumns kDBColumns = {
    {"GUID", TFieldType::ftGuid, 38},           {"GUID_DB", TFieldType::ftGuid, 38},
    {"NAME", TFieldType::ftString, 100},        {"USER", TFieldType::ftString, 50},
    {"PASS", TFieldType::ftString, 50},         {"CON_STR", TFieldType::ftString, 1000},
    {"ACTIVE", TFieldType::ftInteger},          {"POOL_CREATE_PACKET", TFieldType::ftInteger},
    {"POOL_LOAD_PACKET", TFieldType::ftInteger}};
const TColumns kSlaveColumns = {{"ID", TFieldType::ftString, 50},       {"GUID", TFieldType::ftGuid, 38},
                                {"NAME", TFieldType::ftString, 100},    {"STATE", TFieldType::ftInteger},
                                {"QEL_GUID", TFieldType::ftGuid, 38},   {"DESCRIPTION", TFieldType::ftMemo},
                                {"MASTER_GUID", TFieldType::ftGuid, 38}};

// A table with the columns and rows given as texts, its change log empty, the cursor on row.
std::unique_ptr<TMemDataWithXML> Table(const char* name, const TColumns& columns,
                                       const std::vector<std::vector<std::string>>& rows, int row = 0) {
  // Fields are added before Open. Every row is appended and posted, then the change log is merged,
  // so CountChange starts at 0 and counts only what the tested write does.
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = name;
  for (const TFieldDef& c : columns) table->AddField(c);
  table->Open();
  for (const auto& values : rows) {
    table->Append();
    // Text i of a row goes into column i + 1. Row reads columns from 1 up to FieldCount, so its
    // output matches the texts passed in, as the comparison with kMasterRows[0] shows.
    for (std::size_t c = 0; c < values.size(); ++c) table->SetAsString(static_cast<int>(c) + 1, values[c]);
    table->Post();
  }
  table->MergeChangeLog();
  // MoveTo is only called when there is a row to stand on. An empty table is left as it is, to
  // test the append path.
  if (!rows.empty()) table->MoveTo(row);
  return table;
}

std::vector<std::string> Row(const TMemData& table, int row) {
  std::vector<std::string> out;
  for (int c = 1; c < table.FieldCount(); ++c) out.push_back(table.CellText(row, c));
  return out;
}

// Two master rows. The second is inactive, and several tests put the cursor on it so that the
// first row can show it was left alone.
const std::vector<std::vector<std::string>> kMasterRows = {
    {"{E1000000-0000-4000-8000-000000000001}", "Moscow master", "qel-master", "60006", "30", "5", "TCP\\IP",
     "1"},
    {"{E1000000-0000-4000-8000-000000000002}", "Reserve", "10.0.0.7", "60010", "60", "3", "TCP\\IP", "0"}};

TEST(ConnectionRowsTest, MasterEditorOnAnEmptyTableAddsOneRowWithoutGuid) {
  auto table = Table("MASTER_CONNECTIONS", kMasterColumns, {});
  // On an empty table every text field reads as empty and Active reads as false.
  const TMasterConnectionFields shown = ReadMasterConnection(*table);
  EXPECT_EQ(shown, (TMasterConnectionFields{"", "", "", "", "", "", false}));

  // The struct order (Name, Host, Port, Protocol, AttemptsCount, TimeUpdate, Active) differs from
  // the column order. So "30" lands in TIME_UPDATE, before "5" in ATTEMPTS_COUNT, and Active true
  // is written as "1".
  WriteMasterConnection(*table, {"Moscow", "127.0.0.1", "60006", "TCP\\IP", "5", "30", true});
  ASSERT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(Row(*table, 0),
            (std::vector<std::string>{"", "Moscow", "127.0.0.1", "60006", "30", "5", "TCP\\IP", "1"}));
  // The appended row gets no GUID. The one post is the only logged change, and the table is back
  // in browse state.
  EXPECT_TRUE(table->IsNull(table->FieldIndex("GUID")));
  EXPECT_EQ(table->CountChange(), 1);
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
}

TEST(ConnectionRowsTest, EditorsChangeOnlyTheirColumnsOfTheCurrentRow) {
  // The cursor is on row 1, so only that row may change. Row 0 must still equal its source texts.
  auto master = Table("MASTER_CONNECTIONS", kMasterColumns, kMasterRows, 1);
  TMasterConnectionFields fields = ReadMasterConnection(*master);
  EXPECT_EQ(fields, (TMasterConnectionFields{"Reserve", "10.0.0.7", "60010", "TCP\\IP", "3", "60", false}));
  fields.Host = "10.0.0.8";
  fields.Active = true;
  WriteMasterConnection(*master, fields);
  EXPECT_EQ(Row(*master, 0), kMasterRows[0]);
  EXPECT_EQ(Row(*master, 1), (std::vector<std::string>{"{E1000000-0000-4000-8000-000000000002}", "Reserve",
                                                       "10.0.0.8", "60010", "60", "3", "TCP\\IP", "1"}));

  // Unticking "Active Server" writes STATE "0"; ID, QEL_GUID and DESCRIPTION keep their values.
  auto slaves = Table(
      "SLAVES", kSlaveColumns,
      {{"1", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}", "SLAVE_Kazan", "1",
        "{A1000000-0000-4000-8000-000000000001}", "Shop Kazan", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}"}});
  // Active is read from STATE "1". ID, QEL_GUID and DESCRIPTION are not part of the struct.
  TSlaveFields slave = ReadSlave(*slaves);
  EXPECT_EQ(slave, (TSlaveFields{"SLAVE_Kazan", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}",
                                 "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}", true}));
  slave.Active = false;
  slave.Name = "SLAVE_Kazan_2";
  WriteSlave(*slaves, slave);
  EXPECT_EQ(Row(*slaves, 0),
            (std::vector<std::string>{"1", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}", "SLAVE_Kazan_2", "0",
                                      "{A1000000-0000-4000-8000-000000000001}", "Shop Kazan",
                                      "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}"}));
}

TEST(ConnectionRowsTest, PasswordIsShownPlainAndStoredScrambledWithTheConfiguredKey) {
  // A non-default key, so that the stored text can show which key scrambled it.
  const TScrambleKey key = TScrambleKey::FromSetting("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  auto table =
      Table("DB_CONNECTIONS", kDBColumns,
            {{"{E2000000-0000-4000-8000-000000000001}", "{E3000000-0000-4000-8000-000000000001}", "Shop",
              "qel_repl", ScramblePassword("Old-Pa55", false, key), "Provider=SQLOLEDB.1", "1", "4", "4"}});
  // Reading gives back the plain password, so the dialog shows "Old-Pa55" rather than the
  // scrambled cell.
  TDBConnectionFields fields = ReadDBConnection(*table, key);
  EXPECT_EQ(fields,
            (TDBConnectionFields{"Shop", "qel_repl", "Old-Pa55", "Provider=SQLOLEDB.1", "4", "4", true}));

  fields.Password = "New-Pa55";
  // The first pool field is cleared. The check on POOL_CREATE_PACKET shows that this field is
  // stored in that column and that an empty pool stays empty.
  fields.PoolRead = "";
  WriteDBConnection(*table, fields, key);
  const std::string stored = table->AsString("PASS");
  EXPECT_EQ(stored, ScramblePassword("New-Pa55", false, key));
  // The result differs from scrambling with the default key, so the configured key really was
  // used.
  EXPECT_NE(stored, ScramblePassword("New-Pa55", false, TScrambleKey::Default()));
  EXPECT_EQ(table->AsString("GUID_DB"), "{E3000000-0000-4000-8000-000000000001}");
  EXPECT_EQ(table->AsString("POOL_CREATE_PACKET"), "");

  // An empty password is stored as the empty text.
  fields.Password = "";
  WriteDBConnection(*table, fields, key);
  EXPECT_EQ(table->AsString("PASS"), "");
}

TEST(ConnectionRowsTest, RefusedValueChangesNothingAndNamesTheField) {
  auto table = Table("DB_CONNECTIONS", kDBColumns,
                     {{"{E2000000-0000-4000-8000-000000000001}", "", "Shop", "u", "", "P", "1", "4", "4"}});
  const auto before = Row(*table, 0);
  TDBConnectionFields fields = ReadDBConnection(*table, TScrambleKey::Default());
  fields.Name = "Changed";
  // Name is changed as well as the bad pool value. The later row comparison proves that the valid
  // Name change was not stored either: the write is all or nothing.
  fields.PoolRead = "12abc";
  try {
    WriteDBConnection(*table, fields, TScrambleKey::Default());
    ADD_FAILURE() << "a letter in Pool(read) was stored";
  } catch (const EConnectionRowError& e) {
    // The message begins with the dialog's label for the field, not with the column name.
    EXPECT_STREQ(e.what(), "Pool(read): '12abc' is not a valid integer value");
  }
  EXPECT_EQ(Row(*table, 0), before);
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(table->CountChange(), 0);

  // On an empty table the added row goes again.
  auto empty = Table("MASTER_CONNECTIONS", kMasterColumns, {});
  // The port value is too large for an integer column. The row appended for the write is removed
  // again, leaving zero records.
  EXPECT_THROW(WriteMasterConnection(*empty, {"M", "h", "99999999999", "TCP\\IP", "5", "30", true}),
               EConnectionRowError);
  EXPECT_EQ(empty->RecordCount(), 0);

  // A table without one of the columns is refused before anything changes.
  auto partial =
      Table("SLAVES", {{"NAME", TFieldType::ftString, 100}, {"STATE", TFieldType::ftInteger}}, {{"S", "1"}});
  EXPECT_THROW(ReadSlave(*partial), EDatabaseError);
  EXPECT_THROW(WriteSlave(*partial, {"S2", "{G}", "{M}", true}), EDatabaseError);
  EXPECT_EQ(Row(*partial, 0), (std::vector<std::string>{"S", "1"}));
  EXPECT_EQ(partial->State(), TDataSetState::dsBrowse);
}

// Values the columns' rules refuse: nothing changes, and the message names the field, then table, row,
// column, value (never the password) and rule.
TEST(ConnectionRowsTest, AValueTheColumnsRulesRefuseChangesNothingAndSaysRowColumnValueAndRule) {
  // kGuidRule is the shared end of the GUID message. kLongPassword is 60 'p's, over the 50 allowed
  // for PASS. The check that no run of ten 'p's appears in any message makes sure the password is
  // never echoed.
  const std::string kGuidRule = "is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})";
  const std::string kLongPassword(60, 'p');
  // Each case names a table and its columns and gives a writer that reads the current row, spoils
  // one field and writes it back. Message is the start the error must have.
  const struct {
    const char* Name;
    const TColumns& Columns;
    std::function<void(TMemData&)> Write;
    std::string Message;
  } cases[] = {
      {"MASTER_CONNECTIONS", kMasterColumns,
       [](TMemData& t) {
         auto f = ReadMasterConnection(t);
         f.Port = "70000";
         WriteMasterConnection(t, f);
       },
       "Port: MASTER_CONNECTIONS, row 2, column PORT: \"70000\" is not a TCP port (1 to 65535)"},
      {"MASTER_CONNECTIONS", kMasterColumns,
       [](TMemData& t) {
         auto f = ReadMasterConnection(t);
         f.Host = "http://qel-master:60006/soap";
         WriteMasterConnection(t, f);
       },
       "Host: MASTER_CONNECTIONS, row 2, column HOST: \"http://qel-master:60006/soap\" holds a URL scheme: "
       "give "
       "the host name or address alone"},
      {"MASTER_CONNECTIONS", kMasterColumns,
       [](TMemData& t) {
         auto f = ReadMasterConnection(t);
         f.Name = "Moscow\tmaster";
         WriteMasterConnection(t, f);
       },
       "Name: MASTER_CONNECTIONS, row 2, column NAME: \"Moscow\\tmaster\" holds a control character (TAB)"},
      {"DB_CONNECTIONS", kDBColumns,
       [](TMemData& t) {
         auto f = ReadDBConnection(t, TScrambleKey::Default());
         f.ConStr = std::string(1001, 'c');
         WriteDBConnection(t, f, TScrambleKey::Default());
       },
       "Connection: DB_CONNECTIONS, row 2, column CON_STR: \"" + std::string(60, 'c') +
           "\"... (1001 characters) is longer than 1000 characters (1001)"},
      {"DB_CONNECTIONS", kDBColumns,
       [&](TMemData& t) {
         auto f = ReadDBConnection(t, TScrambleKey::Default());
         f.Password = kLongPassword;
         WriteDBConnection(t, f, TScrambleKey::Default());
       },
       "SQL Password: DB_CONNECTIONS, row 2, column PASS: the value is longer than 50 characters"},
      {"SLAVES", kSlaveColumns,
       [](TMemData& t) {
         auto f = ReadSlave(t);
         f.MasterGUID = "M1";
         WriteSlave(t, f);
       },
       "Master  GUID: SLAVES, row 2, column MASTER_GUID: \"M1\" " + kGuidRule},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    // Master cases use kMasterRows. The database and slave cases get two rows of their own, so
    // that every table has a row 1 to edit.
    std::vector<std::vector<std::string>> rows = kMasterRows;
    if (std::string(c.Name) == "DB_CONNECTIONS")
      rows = {{"{E2000000-0000-4000-8000-000000000001}", "", "Shop", "u", "", "P", "1", "4", "4"},
              {"{E2000000-0000-4000-8000-000000000002}", "", "Office", "u", "", "P", "0", "4", "4"}};
    if (std::string(c.Name) == "SLAVES")
      rows = {{"1", "{E4000000-0000-4000-8000-000000000001}", "Kazan", "1", "", "", kMasterRows[0][0]},
              {"2", "{E4000000-0000-4000-8000-000000000002}", "Samara", "1", "", "", kMasterRows[0][0]}};
    // The cursor is on index 1, which the messages call "row 2": rows are counted from 1 there.
    auto table = Table(c.Name, c.Columns, rows, 1);
    const auto before = Row(*table, 1);
    try {
      c.Write(*table);
      ADD_FAILURE() << "stored";
    } catch (const EConnectionRowError& e) {
      // rfind with position 0 is true only when the message starts with the expected text. This
      // lets the message carry more after the rule.
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).find(std::string(10, 'p')), std::string::npos) << "the password";
    }
    EXPECT_EQ(Row(*table, 1), before);
    EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table->CountChange(), 0);
  }
}

TEST(ConnectionRowsTest, EachDialogChecksItsOwnFields) {
  const TMasterConnectionFields master{"M", "host", "60006", "TCP\\IP", "5", "30", true};
  EXPECT_EQ(CheckMasterConnection(master), "");
  for (std::string TMasterConnectionFields::*field :
       {&TMasterConnectionFields::Name, &TMasterConnectionFields::Host, &TMasterConnectionFields::Port,
        &TMasterConnectionFields::Protocol, &TMasterConnectionFields::AttemptsCount,
        &TMasterConnectionFields::TimeUpdate}) {
    TMasterConnectionFields f = master;
    f.*field = "";
    // Any one empty field gives the same message. The member-pointer loop tries each text field in
    // turn.
    EXPECT_EQ(CheckMasterConnection(f), "Check all fields");
  }
  TMasterConnectionFields anyHost = master;
  anyHost.Host = "0.0.0.0";
  EXPECT_EQ(CheckMasterConnection(anyHost), "is not valid IP \"0.0.0.0\" ");
  anyHost.Name = "";
  // With both an empty Name and the bad host, the empty-field message wins, so emptiness is
  // checked before the host.
  EXPECT_EQ(CheckMasterConnection(anyHost), "Check all fields") << "the empty field is reported first";

  const TDBConnectionFields db{"N", "U", "P", "Provider=X", "", "", false};
  EXPECT_EQ(CheckDBConnection(db), "") << "the pools may stay empty";
  for (std::string TDBConnectionFields::*field :
       {&TDBConnectionFields::Name, &TDBConnectionFields::User, &TDBConnectionFields::Password,
        &TDBConnectionFields::ConStr}) {
    TDBConnectionFields f = db;
    f.*field = "";
    EXPECT_EQ(CheckDBConnection(f), "Check all fields!");
  }

  const TSlaveFields slave{"S", "{G}", "{M}", false};
  EXPECT_EQ(CheckSlave(slave), "");
  for (std::string TSlaveFields::*field :
       {&TSlaveFields::Name, &TSlaveFields::GUID, &TSlaveFields::MasterGUID}) {
    TSlaveFields f = slave;
    f.*field = "";
    // The slave check has its own message text, the same for each of its three required fields.
    EXPECT_EQ(CheckSlave(f), "Заполните обязательные поля");
  }
}

}  // namespace
}  // namespace qel
