/*
 * Checks how the SQLite layer types and reads columns. KindOfDeclaredType maps declared types to
 * field types, TSQLiteQuery infers a type from the values where none is declared or a value does
 * not fit the declared one, and TSQLiteTable appends rows by column name. Queries are opened with
 * OpenQuery under the settings lock. Values come back as variants: int64_t for integers and
 * date-times, std::string for blobs, and index 0 for null. Round trips go through data packets
 * read by TMemDataWithXML, so what the node window loads can be compared with the source rows.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "packets/Errors.h"
#include "packets/FieldValue.h"
#include "packets/TableFixture.h"
#include "store/SQLiteTable.h"

namespace qel {
namespace {

using TQueryTable = test::TStoreTest;

TEST(TDeclaredTypes, KindsOfTheSchemaTypes) {
  struct Case {
    const char* declared;
    bool known;
    TFieldType type;
    int size;
  };
  // Matching ignores case, and a size in parentheses becomes the field size. An empty or unknown
  // type such as NUMERIC leaves Known false, and then Type and Size are not checked.
  const Case cases[] = {
      {"INTEGER", true, TFieldType::ftLargeint, 0},
      {"integer", true, TFieldType::ftLargeint, 0},
      {"VARCHAR(100)", true, TFieldType::ftString, 100},
      {"_GUID(40)", true, TFieldType::ftString, 40},
      {"BLOB", true, TFieldType::ftBlob, 0},
      {"DATETIME", true, TFieldType::ftDateTime, 0},
      {"TIMESTAMP", true, TFieldType::ftDateTime, 0},
      {"REAL", true, TFieldType::ftFloat, 0},
      {"", false, TFieldType::ftString, 0},
      {"NUMERIC", false, TFieldType::ftString, 0},
  };
  for (const auto& c : cases) {
    const auto kind = KindOfDeclaredType(c.declared);
    EXPECT_EQ(kind.Known, c.known) << c.declared;
    if (!c.known) continue;
    EXPECT_EQ(kind.Type, c.type) << c.declared;
    EXPECT_EQ(kind.Size, c.size) << c.declared;
  }
}

TEST_F(TQueryTable, ColumnsOfAFileTableAreNamedAndTyped) {
  auto db = NewSettingsFile("kinds.VYL");
  auto* lock = SettingsLock().get();
  db->ExecuteSQL(
      "insert into REQUEST_HISTORY (ID, SERVER_GUID, LAST_N, PACKET_GUID, DTS) values "
      "('r1', '{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}', 5, '{A0000000-0000-0000-0000-000000000000}', "
      "'2024-02-29 13:45:06.789'), ('r2', NULL, NULL, NULL, NULL)",
      lock);
  // select * returns all eight REQUEST_HISTORY columns.
  TSQLiteQuery q(db->PZConnect, "select * from REQUEST_HISTORY");
  OpenQuery(&q, lock);
  ASSERT_EQ(q.FieldCount(), 8);
  const auto def = [&](const char* name) { return q.Field(q.FindField(name)); };
  EXPECT_EQ(def("ID").DataType, TFieldType::ftString);
  EXPECT_EQ(def("ID").Size, 50);
  // No declared type: the values decide, and a GUID text makes a text column as wide as it.
  EXPECT_EQ(def("SERVER_GUID").DataType, TFieldType::ftString);
  // The braced GUID is 32 hex digits, 4 dashes and 2 braces, which makes 38 characters.
  EXPECT_EQ(def("SERVER_GUID").Size, 38);
  EXPECT_EQ(def("LAST_N").DataType, TFieldType::ftInteger);
  EXPECT_EQ(def("PACKET_GUID").DataType, TFieldType::ftString);
  // PACKET_GUID gets width 40 even though its value is also 38 characters long.
  EXPECT_EQ(def("PACKET_GUID").Size, 40);
  EXPECT_EQ(def("DTS").DataType, TFieldType::ftDateTime);

  ASSERT_TRUE(q.First());
  EXPECT_EQ(std::get<int64_t>(q.FieldValue("LAST_N")), 5);
  const auto dts = TryEncodeDateTime({2024, 2, 29, 13, 45, 6, 789});
  ASSERT_TRUE(dts.has_value());
  // DTS comes back as the tick count of the encoded date-time, with the milliseconds kept.
  EXPECT_EQ(std::get<int64_t>(q.FieldValue("DTS")), dts->time_since_epoch().count());
  ASSERT_TRUE(q.Next());
  // The second row's null DTS is the empty alternative at index 0.
  EXPECT_TRUE(q.FieldValue("DTS").index() == 0);
  EXPECT_FALSE(q.Next());
  // Once Next has moved past the last row, reading a field throws.
  EXPECT_THROW(q.FieldValue(0), EDatabaseError);

  // A whole number beyond 32 bits widens its column rather than being cut.
  db->ExecuteSQL("insert into REQUEST_HISTORY (LAST_N) values (5000000000)", lock);
  OpenQuery(&q, lock);
  EXPECT_EQ(def("LAST_N").DataType, TFieldType::ftLargeint);
  // Two Next calls move from the first row to the third, which is the newly inserted one.
  q.Next(), q.Next();
  EXPECT_EQ(std::get<int64_t>(q.FieldValue("LAST_N")), 5000000000);

  // Blob bytes come back exactly, zero bytes included.
  db->ExecuteSQL("insert into GROUPS (SOURCE_SQL) values (X'00FF41')", lock);
  SetQueryText(q, "select SOURCE_SQL from GROUPS");
  OpenQuery(&q, lock);
  EXPECT_EQ(q.Field(0).DataType, TFieldType::ftBlob);
  // The literal is split so that "A" is not read as another hex digit of \xFF.
  EXPECT_EQ(std::get<std::string>(q.FieldValue(0)), std::string("\0\xFF"
                                                                "A",
                                                                3));
}

// What other tools store in a settings file's DATETIME, INTEGER and REAL columns; the expected values are
// what SQLite's own date functions make of them (strftime('%Y-%m-%d %H:%M:%f', x)).
TEST_F(TQueryTable, OddCellsReadAsSQLiteReadsThem) {
  auto db = NewSettingsFile("odd.VYL");
  auto* lock = SettingsLock().get();
  // Declaring V as DATETIME and N as INTEGER makes the layer check each cell against those types.
  db->ExecuteSQL("create table ODD (V DATETIME, N INTEGER)", lock);
  struct Case {
    const char* literal;
    const char* text;
  };
  // Julian days begin at noon, so 2460310.5 is midnight and the whole number 2460311 is noon of
  // the same date. Fractions of a second round to milliseconds, so .9996 carries into the next
  // second, and a +02:00 offset is subtracted to give UTC.
  const Case dates[] = {
      {"2460310.5", "2024-01-01 00:00:00"},  // a Julian day number
      {"2460311", "2024-01-01 12:00:00"},
      {"'2460310.5'", "2024-01-01 00:00:00"},
      {"'2024-01-02 03:04:05.123456'", "2024-01-02 03:04:05.123"},
      {"'2024-01-02 03:04:05.9996'", "2024-01-02 03:04:06"},
      {"'2024-01-02T03:04:05Z'", "2024-01-02 03:04:05"},
      {"'2024-01-02T03:04:05+02:00'", "2024-01-02 01:04:05"},
      {"'2024-01-02'", "2024-01-02 00:00:00"},
      {"'2024-01-02 03:04:05.5'", "2024-01-02 03:04:05.500"},
  };
  for (const auto& c : dates) {
    db->ExecuteSQL("delete from ODD", lock);
    db->ExecuteSQL(std::string("insert into ODD (V, N) values (") + c.literal + ", 1), (NULL, 2)", lock);
    TSQLiteQuery q(db->PZConnect, "select * from ODD");
    ASSERT_NO_THROW(q.Open()) << c.literal;
    EXPECT_EQ(q.Field(0).DataType, TFieldType::ftDateTime) << c.literal;
    ASSERT_TRUE(q.First());
    EXPECT_EQ(ValueToText(q.Field(0), q.FieldValue(0)), c.text) << c.literal;
  }
  // None of these cells, text or numeric, caused a warning.
  EXPECT_EQ(NewLog().find("[WARNING]"), std::string::npos) << NewLog();

  // What no date function reads, or what a whole-number column cannot hold, keeps its column readable as
  // the kind that holds every value of it, and says so in the log.
  struct Odd {
    const char* column;
    const char* literal;
    TFieldType kind;
    const char* text;
  };
  const Odd odds[] = {
      {"V", "'yesterday'", TFieldType::ftString, "yesterday"},
      {"V", "'now'", TFieldType::ftString, "now"},
      {"V", "1700000000", TFieldType::ftString, "1700000000"},  // seconds since 1970: no Julian day
      {"N", "1.5", TFieldType::ftFloat, "1.5"},
      {"N", "'one'", TFieldType::ftString, "one"},
  };
  for (const auto& c : odds) {
    db->ExecuteSQL("delete from ODD", lock);
    // Each case starts with a valid first row and a null second row, so the odd value added next
    // is row 3, as the warning says.
    db->ExecuteSQL(std::string("insert into ODD (V, N) values ('2024-01-02 03:04:05', 7), (NULL, NULL)"),
                   lock);
    db->ExecuteSQL(std::string("insert into ODD (") + c.column + ") values (" + c.literal + ")", lock);
    const size_t linesBefore = NewLines().size();
    TSQLiteQuery q(db->PZConnect, "select * from ODD");
    ASSERT_NO_THROW(q.Open()) << c.literal;
    const int col = q.FindField(c.column);
    // The column switches to a type that holds every value: text for an unreadable date or a word,
    // and float for 1.5 in the integer column.
    EXPECT_EQ(q.Field(col).DataType, c.kind) << c.literal;
    ASSERT_EQ(q.RecordCount(), 3);
    q.Next(), q.Next();
    EXPECT_EQ(ValueToText(q.Field(col), q.FieldValue(col)), c.text) << c.literal;
    q.First();
    // The valid first row is still shown correctly under the column's new type.
    EXPECT_EQ(ValueToText(q.Field(col), q.FieldValue(col)),
              std::string(c.column) == "V" ? "2024-01-02 03:04:05" : "7");
    const auto lines = NewLines();
    // Opening the query adds exactly one log line, the warning.
    ASSERT_EQ(lines.size(), linesBefore + 1) << c.literal;
    EXPECT_EQ(lines.back(), std::string("[WARNING] ODD.") + c.column + ": row 3 holds a value that is no " +
                                (std::string(c.column) == "V" ? "DATETIME" : "INTEGER") +
                                "; the column is read as " + std::string(FieldTypeName(c.kind)));
  }

  // The node window's read of such a table gives a packet that reads back with the same values.
  db->ExecuteSQL("delete from REQUEST_STATE", lock);
  // REQUEST_STATE gets the same kinds of odd cells: a Julian-day DTS, an ISO date with a Z suffix,
  // and 1.25 in LAST_N.
  db->ExecuteSQL(
      "insert into REQUEST_STATE (ID, DTS, LAST_N) values ('a', 2460310.5, 1.25), ('b', "
      "'2024-01-02T03:04:05Z', 2)",
      lock);
  TSQLiteQuery q(db->PZConnect);
  const auto packet = ReadTablePacket(q, lock, "REQUEST_STATE");
  ASSERT_TRUE(packet.has_value());
  TMemDataWithXML table;
  table.LoadFromString(*packet);
  // Snapshot columns are indexed one lower than FieldIndex.
  EXPECT_EQ(test::Snapshot(table)[0][table.FieldIndex("DTS") - 1], "2024-01-01 00:00:00");
  EXPECT_EQ(test::Snapshot(table)[1][table.FieldIndex("DTS") - 1], "2024-01-02 03:04:05");
  EXPECT_EQ(table.CellText(0, table.FieldIndex("LAST_N")), "1.25");
  EXPECT_EQ(table.CellText(1, table.FieldIndex("LAST_N")), "2");
}

TEST_F(TQueryTable, RowsOfAnInMemoryTableGoIntoTheFileByColumnName) {
  auto db = NewSettingsFile("copy.VYL");
  TMemDataWithXML groups;
  groups.Name = "GROUPS";
  // ORDER needs quoting in SQL, as the typeof check below shows.
  test::DefineColumns(groups, {{"GUID", TFieldType::ftString, 38},
                               {"NAME", TFieldType::ftString, 100},
                               {"DESCRIPTION", TFieldType::ftBlob},
                               {"ORDER", TFieldType::ftInteger},
                               {"WITH_BLOB", TFieldType::ftInteger}});
  test::AddRow(
      groups,
      {{"GUID", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"}, {"NAME", "Группа \"1\" & <x>"}, {"ORDER", "3"}});
  // -2147483648 is the smallest 32-bit integer, and it must survive the round trip.
  test::AddRow(groups, {{"NAME", "second"}, {"ORDER", "-2147483648"}, {"WITH_BLOB", "1"}});
  // Row 0's DESCRIPTION is set through Edit and Post to a 9-byte blob that starts with a zero
  // byte.
  groups.MoveTo(0);
  groups.Edit();
  groups.SetValue(groups.FieldIndex("DESCRIPTION"), std::string("\0\x01\xFF bytes", 9));
  groups.Post();

  TMemDataWithXML history;
  test::DefineColumns(history, {{"ID", TFieldType::ftString, 50}, {"DTS", TFieldType::ftDateTime}});
  // Whole seconds: a data packet carries no milliseconds of a date-time.
  test::AddRow(history, {{"ID", "h"}, {"DTS", "2023-12-31 23:59:58"}});

  std::unique_ptr<TSQLiteTable> table;
  {
    // Each CreateTable call replaces the table object, and all appends run while the guard holds
    // the settings lock.
    std::lock_guard<TSettingsLock> guard(*SettingsLock());
    db->CreateTable(table, "GROUPS");
    for (int r = 0; r < groups.RecordCount(); ++r) table->AppendFrom(groups, r);
    db->CreateTable(table, "REQUEST_HISTORY");
    table->AppendFrom(history, 0);
  }
  // Empty values were not assigned, so the file's defaults (null here) hold.
  EXPECT_EQ(
      test::Rows(db->PZConnect, "select typeof(DESCRIPTION), typeof(\"ORDER\"), GUID_FIELD_NAME from GROUPS"),
      "blob|integer|<null>\nnull|integer|<null>\n");

  // Read back as the node window does, every value is what the in-memory table held.
  db.reset();
  auto back = OpenAsNodeWindow(FDir.File("copy.VYL"));
  for (TMemDataWithXML* source : {&groups, &history}) {
    const std::string name = source == &groups ? "GROUPS" : "REQUEST_HISTORY";
    TMemDataWithXML loaded;
    loaded.ReadDataPacket(GetXMLDSFromDB(*back, name));
    ASSERT_EQ(loaded.RecordCount(), source->RecordCount()) << name;
    for (int r = 0; r < source->RecordCount(); ++r) {
      // The comparison starts at column 1 and finds each column in the loaded table by name,
      // because the two tables' column order may differ.
      for (int c = 1; c < source->FieldCount(); ++c) {
        const int lc = loaded.FieldIndex(source->Field(c).Name);
        EXPECT_EQ(loaded.Cell(r, lc), source->Cell(r, c))
            << name << " row " << r << " " << source->Field(c).Name;
      }
    }
  }
  EXPECT_EQ(NewLog(), "");
}

TEST_F(TQueryTable, TableObjectRefusesWhatTheFileDoesNotHave) {
  auto db = NewSettingsFile("table.VYL");
  std::unique_ptr<TSQLiteTable> table;
  db->CreateTable(table, "GROUPS");
  EXPECT_THROW(table->SetAsString("NAME", "x"), EDatabaseError);  // no row appended
  table->Append();
  try {
    table->SetAsString("NOPE", "x");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    // The message names both the table and the missing field.
    EXPECT_STREQ(e.what(), "GROUPS: Field 'NOPE' not found");
  }
  table->SetAsString("name", "lower-case column names are the same columns");
  table->Post();
  // A second Post, with no row appended since the last one, throws.
  EXPECT_THROW(table->Post(), EDatabaseError);

  // A row with nothing assigned takes every default.
  db->CreateTable(table, "INFO");
  table->Append();
  table->Post();
  // With nothing assigned, ID is null and DESCRIPTION is 0.
  EXPECT_EQ(test::Rows(db->PZConnect, "select ID, DESCRIPTION from INFO"), "<null>|0\n");

  // A table name is only ever a name: this one names no table and runs nothing.
  db->CreateTable(table, "INFO\" (ID) values ('x'); drop table GROUPS; --");
  try {
    table->Append();
    ADD_FAILURE();
  } catch (const ESQLiteError& e) {
    // The whole text is used as one quoted identifier, so SQLite looks for a table with that name
    // and finds none.
    EXPECT_EQ(std::string(e.what()).rfind("no such table: INFO\"", 0), 0u) << e.what();
  }
  // GROUPS still exists and holds the row posted earlier.
  EXPECT_EQ(test::Rows(db->PZConnect, "select NAME from GROUPS"),
            "lower-case column names are the same columns\n");
}

}  // namespace
}  // namespace qel
