// The mapping check report over the demo slave's tables, changed case by case; golden report texts.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoNodes.h"
#include "EditorFixture.h"
#include "editor/LoadSettings.h"
#include "editor/MappingCheck.h"
#include "packets/Errors.h"
#include "text/UserText.h"

namespace qel {
namespace {

using test::TEditorTest;

// GUIDs of the Kazan VERSIONS rows as they appear in the expected texts: kVersion1 is cited for
// row 0 and kVersion2 for row 1.
constexpr const char* kVersion1 = "{D1000000-0000-4000-8000-000000000001}";
constexpr const char* kVersion2 = "{D1000000-0000-4000-8000-000000000002}";

// Golden lines of a clean report, in the order CheckMapping writes them. Each ends in CRLF, so an
// expected report is a plain concatenation of lines.
const std::string kCount = "[GOOD] Count QEL tables - true\r\n";
const std::string kSlave = "[GOOD] Self type - SLAVE\r\n";
const std::string kTransact = "[GOOD] Transact count - 2048\r\n";
const std::string kVersionsTrue = "[GOOD] Table \"VERSIONS\" - true\r\n";
const std::string kMastersTrue = "[GOOD] Table \"MASTER_CONNECTIONS\" - true\r\n";
const std::string kDBTrue = "[GOOD] Table \"DB_CONNECTIONS\" - true\r\n";

// Moves to the row, edits the named column and posts it; without Post the change would not be in
// the table CheckMapping reads.
void SetCell(TMemDataWithXML& table, int row, const std::string& column, const std::string& text) {
  table.MoveTo(row);
  table.Edit();
  table.SetAsString(column, text);
  table.Post();
}

// Appends one row and sets only the columns named in values; the others keep whatever Append gave
// them.
void AppendRow(TMemDataWithXML& table, const std::map<std::string, std::string>& values) {
  table.Append();
  for (const auto& [column, text] : values) table.SetAsString(column, text);
  table.Post();
}

// Keeps deleting the first row until the table is empty, so the loop does not depend on where the
// cursor lands after a delete.
void DeleteAll(TMemDataWithXML& table) {
  while (!table.IsEmpty()) {
    table.First();
    table.Delete();
  }
}

// A table of text columns only, so a test can put any text where the schema holds a number.
std::unique_ptr<TMemDataWithXML> TextTable(const std::vector<std::string>& columns,
                                           const std::vector<std::vector<std::string>>& rows) {
  // Every column is a string of width 100. SetAsString takes a 1-based field index here, hence c +
  // 1; a row shorter than the column list leaves its last cells unset.
  auto table = std::make_unique<TMemDataWithXML>();
  for (const auto& c : columns) table->AddField({c, TFieldType::ftString, 100, 0});
  table->Open();
  for (const auto& row : rows) {
    table->Append();
    for (std::size_t c = 0; c < row.size(); ++c) table->SetAsString(static_cast<int>(c) + 1, row[c]);
    table->Post();
  }
  return table;
}

// The demo slave SLAVE_Kazan as installed: SELF SLAVE, TRANSACT_COUNT 2048, base versions 2 and 1 without
// BASE_GUID, one active master and one active database connection.
class TMappingCheck : public TEditorTest {
 protected:
  void SetUp() override {
    TEditorTest::SetUp();
    sim::DemoConfig(FDir.Path() + "demo");
    // The file load must give 13 tables, because the demo file lacks SRV_EXCHANGE2 and
    // CACHE_PACKET.
    FKazan = LoadFromFile(DemoFile("SLAVE_Kazan"));
    ASSERT_EQ(FKazan.Tables.size(), 13u);
    // Records the log's line count after loading and before any check runs.
    FStartLines = ReadAllLines(AppLog()->CurrentFileName()).size();
  }

