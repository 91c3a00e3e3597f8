// The undo history of a table: every kind of change undone and redone in order, steps that group changes,
// what records nothing, and what ends the history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/EditHistory.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

void Fill(TMemData& table, const std::vector<std::vector<std::string>>& rows) {
  for (const auto& row : rows) {
    table.Append();
    for (std::size_t c = 0; c < row.size(); ++c) table.SetAsString(static_cast<int>(c) + 1, row[c]);
    table.Post();
  }
}

std::vector<std::string> Rows(const TMemData& table) {
  std::vector<std::string> out;
  for (int r = 0; r < table.RecordCount(); ++r) {
    std::string line;
    for (int c = 1; c < table.FieldCount(); ++c) line += (c > 1 ? "|" : "") + table.CellText(r, c);
    out.push_back(line);
  }
  return out;
}

void Edit(TMemData& table, int row, int col, const std::string& text) {
  table.MoveTo(row);
  table.Edit();
  table.SetAsString(col, text);
  table.Post();
}

class EditHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FTable.Name = "MAPPING";
    FTable.AddField({"SOURCE", TFieldType::ftString, 20, 0});
    FTable.AddField({"SOURCE_SIZE", TFieldType::ftInteger, 0, 0});
    FTable.Open();
    Fill(FTable, {{"A", "1"}, {"B", "2"}, {"C", "3"}});
  }
  TMemDataWithXML FTable;
};

TEST_F(EditHistoryTest, EveryKindOfChangeIsUndoneAndRedoneInOrder) {
  TEditHistory history(FTable);
  std::vector<std::vector<std::string>> states{Rows(FTable)};
  Edit(FTable, 1, 1, "B2");  // a cell
  states.push_back(Rows(FTable));
  FTable.MoveTo(0);  // a new row before the first, typed into
  FTable.Insert();
  FTable.SetAsString(1, "N");
  FTable.SetAsString(2, "9");
  FTable.Post();
  states.push_back(Rows(FTable));
  FTable.MoveTo(3);  // the last row
  FTable.Delete();
  states.push_back(Rows(FTable));
  {
    // Several changes in one step, as a paste makes them: two cells of different rows, a value set to
    // empty, a new row at the end and a deletion in the middle.
    TEditStep step(&history, TEditKind::ekPaste);
    Edit(FTable, 0, 2, "");
    Edit(FTable, 2, 1, "B3");
    Fill(FTable, {{"Z", "26"}});
    FTable.MoveTo(1);
    FTable.Delete();
  }
  states.push_back(Rows(FTable));
  EXPECT_EQ(history.UndoKind(), TEditKind::ekPaste);

  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(history.Undo()) << i;
    EXPECT_EQ(Rows(FTable), states[i - 1]) << "after undoing step " << i;
  }
  EXPECT_FALSE(history.Undo());
  EXPECT_FALSE(history.CanUndo());
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(history.Redo()) << i;
    EXPECT_EQ(Rows(FTable), states[i]) << "after redoing step " << i;
  }
  EXPECT_FALSE(history.Redo());

  // Undone twice, then a change of the user's own: what was undone is gone for good.
  ASSERT_TRUE(history.Undo());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(Rows(FTable), states[2]);
  Edit(FTable, 0, 1, "X");
  EXPECT_FALSE(history.CanRedo());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(Rows(FTable), states[2]);
}

TEST_F(EditHistoryTest, WhatChangesNothingRecordsNothing) {
  TEditHistory history(FTable);
  FTable.Append();  // a new row left untouched goes away
  FTable.Cancel();
  FTable.MoveTo(0);
  FTable.Insert();
  FTable.PostOrCancelPendingRow();
  Edit(FTable, 1, 1, "B");  // the value it had
  { TEditStep empty(&history, TEditKind::ekPaste); }
  EXPECT_FALSE(history.CanUndo());

  // A row typed into and not yet stored is stored by the undo, which then takes it back.
  FTable.MoveTo(2);
  FTable.Edit();
  FTable.SetAsString(1, "typed");
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(Rows(FTable), (std::vector<std::string>{"A|1", "B|2", "C|3"}));
}

