// The compare window's copy rules without a window: which rows a copy takes, when the buttons have anything
// to do, and what a copy does to the window's table when it is half-typed, stale or refuses a value.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/MergeRows.h"

namespace qel {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// The first column holds text; the others are of type.
std::unique_ptr<TMemDataWithXML> Table(const std::vector<std::string>& columns, const TRows& rows,
                                       TFieldType type = TFieldType::ftString) {
  // Column numbers start at 1 here, the same numbering Cells reads with. Every column is 40 wide,
  // which the refusal test's "longer than 40 characters" relies on.
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = "MAPPING";
  for (const auto& c : columns) table->AddField({c, c == columns.front() ? TFieldType::ftString : type, 40});
  table->Open();
  for (const auto& row : rows) {
    table->Append();
    for (size_t i = 0; i < row.size(); ++i) table->SetAsString(static_cast<int>(i) + 1, row[i]);
    table->Post();
  }
  // Merging the change log makes the built rows the table's starting point, so they do not count
  // as edits of their own.
  table->MergeChangeLog();
  return table;
}

// GUID is the key that rows pair by, and SOURCE_FIELD is a 40-character text.
std::unique_ptr<TMemDataWithXML> Mapping(const TRows& rows) {
  return Table({"GUID", "SOURCE_FIELD"}, rows);
}

// Column 0 is skipped and each later column's text is collected, so Mapping({{"A", "a"}}) reads
// back as {{"A", "a"}}.
TRows Cells(const TMemData& table) {
  TRows rows;
  for (int r = 0; r < table.RecordCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 1; c < table.FieldCount(); ++c) row.push_back(table.CellText(r, c));
    rows.push_back(row);
  }
  return rows;
}

// The index of the diff's only row of that kind.
int RowOf(const TTableDiff& diff, TRowChange kind) {
  // Scans in order and returns the first match. When nothing matches it records a failure and
  // returns -1, which still reaches the copy as a row index.
  for (size_t i = 0; i < diff.Rows.size(); ++i)
    if (diff.Rows[i].Kind == kind) return static_cast<int>(i);
  ADD_FAILURE() << "no such row";
  return -1;
}

// Equal rows (-1) are dropped, and repeats are kept once in ascending order: {3, -1, 1, 3} gives
// {1, 3}. A copy is possible only with a page to copy into and a non-empty choice.
TEST(MergeRows, GridChoiceKeepsOnlyDifferingRowsOnceInOrder) {
  struct TCase {
    std::vector<int> Grid;  // the selected grid rows' diff rows, -1 for an equal row
    std::vector<int> Chosen;
  };
  const TCase cases[] = {
      {{}, {}},
      {{-1, -1}, {}},  // equal rows alone choose nothing, never "every row"
      {{3, -1, 1, 3}, {1, 3}},
      {{0}, {0}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChosenDiffRows(c.Grid), c.Chosen);
    EXPECT_EQ(CanCopyChosenRows(true, c.Grid), !c.Chosen.empty());
    EXPECT_FALSE(CanCopyChosenRows(false, c.Grid)) << "no page to copy into";
  }
}

TEST(MergeRows, WholeTableCopyNeedsADifferenceAndTheOtherSidesTable) {
  const auto here = Mapping({{"A", "a"}, {"B", "b"}});
  const auto same = Mapping({{"B", "b"}, {"A", "a"}});  // reordered: rows pair by GUID
  const auto other = Mapping({{"A", "a2"}});
  TMemDataWithXML noData;
  // Rows pair by GUID, so the reordered table is equal and there is nothing to copy.
  EXPECT_FALSE(CanCopyWholeTable(true, DiffTable("MAPPING", here.get(), same.get())));
  EXPECT_TRUE(CanCopyWholeTable(true, DiffTable("MAPPING", here.get(), other.get())));
  EXPECT_FALSE(CanCopyWholeTable(false, DiffTable("MAPPING", here.get(), other.get())));
  EXPECT_FALSE(CanCopyWholeTable(true, DiffTable("MAPPING", here.get(), nullptr)))
      << "it would only empty the page";
  EXPECT_TRUE(CanCopyWholeTable(true, DiffTable("MAPPING", nullptr, other.get()))) << "a page without data";
}