  // Fresh copies of the Kazan tables in page order; a table named in replace takes that table's place, one
  // named in drop is left out.
  std::unique_ptr<TNodeTables> Tables(std::map<std::string, std::unique_ptr<TMemDataWithXML>> replace = {},
                                      const std::string& drop = {}) {
    // Each kept table is copied with CopyFrom, so a case can edit its copy without touching
    // FKazan. The replace map is consumed, since its pointers are moved into the result.
    auto tables = std::make_unique<TNodeTables>();
    for (const TLoadedTable& loaded : FKazan.Tables) {
      if (loaded.Name == drop) continue;
      if (auto it = replace.find(loaded.Name); it != replace.end()) {
        tables->Add(loaded.Name, std::move(it->second));
        continue;
      }
      auto copy = std::make_unique<TMemDataWithXML>();
      copy->CopyFrom(*loaded.Table);
      tables->Add(loaded.Name, std::move(copy));
    }
    return tables;
  }

  TLoadReport FKazan;
};

TEST_F(TMappingCheck, InstalledSlaveGivesSixGoodLinesAndMovesNoCursor) {
  auto tables = Tables();
  TMemDataWithXML& versions = *tables->FindTable("VERSIONS");
  // The cursor is moved off the first row, so the test can show that CheckMapping leaves it where
  // it was.
  versions.MoveTo(1);
  const TMappingReport report = CheckMapping(*tables);
  EXPECT_EQ(report.Text, kCount + kSlave + kTransact + kVersionsTrue + kMastersTrue + kDBTrue);
  EXPECT_FALSE(report.HasError);
  EXPECT_EQ(versions.RecNo(), 1);
  EXPECT_FALSE(tables->HasEdits());
  // Thirteen "Check table" log lines: one for each table in the copy.
  EXPECT_EQ(CountLines("Check table \""), 13) << "the presence check logs every required table";
}

TEST_F(TMappingCheck, RowFindingsInTableAndRowOrder) {
  struct TCase {
    const char* name;
    std::function<void(TNodeTables&)> change;
    std::string expected;
    bool hasError;
  };
  // Returns the named page; the cases only name tables that Tables() always includes.
  const auto table = [](TNodeTables& t, const char* name) -> TMemDataWithXML& { return *t.FindTable(name); };
  const std::vector<TCase> cases = {
      {"empty tables: INFO's two errors and the other three tables true",
       [&](TNodeTables& t) {
         // INFO without rows has neither SELF nor TRANSACT_COUNT, so both of its checks fail. The
         // three emptied row tables still give their true lines.
         for (const char* name : {"INFO", "VERSIONS", "MASTER_CONNECTIONS", "DB_CONNECTIONS"})
           DeleteAll(table(t, name));
       },
       kCount + "[ERROR] Table \"INFO\" - Self type ERROR!\r\n" +
           "[ERROR] Table \"INFO\" - transact count ERROR!\r\n" + kVersionsTrue + kMastersTrue + kDBTrue,
       true},
      {"a closed database connection is a warning that replaces the good line",
       [&](TNodeTables& t) { SetCell(table(t, "DB_CONNECTIONS"), 0, "ACTIVE", "0"); },
       kCount + kSlave + kTransact + kVersionsTrue + kMastersTrue +
           "[WARNING] Table \"DB_CONNECTIONS\" - Connection is closed! GUID - "
           "{E2000000-0000-4000-8000-000000000001}\r\n",
       false},
      {"protocol in lower case",
       [&](TNodeTables& t) { SetCell(table(t, "MASTER_CONNECTIONS"), 0, "PROTOCOL", "tcp\\ip"); },
       kCount + kSlave + kTransact + kVersionsTrue +
           "[ERROR] Table \"MASTER_CONNECTIONS\" - Protocol ERROR! GUID - "
           "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}\r\n" +
           kDBTrue,
       true},
      {"protocol with a forward slash",
       [&](TNodeTables& t) { SetCell(table(t, "MASTER_CONNECTIONS"), 0, "PROTOCOL", "TCP/IP"); },
       kCount + kSlave + kTransact + kVersionsTrue +
           "[ERROR] Table \"MASTER_CONNECTIONS\" - Protocol ERROR! GUID - "
           "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}\r\n" +
           kDBTrue,
       true},
      {"a second version without base and connections, then a base version with a base",
       [&](TNodeTables& t) {
         TMemDataWithXML& versions = table(t, "VERSIONS");
         // Row 0 with BASE 3 and an empty BASE_GUID is reported as a second version without a
         // base, and its emptied connection GUIDs add two findings. Row 1, once it has a
         // BASE_GUID, fails as a base version. Findings follow row order, then check order.
         SetCell(versions, 0, "BASE", "3");
         SetCell(versions, 0, "GUID_MASTER_CONNECT", "");
         SetCell(versions, 0, "GUID_DB_CONNECT", "");
         SetCell(versions, 1, "BASE_GUID", kVersion1);
       },
       kCount + kSlave + kTransact +
           "[ERR] Table \"VERSIONS\" - second version ERROR (BASE GUID = nil) ! GUID - " + kVersion1 +
           "\r\n[ERR] Table \"VERSIONS\" - master connect ERROR! GUID - " + kVersion1 +
           "\r\n[ERR] Table \"VERSIONS\" - DB connect ERROR! GUID - " + kVersion1 +
           "\r\n[ERRO Table \"VERSIONS\" - base version ERROR! GUID - " + kVersion2 + "\r\n" + kMastersTrue +
           kDBTrue,
       true},
      {"a transact count of 2k", [&](TNodeTables& t) { SetCell(table(t, "INFO"), 1, "DESCRIPTION", "2k"); },
       kCount + kSlave + "[ERROR] Table \"INFO\" - transact count ERROR!\r\n" + kVersionsTrue + kMastersTrue +
           kDBTrue,
       true},
      {"2k beside another TRANSACT_COUNT row that holds a number",
       [&](TNodeTables& t) {
         // "2k" alone gives the transact error. A second TRANSACT_COUNT row holding "+04096" is
         // read as 4096, so a leading plus and zeros are accepted, and the readable row's value is
         // reported.
         SetCell(table(t, "INFO"), 1, "DESCRIPTION", "2k");
         AppendRow(table(t, "INFO"), {{"PARAMETR", "TRANSACT_COUNT"}, {"DESCRIPTION", "+04096"}});
       },
       kCount + kSlave + "[GOOD] Transact count - 4096\r\n" + kVersionsTrue + kMastersTrue + kDBTrue, false},
      {"every SELF row with a role adds its line, in row order; other words add nothing",
       [&](TNodeTables& t) {
         // "MASTER" adds its own good line after SLAVE's, while the lower-case "master" adds
         // nothing, so role words are compared case-sensitively.
         AppendRow(table(t, "INFO"), {{"PARAMETR", "SELF"}, {"DESCRIPTION", "MASTER"}});
         AppendRow(table(t, "INFO"), {{"PARAMETR", "SELF"}, {"DESCRIPTION", "master"}});
       },
       kCount + kSlave + kTransact + "[GOOD] Self type - MASTER\r\n" + kVersionsTrue + kMastersTrue + kDBTrue,
       false},
      {"a master connection without host, port, protocol and GUID",
       [&](TNodeTables& t) {
         // Four errors come in the order host, port, protocol, GUID. The GUID suffixes are empty,
         // and the GUID finding itself has no "GUID - " part.
         for (const char* column : {"HOST", "PORT", "PROTOCOL", "GUID"})
           SetCell(table(t, "MASTER_CONNECTIONS"), 0, column, "");
       },
       kCount + kSlave + kTransact + kVersionsTrue +
           "[ERROR] Table \"MASTER_CONNECTIONS\" - Host ERROR! GUID - \r\n"
           "[ERROR] Table \"MASTER_CONNECTIONS\" - port ERROR! GUID - \r\n"
           "[ERROR] Table \"MASTER_CONNECTIONS\" - Protocol ERROR! GUID - \r\n"
           "[ERROR] Table \"MASTER_CONNECTIONS\" - GUID ERROR! \r\n" +
           kDBTrue,
       true},
      {"a database connection without GUID, connection string and ACTIVE",
       [&](TNodeTables& t) {
         // The appended row leaves GUID empty. An empty ACTIVE counts as closed and gives the
         // warning, but HasError is still true because of the two errors; in the closed-connection
         // case the warning alone keeps HasError false.
         AppendRow(table(t, "DB_CONNECTIONS"), {{"NAME", "spare"}, {"CON_STR", ""}, {"ACTIVE", ""}});
       },
       kCount + kSlave + kTransact + kVersionsTrue + kMastersTrue +
           "[ERROR] Table \"DB_CONNECTIONS\" - GUID ERROR! \r\n"
           "[ERROR] Table \"DB_CONNECTIONS\" - Connection string ERROR! GUID - \r\n"
           "[WARNING] Table \"DB_CONNECTIONS\" - Connection is closed! GUID - \r\n",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto tables = Tables();
    // Every case edits fresh copies, so no case sees another's changes.
    c.change(*tables);
    const TMappingReport report = CheckMapping(*tables);
    EXPECT_EQ(report.Text, c.expected);
    EXPECT_EQ(report.HasError, c.hasError);
    // Without a catalogue the window shows the report's own text, piece for piece.
    EXPECT_EQ(ShownReportText(report), c.expected);
  }
}

// A stand-in for the window's catalogue: two findings worded in Russian.
std::string RussianFindings(const char*, const char* pattern) {
  // Patterns are matched exactly, %1 placeholders included. An unknown pattern comes back
  // unchanged, and the first argument is ignored.
  const std::map<std::string, std::string> catalogue = {
      {"[ERR] Table \"VERSIONS\" - second version ERROR (BASE GUID = nil) ! GUID - %1",
       "[ERR] Таблица \"VERSIONS\" - ОШИБКА второй версии (BASE GUID пуст)! GUID - %1"},
      {"[ERROR] Table \"%1\" - unknow ERROR!", "[ERROR] Таблица \"%1\" - неизвестная ОШИБКА!"}};
  const auto it = catalogue.find(pattern);
  return it == catalogue.end() ? pattern : it->second;
}

TEST_F(TMappingCheck, WindowShowsTheReportTranslatedWhileTextAndLogStayEnglish) {
  std::map<std::string, std::unique_ptr<TMemDataWithXML>> replace;
  // Row {V1} with BASE 4 and no BASE_GUID gives the second-version finding. Row {V3} holds "two",
  // which is not an integer, so the VERSIONS check ends with the unknown-error line.
  replace["VERSIONS"] = TextTable({"GUID", "BASE", "BASE_GUID", "GUID_MASTER_CONNECT", "GUID_DB_CONNECT"},
                                  {{"{V1}", "4", "", "{M}", "{D}"}, {"{V3}", "two", "", "", ""}});
  SetTextTranslator(&RussianFindings);
  const TMappingReport report = CheckMapping(*Tables(std::move(replace)));
  const std::string shown = ShownReportText(report);
  // The translator is reset before any expectation runs, so a failing expectation cannot leave it
  // set for later tests.
  SetTextTranslator(nullptr);
  // The translated unknown-error line has no line end, so MASTER_CONNECTIONS' good line follows on
  // the same line.
  EXPECT_EQ(shown, kCount + kSlave + kTransact +
                       "[ERR] Таблица \"VERSIONS\" - ОШИБКА второй версии (BASE GUID пуст)! GUID - {V1}\r\n"
                       "[ERROR] Таблица \"VERSIONS\" - неизвестная ОШИБКА!" +
                       kMastersTrue + kDBTrue);
  // Translation applies only to the shown text; Text keeps the English patterns.
  EXPECT_EQ(report.Text,
            kCount + kSlave + kTransact +
                "[ERR] Table \"VERSIONS\" - second version ERROR (BASE GUID = nil) ! GUID - {V1}\r\n"
                "[ERROR] Table \"VERSIONS\" - unknow ERROR!" +
                kMastersTrue + kDBTrue);
  // The conversion failure is logged once with its own message.
  EXPECT_EQ(CountLines("> Message: 'two' is not a valid integer value"), 1);
}

TEST_F(TMappingCheck, TableThatCannotBeReadKeepsItsLinesAndRunsIntoTheNextCheck) {
  // VERSIONS with BASE as text: the first row is a finding, the second counts as base 0, the third is no
  // number and ends the table's check.
  std::map<std::string, std::unique_ptr<TMemDataWithXML>> replace;
  replace["VERSIONS"] = TextTable(
      {"GUID", "BASE", "BASE_GUID", "GUID_MASTER_CONNECT", "GUID_DB_CONNECT"},
      {{"{V1}", "4", "", "{M}", "{D}"}, {"{V2}", "", "{V1}", "{M}", "{D}"}, {"{V3}", "two", "", "", ""}});
  // Row {V2} adds no line to the report even though it is a text table, because its values pass
  // every check that runs on it.
  const TMappingReport report = CheckMapping(*Tables(std::move(replace)));
  EXPECT_EQ(report.Text,
            kCount + kSlave + kTransact +
                "[ERR] Table \"VERSIONS\" - second version ERROR (BASE GUID = nil) ! GUID - {V1}\r\n"
                "[ERROR] Table \"VERSIONS\" - unknow ERROR!" +
                kMastersTrue + kDBTrue);
  EXPECT_TRUE(report.HasError);
  // The caught failure writes one record each for module, action and message.
  EXPECT_EQ(CountLines("> Module: Viewer Structure"), 1);
  EXPECT_EQ(CountLines("> Action: CheckVersion"), 1);
  EXPECT_EQ(CountLines("> Message: 'two' is not a valid integer value"), 1);

  // The connection tables contain their failures the same way; the last one leaves the report without a
  // line end.
  replace.clear();
  // MASTER_CONNECTIONS has no PROTOCOL column, so the row's host finding is written before the
  // protocol lookup fails. DB_CONNECTIONS is never opened and fails as a closed dataset.
  replace["MASTER_CONNECTIONS"] = TextTable({"GUID", "HOST", "PORT"}, {{"{M}", "", "60006"}});
  replace["DB_CONNECTIONS"] = std::make_unique<TMemDataWithXML>();
  const TMappingReport both = CheckMapping(*Tables(std::move(replace)));
  EXPECT_EQ(both.Text, kCount + kSlave + kTransact + kVersionsTrue +
                           "[ERROR] Table \"MASTER_CONNECTIONS\" - Host ERROR! GUID - {M}\r\n"
                           "[ERROR] Table \"MASTER_CONNECTIONS\" - unknow ERROR!"
                           "[ERROR] Table \"DB_CONNECTIONS\" - unknow ERROR!");
  // The log accumulates through the test: one CheckVersion record from the first check plus one
  // for each failing connection table now.
  EXPECT_EQ(CountLines("> Action: CheckVersion"), 3);
  EXPECT_EQ(CountLines("> Message: MASTER_CONNECTIONS: Field 'PROTOCOL' not found"), 1);
  EXPECT_EQ(CountLines("> Message: DB_CONNECTIONS: Cannot perform this operation on a closed dataset"), 1);
}

// Columns are looked up row by row as each test needs them: a table without rows needs none, and a row's
// lines before the test that found a column missing stay in the report.
TEST_F(TMappingCheck, ColumnsAreLookedUpRowByRow) {
  struct TCase {
    const char* name;
    const char* table;
    std::function<std::unique_ptr<TMemDataWithXML>()> make;
    std::string expected;
  };
  // The two INFO errors written when no row supplies a usable SELF or TRANSACT_COUNT.
  const std::string infoErrors =
      "[ERROR] Table \"INFO\" - Self type ERROR!\r\n[ERROR] Table \"INFO\" - transact count ERROR!\r\n";
  const std::vector<TCase> cases = {
      {"an empty VERSIONS without BASE_GUID", "VERSIONS",
       [] {
         return TextTable({"GUID", "BASE", "GUID_MASTER_CONNECT", "GUID_DB_CONNECT"}, {});
       },
       kCount + kSlave + kTransact + kVersionsTrue + kMastersTrue + kDBTrue},
      {"an empty MASTER_CONNECTIONS without PROTOCOL", "MASTER_CONNECTIONS",
       [] {
         return TextTable({"GUID", "HOST", "PORT"}, {});
       },
       kCount + kSlave + kTransact + kVersionsTrue + kMastersTrue + kDBTrue},
      {"an empty INFO without DESCRIPTION", "INFO",
       [] {
         return TextTable({"ID", "PARAMETR"}, {});
       },
       kCount + infoErrors + kVersionsTrue + kMastersTrue + kDBTrue},
      {"INFO rows that are neither SELF nor TRANSACT_COUNT need no DESCRIPTION", "INFO",
       [] {
         return TextTable({"ID", "PARAMETR"}, {{"1", "NAME"}});
       },
       kCount + infoErrors + kVersionsTrue + kMastersTrue + kDBTrue},
      {"a VERSIONS row keeps its first line when a later test of the row misses its column", "VERSIONS",
       [] {
         return TextTable({"GUID", "BASE", "BASE_GUID", "GUID_MASTER_CONNECT"}, {{"{V1}", "3", "", "{M}"}});
       },
       kCount + kSlave + kTransact +
           "[ERR] Table \"VERSIONS\" - second version ERROR (BASE GUID = nil) ! GUID - {V1}\r\n"
           "[ERROR] Table \"VERSIONS\" - unknow ERROR!" +
           kMastersTrue + kDBTrue},
      {"a base version needs no BASE_GUID column to pass", "VERSIONS",
       [] {
         return TextTable({"GUID", "BASE", "GUID_MASTER_CONNECT", "GUID_DB_CONNECT"},
                          {{"{V1}", "5", "{M}", "{D}"}});
       },
       kCount + kSlave + kTransact + kVersionsTrue + kMastersTrue + kDBTrue},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::unique_ptr<TMemDataWithXML>> replace;
    replace[c.table] = c.make();
    TMappingReport report;
    // Missing columns must not throw out of CheckMapping. The report is assigned inside the macro,
    // so its Text is checked afterwards.
    EXPECT_NO_THROW(report = CheckMapping(*Tables(std::move(replace))));
    EXPECT_EQ(report.Text, c.expected);
  }
}

// Unlike the other tables, an INFO failure is not contained: CheckMapping throws EDatabaseError
// and returns no report.
TEST_F(TMappingCheck, UnreadableInfoEndsTheWholeCheck) {
  const std::vector<std::pair<std::function<std::unique_ptr<TMemDataWithXML>()>, std::string>> cases = {
      {[] { return std::make_unique<TMemDataWithXML>(); },
       "INFO: Cannot perform this operation on a closed dataset"},
      {[] {
         return TextTable({"ID", "PARAMETR"}, {{"1", "SELF"}});
       },
       "INFO: Field 'DESCRIPTION' not found"},
  };
  for (const auto& [make, message] : cases) {
    SCOPED_TRACE(message);
    std::map<std::string, std::unique_ptr<TMemDataWithXML>> replace;
    replace["INFO"] = make();
    auto tables = Tables(std::move(replace));
    try {
      CheckMapping(*tables);
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
      // The exception message names the table before the database error.
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST_F(TMappingCheck, MissingTableGivesTheCountErrorAlone) {
  // Dropping any required table, whether VERSIONS or GROUPS, gives only the count error, and no
  // row checks run.
  for (const std::string drop : {"VERSIONS", "GROUPS"}) {
    SCOPED_TRACE(drop);
    const TMappingReport report = CheckMapping(*Tables({}, drop));
    EXPECT_EQ(report.Text, "[ERROR] Count QEL tables - ERROR\r\n");
    EXPECT_TRUE(report.HasError);
    // The presence check logs which table is missing.
    EXPECT_EQ(CountLines("[ERROR] Check table \"" + drop + "\" - not found"), 1);
  }
  // A page whose name differs in letter case is not the table.
  auto tables = Tables({}, "INFO");
  // A page added as "info" does not count as INFO, because table names are matched
  // case-sensitively.
  tables->Add("info", TextTable({"PARAMETR", "DESCRIPTION"}, {{"SELF", "SLAVE"}}));
  EXPECT_EQ(CheckMapping(*tables).Text, "[ERROR] Count QEL tables - ERROR\r\n");
}

}  // namespace
}  // namespace qel