TEST_F(EditHistoryTest, AReloadOrASaveEndsTheHistory) {
  TEditHistory history(FTable);
  Edit(FTable, 0, 1, "A2");
  history.Forget();  // what a save does
  EXPECT_FALSE(history.Undo());
  EXPECT_EQ(FTable.CellText(0, 1), "A2");

  Edit(FTable, 0, 1, "A3");
  ASSERT_TRUE(history.CanUndo());
  TMemDataWithXML other;  // a reload replaces every row
  other.AddField({"SOURCE", TFieldType::ftString, 20, 0});
  other.Open();
  Fill(other, {{"R"}});
  FTable.CopyFrom(other);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.Undo());
  EXPECT_EQ(Rows(FTable), std::vector<std::string>{"R"});
}

TEST_F(EditHistoryTest, ChangesAreMarkedUntilTheyAreTakenBackOrSaved) {
  TEditHistory history(FTable);
  Edit(FTable, 1, 1, "B2");
  Edit(FTable, 1, 1, "B3");  // the mark keeps the value of the starting point
  ASSERT_NE(history.Original(1, 1), nullptr);
  EXPECT_EQ(*history.Original(1, 1), TValue(std::string("B")));
  EXPECT_EQ(history.Original(1, 2), nullptr);
  EXPECT_EQ(history.Original(0, 1), nullptr);
  Fill(FTable, {{"N", "4"}});
  EXPECT_TRUE(history.IsNewRow(3));
  EXPECT_FALSE(history.IsNewRow(2));
  // A deleted row brought back by undo is the same row again: not new, and its marks still hold.
  FTable.MoveTo(1);
  FTable.Delete();
  EXPECT_EQ(history.DeletedRows(), 1);
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(history.DeletedRows(), 0);
  EXPECT_FALSE(history.IsNewRow(1));
  ASSERT_NE(history.Original(1, 1), nullptr);
  // Reverting a cell puts the loaded value back (one step of its own); reverting a new row removes it.
  ASSERT_TRUE(history.Revert(1, 1));
  EXPECT_EQ(FTable.CellText(1, 1), "B");
  EXPECT_EQ(history.Original(1, 1), nullptr);
  EXPECT_FALSE(history.Revert(1, 1));
  ASSERT_TRUE(history.Revert(3, 0));
  EXPECT_EQ(Rows(FTable), (std::vector<std::string>{"A|1", "B|2", "C|3"}));
  ASSERT_TRUE(history.Undo());  // the revert itself can be undone
  EXPECT_EQ(FTable.RecordCount(), 4);
  // Revert table: every change since the starting point taken back.
  ASSERT_TRUE(history.RevertAll());
  EXPECT_EQ(Rows(FTable), (std::vector<std::string>{"A|1", "B|2", "C|3"}));
  EXPECT_FALSE(history.RevertAll());
  // After a save the values sent are the starting point: nothing is marked.
  Edit(FTable, 0, 1, "A2");
  Fill(FTable, {{"M", "5"}});
  history.Forget();
  EXPECT_EQ(history.Original(0, 1), nullptr);
  EXPECT_FALSE(history.IsNewRow(3));
}

TEST_F(EditHistoryTest, ABigStepReachesTheGridsAsOneReset) {
  TEditHistory history(FTable);
  {
    TEditStep step(&history, TEditKind::ekPaste);
    for (int i = 0; i < 500; ++i) Fill(FTable, {{"P" + std::to_string(i), std::to_string(i)}});
  }
  struct TCounter : TTableListener {
    int Resets = 0;
    int Rows = 0;
    void TableReset() override { ++Resets; }
    void RowRemoved(int) override { ++Rows; }
  } counter;
  FTable.AddListener(&counter);
  ASSERT_TRUE(history.Undo());
  FTable.RemoveListener(&counter);
  EXPECT_EQ(FTable.RecordCount(), 3);
  EXPECT_EQ(counter.Resets, 1);
  EXPECT_EQ(counter.Rows, 0);
}

}  // namespace
}  // namespace qel
