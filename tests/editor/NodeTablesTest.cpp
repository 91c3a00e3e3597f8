/*
 * Tests for TNodeTables, a list of owned in-memory tables kept in the order they were added.
 * FindTable matches names exactly, and Table indexes by position. CheckTables writes one log line
 * per required table and fails if any is missing. Edit tracking stays on until MarkSent clears it,
 * either for the named tables or for all of them.
 */
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/NodeTables.h"

namespace qel {
namespace {

using test::TEditorTest;

// Each call makes a separate opened table with one string column PARAMETR of width 50, so every
// Add gets a table of its own.
std::unique_ptr<TMemDataWithXML> OneColumnTable() {
  auto table = std::make_unique<TMemDataWithXML>();
  table->AddField({"PARAMETR", TFieldType::ftString, 50});
  table->Open();
  return table;
}

TEST_F(TEditorTest, FindTableMatchesTheExactNameOnly) {
  TNodeTables tables;
  tables.Add("INFO", OneColumnTable());
  tables.Add("GROUPS", OneColumnTable());
  EXPECT_EQ(tables.FindTable("INFO"), &tables.Table(0));
  EXPECT_EQ(tables.FindTable("GROUPS"), &tables.Table(1));
  // Matching is exact: a different case or a trailing space finds nothing.
  EXPECT_EQ(tables.FindTable("info"), nullptr);
  EXPECT_EQ(tables.FindTable("INFO "), nullptr);
  // Positions follow insertion order, so with two tables index 2 is past the end and throws.
  EXPECT_THROW(tables.Table(2), std::out_of_range);
  tables.Clear();
  EXPECT_EQ(tables.Count(), 0);
  EXPECT_EQ(tables.FindTable("INFO"), nullptr);
}

TEST_F(TEditorTest, CheckTablesLogsAllThirteenEvenAfterAMiss) {
  TNodeTables tables;
  // INFO, the first one checked, is missing; the rest are there.
  for (const auto& name : RequiredTables())
    if (name != "INFO") tables.Add(name, OneColumnTable());
  // The check does not stop at the first miss. It is expected to write 13 lines: the error for
  // INFO first, then a success line for each table present, ending with VERSIONS.
  EXPECT_FALSE(tables.CheckTables());
  const auto lines = NewLines();
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "[ERROR] Check table \"INFO\" - not found");
  EXPECT_EQ(lines[1], "[LOG] Check table \"GROUPS\" - successfully");
  EXPECT_EQ(lines[12], "[LOG] Check table \"VERSIONS\" - successfully");

  // Once the missing table is added, the same check passes.
  tables.Add("INFO", OneColumnTable());
  EXPECT_TRUE(tables.CheckTables());
}

TEST_F(TEditorTest, EditsAreTrackedUntilSent) {
  TNodeTables tables;
  TMemDataWithXML& info = tables.Add("INFO", OneColumnTable());
  TMemDataWithXML& groups = tables.Add("GROUPS", OneColumnTable());
  EXPECT_FALSE(tables.HasEdits());
  info.Append();
  info.Cancel();
  EXPECT_FALSE(tables.HasEdits()) << "a new row dropped again is no edit";
  info.Append();
  info.SetAsString(1, "MVERSION");
  EXPECT_TRUE(tables.HasEdits()) << "a typed value not yet posted is an edit";
  info.Post();
  groups.Append();
  groups.SetAsString(1, "x");
  groups.Post();
  // With names, only those tables count as sent. The call without arguments below clears the rest.
  tables.MarkSent({"INFO"});
  EXPECT_TRUE(tables.HasEdits()) << "GROUPS was not sent";
  tables.MarkSent();
  EXPECT_FALSE(tables.HasEdits());
  EXPECT_EQ(info.RecordCount(), 1);
  // A deleted row is an edit too, although a table without a row-status column logs no deletion.
  info.First();
  info.Delete();
  EXPECT_EQ(info.CountChange(), 0);
  EXPECT_TRUE(tables.HasEdits());
}

}  // namespace
}  // namespace qel
