// Tab-separated text both ways, and a paste into a table: checked whole first, all or nothing, one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/GridPaste.h"
#include "editor/ValueRules.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

TEST(TabTextTest, SpreadsheetTextIsSplitAsASpreadsheetWritesIt) {
  struct TCase {
    std::string Text;
    TTabRows Rows;
  };
  const std::vector<TCase> cases{
      {"a\tb\nc\td\n", {{"a", "b"}, {"c", "d"}}},
      {"a\tb\r\nc\td", {{"a", "b"}, {"c", "d"}}},
      {"one", {{"one"}}},
      {"\t\n", {{"", ""}}},
      {"a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"\"x\ty\"\t\"line1\nline2\"\n", {{"x\ty", "line1\nline2"}}},
      {"\"say \"\"hi\"\"\"\tz", {{"say \"hi\"", "z"}}},
      {"\"open\tb", {{"\"open", "b"}}},  // no closing quote: the quote is text
      {"", {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ParseTabText(c.Text), c.Rows) << c.Text;
    // What we write reads back the same.
    EXPECT_EQ(ParseTabText(FormatTabText(c.Rows)), c.Rows) << c.Text;
  }
  EXPECT_THROW(ParseTabText(std::string("a\0b", 3)), std::invalid_argument);
  EXPECT_THROW(ParseTabText(std::string(MaxPasteCells, '\t')), std::invalid_argument);
  EXPECT_EQ(FormatHtmlTable({{"A", "B"}, {"<x>", "&"}}, true),
            "<table><tr><th>A</th><th>B</th></tr><tr><td>&lt;x&gt;</td><td>&amp;</td></tr></table>");
}

class GridPasteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FTable.Name = "MAPPING";
    FTable.AddField({"SOURCE", TFieldType::ftString, 20, 0});
    FTable.AddField({"SOURCE_SIZE", TFieldType::ftInteger, 0, 0});
    FTable.AddField({"BLOB", TFieldType::ftBlob, 0, 0});
    FTable.Open();
    for (const char* name : {"A", "B", "C"}) {
      FTable.Append();
      FTable.SetAsString(1, name);
      FTable.Post();
    }
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int r = 0; r < FTable.RecordCount(); ++r)
      out.push_back(FTable.CellText(r, 1) + "|" + FTable.CellText(r, 2));
    return out;
  }
  TMemDataWithXML FTable;
};

TEST_F(GridPasteTest, APasteIsAllOrNothingAndOneUndoStep) {
  TEditHistory history(FTable);
  const std::vector<std::string> before = Rows();
  struct TRefused {
    std::vector<int> Rows;
    int FirstCol;
    TTabRows Cells;
    std::string Says;
  };
  const std::vector<TRefused> refused{
      {{0, 1}, 1, {{"X", "1"}, {"Y", "lots"}}, "MAPPING, row 2, column SOURCE_SIZE: \"lots\" is refused: "},
      {{0}, 2, {{"1", "x", "y"}}, "The paste is 3 columns wide"},
      {{2}, 3, {{"bytes"}}, "column BLOB: \"bytes\" cannot go into a column of binary data"},
      {{1, 2}, 1, {{"X"}, {"Y"}, {"Z"}}, "The paste has 3 lines but only 2 rows follow"},
      {{0}, 1, {{"a\tb"}}, "column SOURCE: \"a\\tb\" holds a control character"},
  };
  const TCellCheck check = [](int, std::string_view text, TValue& stored) -> std::string {
    if (text.find('\t') != std::string_view::npos) return "holds a control character";
    stored = std::string(text);
    return "";
  };
  for (const TRefused& r : refused) {
    const TPasteResult result = PasteCells(FTable, &history, r.Rows, r.FirstCol, r.Cells,
                                           r.Cells[0][0] == "a\tb" ? check : TCellCheck{});
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find(r.Says), std::string::npos) << result.Error;
    EXPECT_EQ(Rows(), before);
  }
  EXPECT_FALSE(history.CanUndo());

  const TPasteResult cells = PasteCells(FTable, &history, {2, 0}, 1, {{"C2", "30"}, {"A2", ""}});
  ASSERT_TRUE(cells.Ok) << cells.Error;
  EXPECT_EQ(cells.Cells, 4);
  const TPasteResult added = PasteRows(FTable, &history, 2, {{"7"}, {"8"}});
  ASSERT_TRUE(added.Ok) << added.Error;
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A2|", "B|", "C2|30", "|7", "|8"}));
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A2|", "B|", "C2|30"}));
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(Rows(), before);
}

TEST_F(GridPasteTest, ValuesTheRulesAcceptAreStoredAsTypingStoresThem) {
  // The rules convert each value once and the paste stores that conversion: it must be what typing stores.
  const TValueRules rules = TValueRules::Of(FTable);
  const TCellCheck check = [&rules](int col, std::string_view text, TValue& stored) {
    return rules.RefusalText(col, text, &stored);
  };
  const TPasteResult result = PasteRows(FTable, nullptr, 1, {{"N1", "42"}, {"", ""}, {"N3", "-7"}}, check);
  ASSERT_TRUE(result.Ok) << result.Error;
  TMemDataWithXML typed;
  typed.AddField({"SOURCE", TFieldType::ftString, 20, 0});
  typed.AddField({"SOURCE_SIZE", TFieldType::ftInteger, 0, 0});
  typed.Open();
  for (const auto& line : TTabRows{{"N1", "42"}, {"", ""}, {"N3", "-7"}}) {
    typed.Append();
    typed.SetAsString(1, line[0]);
    typed.SetAsString(2, line[1]);
    typed.Post();
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(FTable.Cell(3 + r, c), typed.Cell(r, c)) << r << "," << c;
  EXPECT_NE(PasteRows(FTable, nullptr, 2, {{"x"}}, check).Error.find("SOURCE_SIZE: \"x\""),
            std::string::npos);
}

TEST_F(GridPasteTest, AWriteThatFailsPartWayIsTakenBack) {
  TEditHistory history(FTable);
  const std::vector<std::string> before = Rows();
  int posts = 0;
  FTable.Events.BeforePost = [&](TMemData&) {
    if (++posts == 3) throw std::runtime_error("the third row is refused by the table");
  };
  const TPasteResult result = PasteRows(FTable, &history, 1, {{"N1"}, {"N2"}, {"N3"}});
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Error.find("the third row is refused by the table; nothing was pasted"), std::string::npos)
      << result.Error;
  EXPECT_EQ(Rows(), before);
}

}  // namespace
}  // namespace qel
