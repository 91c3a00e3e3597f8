/*
 * Tests for TMemData, an in-memory table. They cover its hidden RecId column, cursor movement, and
 * the Insert/Edit/Post/Cancel cycle. They also check the error messages for misuse, the listener
 * callbacks, batching with DisableControls, CopyFrom, and the user event hooks. The fixture
 * defines NAME and N and adds three rows a, b and c. TRecorder turns each listener callback into a
 * text line, so a whole sequence can be compared with one expectation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TableFixture.h"
#include "packets/Errors.h"
#include "packets/MemData.h"

namespace qel {
namespace {

using test::AddRow;
using test::DefineColumns;
using test::Snapshot;
using TRows = std::vector<std::vector<std::string>>;

// Each callback appends its name and row number. The tests compare the full ordered log, so an
// extra or missing notification fails them.
class TRecorder : public TTableListener {
 public:
  void TableAboutToBeReset() override { Log.push_back("about-reset"); }
  void TableReset() override { Log.push_back("reset"); }
  void RowAboutToBeInserted(int row) override { Log.push_back("about-insert " + std::to_string(row)); }
  void RowInserted(int row) override { Log.push_back("insert " + std::to_string(row)); }
  void RowAboutToBeRemoved(int row) override { Log.push_back("about-remove " + std::to_string(row)); }
  void RowRemoved(int row) override { Log.push_back("remove " + std::to_string(row)); }
  void RowChanged(int row) override { Log.push_back("changed " + std::to_string(row)); }
  void CurrentRowChanged(int row) override { Log.push_back("current " + std::to_string(row)); }
  std::vector<std::string> Log;
};

class MemDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Column 0 is the hidden RecId, so NAME is column 1 and N is column 2 in the Cell and CellText
    // calls below.
    DefineColumns(Table, {{"NAME", TFieldType::ftString, 20}, {"N", TFieldType::ftInteger}});
    // Only NAME is given, so N stays null in all three rows.
    for (const char* name : {"a", "b", "c"}) AddRow(Table, {{"NAME", name}});
  }
  // Reads column 1 by row index, not through the cursor. Later checks of the current row rely on
  // the cursor staying put.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int r = 0; r < Table.RecordCount(); ++r) out.push_back(Table.CellText(r, 1));
    return out;
  }
  TMemData Table;
};

// Returns the EDatabaseError message, or "<no error>" when fn returns normally. Other exception
// types pass through to the test.
std::string DbError(auto&& fn) {
  try {
    fn();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST_F(MemDataTest, HiddenRecIdFirstAndColumnLookup) {
  EXPECT_EQ(Table.Field(0).Name, "RecId");
  // FindField ignores case and returns -1 for an unknown name. FieldIndex instead throws,
  // prefixing the message with the table's Name.
  EXPECT_EQ(Table.FindField("recid"), 0);
  EXPECT_EQ(Table.FindField("name"), 1);
  EXPECT_EQ(Table.FindField("NOPE"), -1);
  Table.Name = "INFO";
  EXPECT_EQ(DbError([&] { Table.FieldIndex("NOPE"); }), "INFO: Field 'NOPE' not found");
  // Record ids number the rows in the order they were created.
  EXPECT_EQ(Table.Cell(0, 0), TValue(int64_t{1}));
  EXPECT_EQ(Table.Cell(2, 0), TValue(int64_t{3}));
}

TEST_F(MemDataTest, CursorWalk) {
  std::vector<std::string> seen;
  // After Next walks past the last row, Eof is true but RecNo still points at the last row (2).
  for (Table.First(); !Table.Eof(); Table.Next()) seen.push_back(Table.AsString("NAME"));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Table.RecNo(), 2);
  seen.clear();
  for (Table.Last(); !Table.Bof(); Table.Prior()) seen.push_back(Table.AsString("NAME"));
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "a"}));

  TMemData empty;
  empty.Open();
  empty.First();
  // An opened table with no columns and no rows is at both Bof and Eof with RecNo -1. Reading
  // field 0 gives null instead of throwing.
  EXPECT_TRUE(empty.Bof() && empty.Eof());
  EXPECT_EQ(empty.RecNo(), -1);
  EXPECT_TRUE(empty.IsNull(0));
}

TEST_F(MemDataTest, InsertGoesBeforeTheCurrentRowAndCancelRestoresTheCursor) {
  Table.MoveTo(1);
  // The new row takes position 1 and pushes b down to 2. RecNo stays 1, and the count is already 4
  // before any Post.
  Table.Insert();
  EXPECT_EQ(Table.RecNo(), 1);
  EXPECT_EQ(Table.RecordCount(), 4);
  Table.SetAsString("NAME", "x");
  // Cancel removes the inserted row and puts the cursor back on b.
  Table.Cancel();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Table.AsString("NAME"), "b");

  Table.Insert();
  Table.SetAsString("NAME", "x");
  Table.Post();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "x", "b", "c"}));
}

TEST_F(MemDataTest, EditBufferIsSeenByTheGridAndDroppedByCancel) {
  Table.MoveTo(0);
  Table.Edit();
  Table.SetAsString("NAME", "changed");
  // CellText shows the pending edit buffer of the current row, not only stored data.
  EXPECT_EQ(Table.CellText(0, 1), "changed");
  Table.Cancel();
  EXPECT_EQ(Table.CellText(0, 1), "a");
  Table.Edit();
  // The text "5" is converted to the int64 value of the integer column N.
  Table.SetAsString("N", "5");
  Table.Post();
  EXPECT_EQ(Table.Cell(0, 2), TValue(int64_t{5}));
}

TEST_F(MemDataTest, MovingAwayPostsATouchedRowAndDropsAnUntouchedNewRow) {
  // Leaving an appended row that was never touched drops it, so the count stays 3.
  Table.Append();
  Table.First();
  EXPECT_EQ(Table.RecordCount(), 3);
  Table.Append();
  // Setting a field marks the appended row as touched. Moving away with First then posts it and
  // returns to browse.
  Table.SetAsString("NAME", "d");
  Table.First();
  EXPECT_EQ(Table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(MemDataTest, RejectedTextLeavesTheRowInEditModeUnchanged) {
  Table.MoveTo(0);
  Table.Edit();
  Table.SetAsString("N", "1");
  // The failed conversion throws EConvertError but keeps the earlier value "1" and the edit state.
  EXPECT_THROW(Table.SetAsString("N", "one"), EConvertError);
  EXPECT_EQ(Table.State(), TDataSetState::dsEdit);
  EXPECT_EQ(Table.AsString("N"), "1");
}

TEST_F(MemDataTest, MisuseIsRefusedWithClearErrors) {
  EXPECT_EQ(DbError([&] { Table.SetAsString("NAME", "x"); }), "Dataset not in edit or insert mode");
  EXPECT_EQ(DbError([&] { Table.Post(); }), "Dataset not in edit or insert mode");
  Table.Edit();
  // RecId is refused even in edit mode.
  EXPECT_EQ(DbError([&] { Table.SetValue(0, int64_t{9}); }), "Field 'RecId' cannot be modified");
  Table.Cancel();
  EXPECT_EQ(DbError([&] {
              Table.AddField({"X", TFieldType::ftInteger});
            }),
            "Cannot perform this operation on an open dataset");
  // Row 3 and column 3 are each one past the end: there are three rows, and three columns RecId,
  // NAME, N.
  EXPECT_EQ(DbError([&] { Table.Cell(3, 1); }), "Record not found");
  EXPECT_EQ(DbError([&] { Table.Cell(0, 3); }), "Field index out of range");

  Table.SetReadOnly(true);
  EXPECT_EQ(DbError([&] { Table.Append(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(DbError([&] { Table.Edit(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(DbError([&] { Table.Delete(); }), "Cannot modify a read-only dataset");
  Table.SetReadOnly(false);

  // Close drops the rows but keeps the column definitions. That is why AddField still sees NAME
  // and rejects "name" as a duplicate without regard to case.
  Table.Close();
  EXPECT_EQ(Table.RecordCount(), 0);
  EXPECT_EQ(DbError([&] { Table.First(); }), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(DbError([&] { Table.AddField({"name", TFieldType::ftInteger}); }), "Duplicate field name 'name'");
  EXPECT_EQ(DbError([&] { Table.AddField({"", TFieldType::ftInteger}); }), "Field name missing");
  Table.Open();
  // After reopening, the table has no rows, so Delete reports an empty dataset.
  EXPECT_EQ(DbError([&] { Table.Delete(); }), "Cannot perform this operation on an empty dataset");
}

TEST_F(MemDataTest, DeleteKeepsTheCursorOnTheNextRow) {
  Table.MoveTo(1);
  // Deleting b leaves the cursor on c. Deleting c, now the last row, moves it back to a.
  Table.Delete();
  EXPECT_EQ(Table.AsString("NAME"), "c");
  Table.Delete();
  EXPECT_EQ(Table.AsString("NAME"), "a");
  Table.Delete();
  EXPECT_TRUE(Table.IsEmpty());
  EXPECT_TRUE(Table.Eof() && Table.Bof());
}

TEST_F(MemDataTest, ListenerHearsRowEventsInOrder) {
  TRecorder rec;
  Table.AddListener(&rec);
  Table.MoveTo(1);
  Table.Insert();
  Table.SetAsString("NAME", "x");
  Table.Post();
  Table.Delete();
  Table.RemoveListener(&rec);
  Table.First();
  // MoveTo gives "current 1". Insert at row 1 gives the about-insert/insert pair, and two "changed
  // 1" entries follow before the remove pair. First, called after RemoveListener, adds nothing.
  EXPECT_EQ(rec.Log, (std::vector<std::string>{"current 1", "about-insert 1", "insert 1", "changed 1",
                                               "changed 1", "about-remove 1", "remove 1"}));
}

TEST_F(MemDataTest, SuspendedUpdatesFoldIntoOneReset) {
  TRecorder rec;
  Table.AddListener(&rec);
  // The calls nest, so it takes two EnableControls before the reset is sent. Row changes made
  // meanwhile are never reported one by one.
  Table.DisableControls();
  Table.DisableControls();
  AddRow(Table, {{"NAME", "d"}});
  Table.First();
  Table.Delete();
  Table.EnableControls();
  EXPECT_EQ(rec.Log, (std::vector<std::string>{"about-reset"}));
  Table.EnableControls();
  // The final EnableControls completes the reset and then reports the cursor, which Delete left on
  // row 0.
  EXPECT_EQ(rec.Log, (std::vector<std::string>{"about-reset", "reset", "current 0"}));

  // Moving the cursor alone changes no row: no reset, only the new position.
  rec.Log.clear();
  Table.DisableControls();
  Table.Last();
  Table.EnableControls();
  EXPECT_EQ(rec.Log, (std::vector<std::string>{"current 2"}));
}

TEST_F(MemDataTest, CopyFromTakesColumnsAndRowsAndLeavesTheSourceAlone) {
  TMemData copy;
  DefineColumns(copy, {{"OTHER", TFieldType::ftBoolean}});
  Table.MoveTo(2);
  // CopyFrom replaces the copy's own OTHER column with the source's three columns and rows. It
  // puts the copy's cursor on row 0 and leaves the source's cursor on row 2.
  copy.CopyFrom(Table);
  EXPECT_EQ(copy.FieldCount(), 3);
  EXPECT_EQ(copy.Field(1).Name, "NAME");
  EXPECT_EQ(Snapshot(copy), Snapshot(Table));
  EXPECT_EQ(copy.RecNo(), 0);
  EXPECT_EQ(Table.RecNo(), 2);
  copy.MoveTo(0);
  copy.Edit();
  copy.SetAsString("NAME", "z");
  copy.Post();
  // Posting in the copy leaves the source unchanged, so the two tables hold their rows separately.
  EXPECT_EQ(Table.CellText(0, 1), "a");
}

TEST(MemData, EventsRunAroundTheirOperations) {
  TMemData t;
  std::vector<std::string> log;
  t.Events.AfterOpen = [&](TMemData&) { log.push_back("open"); };
  t.Events.OnNewRecord = [&](TMemData& d) {
    log.push_back("new");
    d.SetAsString("N", "100");  // defaults can be filled in here
  };
  t.Events.BeforePost = [&](TMemData&) { log.push_back("before-post"); };
  t.Events.AfterPost = [&](TMemData&) { log.push_back("after-post"); };
  // A throwing BeforeDelete stops the deletion. The exception reaches the caller and the row
  // stays.
  t.Events.BeforeDelete = [&](TMemData&) { throw EDatabaseError("vetoed"); };
  t.Events.AfterClose = [&](TMemData&) { log.push_back("close"); };
  DefineColumns(t, {{"N", TFieldType::ftInteger}});
  t.Append();
  t.Post();
  EXPECT_THROW(t.Delete(), EDatabaseError);
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.AsString("N"), "100");
  t.Close();
  // Only this sequence is logged: AfterOpen, OnNewRecord, the post pair, then AfterClose. The
  // vetoed delete adds nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"open", "new", "before-post", "after-post", "close"}));
}

}  // namespace
}  // namespace qel