TEST(MergeRows, CopyTakesTheChosenRowsByKeyOrTheWholeTable) {
  struct TCase {
    const char* What;
    std::optional<std::vector<TRowChange>> Chosen;  // nullopt: the whole table
    TRows Expected;
    TCopyOutcome Outcome;
    int Applied;
    size_t Left;  // rows the diff still holds afterwards
  };
  using K = TRowChange;
  // Trace: the window holds A, B, C and the other side holds D, C, A("theirs"). The diff holds A
  // changed, B removed and D added, while C is equal. Copying D appends it at the end (Applied 1,
  // 2 rows left). The whole table applies all three and leaves 0.
  const TCase cases[] = {
      {"a row only the other side has is added",
       std::vector{K::rcAdded},
       {{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}},
       TCopyOutcome::coCopied,
       1,
       2},
      {"a row only the window has is deleted",
       std::vector{K::rcRemoved},
       {{"A", "a"}, {"C", "c"}},
       TCopyOutcome::coCopied,
       1,
       2},
      {"a changed row takes the other side's values",
       std::vector{K::rcChanged, K::rcRemoved},
       {{"A", "theirs"}, {"C", "c"}},
       TCopyOutcome::coCopied,
       2,
       1},
      {"the whole table becomes the other side's",
       std::nullopt,
       {{"A", "theirs"}, {"C", "c"}, {"D", "d"}},
       TCopyOutcome::coCopied,
       3,
       0},
      {"an empty choice touches nothing",
       std::vector<K>{},
       {{"A", "a"}, {"B", "b"}, {"C", "c"}},
       TCopyOutcome::coNothingChosen,
       0,
       3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TNodeTables window;
    // Add takes ownership and returns the stored table, whose edits HasEdits then sees.
    TMemDataWithXML& mine = window.Add("MAPPING", Mapping({{"A", "a"}, {"B", "b"}, {"C", "c"}}));
    // The other side in another order: rows pair by GUID, not by position.
    const auto other = Mapping({{"D", "d"}, {"C", "c"}, {"A", "theirs"}});
    TTableDiff diff = DiffTable("MAPPING", &mine, other.get());
    // Each kind must appear once for RowOf to find it.
    ASSERT_EQ(diff.Rows.size(), 3u);
    std::optional<std::vector<int>> rows;
    if (c.Chosen) {
      rows.emplace();
      for (const K kind : *c.Chosen) rows->push_back(RowOf(diff, kind));
    }
    const TCopyResult result = CopyRowsHere(mine, other.get(), diff, rows);
    EXPECT_EQ(result.Outcome, c.Outcome);
    EXPECT_EQ(result.Applied, c.Applied);
    EXPECT_EQ(result.Failure, "");
    EXPECT_TRUE(result.LackingColumns.empty());
    EXPECT_EQ(Cells(mine), c.Expected);
    // The diff is passed by reference and rebuilt after the copy.
    EXPECT_EQ(diff.Rows.size(), c.Left) << "the diff is remade";
    EXPECT_EQ(window.HasEdits(), c.Applied > 0) << "copied rows go out with the next save";
  }
}

TEST(MergeRows, ColumnsThatTheWindowLacksAreNamedAndOthersMatchIgnoringCase) {
  TNodeTables window;
  TMemDataWithXML& mine = window.Add("MAPPING", Mapping({{"A", "a"}}));
  // The other side has two extra columns and differently cased names. Matching ignores case, and
  // the extra columns come back in the other side's order.
  const auto other = Table({"guid", "Source_Field", "NOTE", "OWNER"}, {{"A", "a2", "n", "o"}});
  TTableDiff diff = DiffTable("MAPPING", &mine, other.get());
  const TCopyResult result = CopyRowsHere(mine, other.get(), diff, std::nullopt);
  EXPECT_EQ(result.Outcome, TCopyOutcome::coCopied);
  EXPECT_EQ(Cells(mine), (TRows{{"A", "a2"}}));
  EXPECT_EQ(result.LackingColumns, (std::vector<std::string>{"NOTE", "OWNER"}));
}

TEST(MergeRows, AHalfTypedRowSettlesFirstAndAStaleDiffCopiesNothing) {
  const auto other = Mapping({{"A", "a"}, {"B", "theirs"}});
  {
    // The open edit is posted first. A then differs from the diff's view, so the outcome is stale
    // and nothing is copied. The remade diff then counts both A ("typed" vs "a") and B.
    SCOPED_TRACE("a typed value is posted, which the diff did not know");
    TNodeTables window;
    TMemDataWithXML& mine = window.Add("MAPPING", Mapping({{"A", "a"}, {"B", "b"}}));
    TTableDiff diff = DiffTable("MAPPING", &mine, other.get());
    mine.MoveTo(0);
    mine.Edit();
    mine.SetAsString(2, "typed");
    const TCopyResult result = CopyRowsHere(mine, other.get(), diff, std::nullopt);
    EXPECT_EQ(result.Outcome, TCopyOutcome::coStale);
    EXPECT_EQ(result.Applied, 0);
    EXPECT_EQ(mine.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cells(mine), (TRows{{"A", "typed"}, {"B", "b"}}));
    EXPECT_EQ(diff.ChangedRows, 2) << "the diff is the table's as it is now";
  }
  {
    // Releasing the unchanged row keeps the diff valid. Diff row 0 is B, because A is equal on
    // both sides.
    SCOPED_TRACE("a row opened but not changed is let go");
    TNodeTables window;
    TMemDataWithXML& mine = window.Add("MAPPING", Mapping({{"A", "a"}, {"B", "b"}}));
    TTableDiff diff = DiffTable("MAPPING", &mine, other.get());
    mine.MoveTo(0);
    mine.Edit();
    const TCopyResult result = CopyRowsHere(mine, other.get(), diff, std::vector{0});
    EXPECT_EQ(result.Outcome, TCopyOutcome::coCopied);
    EXPECT_EQ(result.Applied, 1);
    EXPECT_EQ(Cells(mine), (TRows{{"A", "a"}, {"B", "theirs"}}));
  }
  {
    // A posted row that the diff never saw makes it stale. C keeps its empty SOURCE_FIELD.
    SCOPED_TRACE("a row added after the diff was made");
    TNodeTables window;
    TMemDataWithXML& mine = window.Add("MAPPING", Mapping({{"A", "a"}, {"B", "b"}}));
    TTableDiff diff = DiffTable("MAPPING", &mine, other.get());
    mine.Append();
    mine.SetAsString(1, "C");
    mine.Post();
    const TCopyResult result = CopyRowsHere(mine, other.get(), diff, std::vector{0});
    EXPECT_EQ(result.Outcome, TCopyOutcome::coStale);
    EXPECT_EQ(Cells(mine), (TRows{{"A", "a"}, {"B", "b"}, {"C", ""}}));
  }
}

// The row number is the place the row takes in the window's table. That is row 3 for an added C
// and row 2 for an added GUID row. The control character named is the first one, TAB.
TEST(MergeRows, AValueTheWindowsRulesRefuseRefusesTheWholeCopyAndSaysRowColumnValueAndRule) {
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<TMemDataWithXML>()> Mine, Theirs;
    std::string Failure;
  };
  const TCase cases[] = {
      {"a text an integer column cannot take, in the second row",
       [] {
         // The window's SIZE is an integer, while the other side's columns are all text, so "lots"
         // reaches the conversion.
         return Table({"GUID", "SIZE"}, {{"A", "1"}, {"B", "2"}}, TFieldType::ftInteger);
       },
       [] {
         return Table({"GUID", "SIZE"}, {{"A", "5"}, {"B", "lots"}});
       },
       "MAPPING, row 2, column SIZE: \"lots\" is not a valid integer value"},
      {"two spreadsheet lines pasted into one cell on the other side",
       [] {
         return Mapping({{"A", "a"}, {"B", "b"}});
       },
       [] {
         return Mapping({{"A", "a"}, {"B", "b"}, {"C", "x\ty\nz"}});
       },
       "MAPPING, row 3, column SOURCE_FIELD: \"x\\ty\\nz\" holds a control character (TAB)"},
      {"a text longer than the window's column",
       [] {
         return Mapping({{"A", "a"}});
       },
       [] {
         return Mapping({{"A", std::string(41, 'w')}});
       },
       "MAPPING, row 1, column SOURCE_FIELD: \"" + std::string(41, 'w') +
           "\" is longer than 40 characters (41)"},
      // Another GUID is another key: the row would be added after the window's one row.
      {"a GUID column that holds GUIDs",
       [] {
         return Table({"NAME", "GUID"}, {{"a", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}"}},
                      TFieldType::ftGuid);
       },
       [] {
         return Table({"NAME", "GUID"}, {{"a", "not a guid"}}, TFieldType::ftGuid);
       },
       "MAPPING, row 2, column GUID: \"not a guid\" is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TNodeTables window;
    TMemDataWithXML& mine = window.Add("MAPPING", c.Mine());
    const auto other = c.Theirs();
    const TRows before = Cells(mine);
    TTableDiff diff = DiffTable("MAPPING", &mine, other.get());
    const std::size_t differing = diff.Rows.size();
    // Nothing may change when a copy is refused: the state is browse, the cells match, there are
    // no edits and the diff keeps its size.
    const TCopyResult result = CopyRowsHere(mine, other.get(), diff, std::nullopt);
    EXPECT_EQ(result.Outcome, TCopyOutcome::coRefused);
    EXPECT_EQ(result.Applied, 0);
    EXPECT_EQ(result.Failure, c.Failure);
    EXPECT_EQ(mine.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cells(mine), before) << "nothing copied";
    EXPECT_FALSE(window.HasEdits());
    EXPECT_EQ(diff.Rows.size(), differing);
  }
}

TEST(MergeRows, APageWithoutDataTakesTheOtherSidesColumnsAndRows) {
  TNodeTables window;
  // The window's page starts with no fields at all. The copy gives it the other side's columns and
  // both rows, after which the diff is equal.
  TMemDataWithXML& mine = window.Add("MAPPING", std::make_unique<TMemDataWithXML>());
  const auto other = Mapping({{"A", "a"}, {"B", "b"}});
  TTableDiff diff = DiffTable("MAPPING", nullptr, other.get());
  const TCopyResult result = CopyRowsHere(mine, other.get(), diff, std::nullopt);
  EXPECT_EQ(result.Outcome, TCopyOutcome::coCopied);
  EXPECT_EQ(result.Applied, 2);
  EXPECT_EQ(Cells(mine), (TRows{{"A", "a"}, {"B", "b"}}));
  EXPECT_TRUE(diff.Equal());
  EXPECT_TRUE(window.HasEdits());
}

TEST(MergeRows, ARowOfATableTheOtherSideLacksCanBeDeleted) {
  TNodeTables window;
  TMemDataWithXML& mine = window.Add("MAPPING", Mapping({{"A", "a"}, {"B", "b"}}));
  // Without the other side's table every row reads as removed. Deleting B leaves MissingAfter
  // true, because that table is still absent.
  TTableDiff diff = DiffTable("MAPPING", &mine, nullptr);
  ASSERT_EQ(diff.Rows.size(), 2u);
  const TCopyResult result = CopyRowsHere(mine, nullptr, diff, std::vector{1});
  EXPECT_EQ(result.Outcome, TCopyOutcome::coCopied);
  EXPECT_EQ(Cells(mine), (TRows{{"A", "a"}}));
  EXPECT_TRUE(diff.MissingAfter);
}

}  // namespace
}  // namespace qel
