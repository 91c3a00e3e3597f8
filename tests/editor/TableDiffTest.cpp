// Matching rows by key and naming exactly what differs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/TableDiff.h"

namespace qel {
namespace {

using TRows = std::vector<std::vector<std::optional<std::string>>>;

// Builds an open in-memory table whose columns all share one type and a width of 40; cells go in
// by 1-based column number, and a nullopt cell is never set.
std::unique_ptr<TMemDataWithXML> MakeTable(const std::string& name, const std::vector<std::string>& columns,
                                           const TRows& rows, TFieldType type = TFieldType::ftString) {
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = name;
  for (const auto& c : columns) table->AddField({c, type, 40});
  table->Open();
  for (const auto& row : rows) {
    table->Append();
    for (size_t i = 0; i < row.size(); ++i)
      if (row[i]) table->SetAsString(static_cast<int>(i) + 1, *row[i]);
    table->Post();
  }
  return table;
}

// "+row", "-row" or "~row:COL,COL" per difference, rows named by their first cell (before side for removed).
std::vector<std::string> Describe(const TTableDiff& diff, const TMemData& before, const TMemData& after) {
  // Row indexes differ by kind: an added row has only an After row and a removed one only a Before
  // row, so each kind reads its name from the side it has.
  std::vector<std::string> out;
  for (const auto& r : diff.Rows) {
    if (r.Kind == TRowChange::rcAdded) out.push_back("+" + after.CellText(r.After, 1));
    if (r.Kind == TRowChange::rcRemoved) out.push_back("-" + before.CellText(r.Before, 1));
    if (r.Kind == TRowChange::rcChanged) {
      std::string s = "~" + after.CellText(r.After, 1) + ":";
      for (size_t i = 0; i < r.Changed.size(); ++i)
        s += (i ? "," : "") + diff.Columns[static_cast<size_t>(r.Changed[i])];
      out.push_back(s);
    }
  }
  return out;
}

// One scenario: the table name chooses the key, Before and After hold the rows, and Expected is
// Describe's output in the order diff.Rows lists it.
struct TDiffCase {
  const char* What;
  std::string Table;
  std::vector<std::string> Columns;
  TRows Before, After;
  std::vector<std::string> Expected;
};

TEST(TableDiff, MatchesRowsByTheTablesKey) {
  // Duplicate keys, traced: before {A}T1,{A}T2 against after {A}T1,{A}T3,{A}T4 pairs T1 with T1
  // (equal), T2 with T3 (changed), and leaves T4 added. Without a key, {1,10} against {1,11} is
  // one row removed and one added, not a change.
  const std::vector<TDiffCase> cases = {
      {"reordered rows are equal",
       "MAPPING",
       {"GUID", "SOURCE_TABLE", "SOURCE_FIELD"},
       {{"{A}", "T1", "F1"}, {"{B}", "T1", "F2"}},
       {{"{B}", "T1", "F2"}, {"{A}", "T1", "F1"}},
       {}},
      {"an edit is one changed row naming its columns; adds and removes by key",
       "MAPPING",
       {"GUID", "SOURCE_TABLE", "SOURCE_FIELD"},
       {{"{A}", "T1", "F1"}, {"{B}", "T1", "F2"}, {"{C}", "T2", "F1"}},
       {{"{A}", "T9", "F9"}, {"{C}", "T2", "F1"}, {"{D}", "T3", "F3"}},
       {"~{A}:SOURCE_TABLE,SOURCE_FIELD", "+{D}", "-{B}"}},
      {"INFO is keyed by PARAMETR and ID",
       "INFO",
       {"ID", "PARAMETR", "DESCRIPTION"},
       {{"1", "SELF", "MASTER"}, {"1", "MVERSION", "7"}},
       {{"1", "MVERSION", "8"}, {"1", "SELF", "MASTER"}},
       {"~1:DESCRIPTION"}},
      {"a LIST table is keyed by both GUID columns",
       "LIST_MAPPING",
       {"GROUP_GUID", "MAPPING_GUID"},
       {{"{G1}", "{M1}"}, {"{G1}", "{M2}"}},
       {{"{G1}", "{M2}"}, {"{G2}", "{M1}"}},
       {"+{G2}", "-{G1}"}},
      {"a table without a key matches whole rows",
       "REQUEST_HISTORY",
       {"ID", "LAST_N"},
       {{"1", "10"}, {"2", "20"}},
       {{"2", "20"}, {"1", "11"}},
       {"+1", "-1"}},
      {"duplicate keys pair first with first",
       "MAPPING",
       {"GUID", "SOURCE_TABLE"},
       {{"{A}", "T1"}, {"{A}", "T2"}},
       {{"{A}", "T1"}, {"{A}", "T3"}, {"{A}", "T4"}},
       {"~{A}:SOURCE_TABLE", "+{A}"}},
      {"null and empty text look alike and are equal; null and a value are not",
       "MAPPING",
       {"GUID", "SOURCE_TABLE", "SOURCE_FIELD"},
       {{"{A}", std::nullopt, std::nullopt}},
       {{"{A}", "", "0"}},
       {"~{A}:SOURCE_FIELD"}},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case's description, since all cases share one test.
    SCOPED_TRACE(c.What);
    const auto before = MakeTable(c.Table, c.Columns, c.Before);
    const auto after = MakeTable(c.Table, c.Columns, c.After);
    // Only the name, not the columns, tells DiffTable which key to match by.
    const TTableDiff diff = DiffTable(c.Table, before.get(), after.get());
    EXPECT_EQ(Describe(diff, *before, *after), c.Expected);
    // In every case here, Equal() holds exactly when Describe reports nothing.
    EXPECT_EQ(diff.Equal(), c.Expected.empty());
  }
}

TEST(TableDiff, ColumnsTypedDifferentlyCompareAsShown) {
  // A settings file may give a column as text where the node's packet gives it as a number.
  const auto before = MakeTable("QEL_TYPES", {"GUID", "LEVEL_UPDATE"}, {{"{A}", "5"}, {"{B}", "6"}});
  // Built by hand because MakeTable gives every column one type: here GUID is spelled in lower
  // case, LEVEL_UPDATE is an integer, and EXTRA exists only after.
  auto after = std::make_unique<TMemDataWithXML>();
  after->AddField({"guid", TFieldType::ftString, 40});
  after->AddField({"LEVEL_UPDATE", TFieldType::ftInteger, 0});
  after->AddField({"EXTRA", TFieldType::ftString, 10});
  after->Open();
  for (const auto& [guid, level] : {std::pair{"{A}", "5"}, std::pair{"{B}", "7"}}) {
    after->Append();
    after->SetAsString(1, guid);
    after->SetAsString(2, level);
    after->Post();
  }
  const TTableDiff diff = DiffTable("QEL_TYPES", before.get(), after.get());
  // The columns are the union of both sides, before's spelling first and after-only columns
  // appended; EXTRA holds no values, so it adds no change.
  EXPECT_EQ(diff.Columns, (std::vector<std::string>{"GUID", "LEVEL_UPDATE", "EXTRA"}));
  EXPECT_EQ(diff.KeyColumns, std::vector<std::string>{"GUID"});
  // {A} compares "5" with 5 as shown text and is equal; {B} differs, 6 against 7.
  EXPECT_EQ(Describe(diff, *before, *after), std::vector<std::string>{"~{B}:LEVEL_UPDATE"});
}

TEST(TableDiff, NodeTablesListEveryTableOnceAndMissingOnesWhole) {
  // GROUPS exists only before and SLAVES only after, while INFO is in both and unchanged.
  TNodeTables before, after;
  before.Add("INFO", MakeTable("INFO", {"ID", "PARAMETR", "DESCRIPTION"}, {{"1", "SELF", "MASTER"}}));
  before.Add("GROUPS", MakeTable("GROUPS", {"GUID", "NAME"}, {{"{G}", "g"}, {"{H}", "h"}}));
  after.Add("INFO", MakeTable("INFO", {"ID", "PARAMETR", "DESCRIPTION"}, {{"1", "SELF", "MASTER"}}));
  after.Add("SLAVES", MakeTable("SLAVES", {"GUID", "NAME"}, {{"{S}", "s"}}));
  const auto diffs = DiffNodeTables(before, after);
  // Asserted, not expected, so the indexed checks below never read past the end; the results list
  // before's tables in their order, then after-only ones.
  ASSERT_EQ(diffs.size(), 3u);
  EXPECT_EQ(diffs[0].Name, "INFO");
  EXPECT_TRUE(diffs[0].Equal());
  EXPECT_EQ(diffs[1].Name, "GROUPS");
  // A table missing on one side counts its whole content: both GROUPS rows removed, the single
  // SLAVES row added.
  EXPECT_TRUE(diffs[1].MissingAfter);
  EXPECT_EQ(diffs[1].Removed, 2);
  EXPECT_EQ(diffs[2].Name, "SLAVES");
  EXPECT_TRUE(diffs[2].MissingBefore);
  EXPECT_EQ(diffs[2].Added, 1);
  EXPECT_FALSE(diffs[2].Equal());
}

}  // namespace
}  // namespace qel
