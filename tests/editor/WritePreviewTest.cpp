// The preview before a write marks a colleague's changes; copying rows from a compare makes them the
// window's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/MergeRows.h"
#include "editor/WritePreview.h"

namespace qel {
namespace {

using TRows = std::vector<std::vector<std::string>>;

std::unique_ptr<TMemDataWithXML> Mapping(const TRows& rows) {
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = "MAPPING";
  table->AddField({"GUID", TFieldType::ftString, 40});
  table->AddField({"SOURCE_FIELD", TFieldType::ftString, 40});
  table->Open();
  for (const auto& row : rows) {
    table->Append();
    table->SetAsString(1, row[0]);
    table->SetAsString(2, row[1]);
    table->Post();
  }
  table->MergeChangeLog();
  return table;
}

// "+A", "-A", "~A" per row of the diff, with "!" when it changed on the node since the load.
std::vector<std::string> Marks(const TPreviewTable& t, const TMemData& live, const TMemData& sent) {
  std::vector<std::string> out;
  for (size_t i = 0; i < t.Diff.Rows.size(); ++i) {
    const TRowDiff& r = t.Diff.Rows[i];
    const char kind = r.Kind == TRowChange::rcAdded ? '+' : r.Kind == TRowChange::rcRemoved ? '-' : '~';
    const std::string key = r.Before >= 0 ? live.CellText(r.Before, 1) : sent.CellText(r.After, 1);
    out.push_back(std::string(1, kind) + key + (t.ChangedOnNode[i] ? "!" : ""));
  }
  return out;
}

TEST(WritePreview, MarksWhatSomeoneElseChangedOnTheNodeSinceTheLoad) {
  TNodeTables loaded, live, outgoing;
  loaded.Add("MAPPING", Mapping({{"A", "a"}, {"B", "b"}, {"C", "c"}}));
  live.Add("MAPPING", Mapping({{"A", "a"}, {"B", "colleague"}, {"C", "c"}, {"D", "added there"}}));
  outgoing.Add("MAPPING", Mapping({{"A", "mine"}, {"B", "b"}, {"C", "c"}, {"E", "new"}}));
  outgoing.Add("INFO", std::make_unique<TMemDataWithXML>());  // no data: not sent, not shown

  const TWritePreview preview = PreviewWrite(&loaded, live, outgoing);
  ASSERT_EQ(preview.Tables.size(), 1u);
  EXPECT_EQ(Marks(preview.Tables[0], *live.FindTable("MAPPING"), *outgoing.FindTable("MAPPING")),
            (std::vector<std::string>{"~A", "~B!", "+E", "-D!"}));
  EXPECT_EQ(preview.Conflicts(), 2);
  EXPECT_EQ(preview.ChangedTables(), 1);

  // Without what the window loaded there is nothing to tell colleagues' changes by.
  EXPECT_EQ(PreviewWrite(nullptr, live, outgoing).Conflicts(), 0);
  // Sending what the node holds changes nothing.
  TNodeTables same;
  same.Add("MAPPING", Mapping({{"B", "colleague"}, {"A", "a"}, {"C", "c"}, {"D", "added there"}}));
  EXPECT_TRUE(PreviewWrite(&loaded, live, same).Empty());
}

TEST(MergeRows, CopiedRowsBecomeTheOtherSidesAndAreRecordedAsEdits) {
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all ? "whole table" : "one row");
    TNodeTables window;
    TMemDataWithXML& mine = window.Add("MAPPING", Mapping({{"A", "a"}, {"B", "b"}, {"C", "c"}}));
    const auto other = Mapping({{"A", "theirs"}, {"C", "c"}, {"D", "d"}});
    const TTableDiff diff = DiffTable("MAPPING", &mine, other.get());
    ASSERT_EQ(diff.Rows.size(), 3u);  // ~A, +D, -B
    EXPECT_FALSE(window.HasEdits());

    if (all) {
      EXPECT_EQ(ApplyRows(mine, *other, diff), 3);
      EXPECT_TRUE(DiffTable("MAPPING", &mine, other.get()).Equal());
    } else {
      EXPECT_EQ(ApplyRows(mine, *other, diff, {1}), 1);  // only the row D
      const TTableDiff rest = DiffTable("MAPPING", &mine, other.get());
      EXPECT_EQ(rest.Added, 0);
      EXPECT_EQ(rest.Removed, 1);
      EXPECT_EQ(rest.ChangedRows, 1);
    }
    EXPECT_TRUE(window.HasEdits());
  }
}

}  // namespace
}  // namespace qel
