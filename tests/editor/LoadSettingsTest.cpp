/*
 * Tests loading a node's settings tables in three ways. LoadFromNode asks a simulated server for
 * each structure over the fixture's link and returns a report of tables, failures, damaged answers
 * and reasons. LoadCSAnswer reads one DATASET from a raw answer into a TMemDataWithXML.
 * LoadFromFile reads the same tables from a demo file. Most tests call StartDemo first, then check
 * the report against what the simulator received (Requests) or what the log holds (CountLines). A
 * progress callback gets a count and a caption, and setting FCancel inside it stops the load.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "EditorFixture.h"
#include "codec/PacketCodec.h"
#include "editor/LoadSettings.h"
#include "protocol/Structures.h"

namespace qel {
namespace {

using test::TEditorTest;

// Collects the table names in report order, so a whole load can be compared with FullLoadTables in
// one expectation.
std::vector<std::string> Names(const TLoadReport& report) {
  std::vector<std::string> out;
  for (const auto& t : report.Tables) out.push_back(t.Name);
  return out;
}

// Parameterised over LoadFromNode's second argument, instantiated below with 1, 4 and 15; only
// with 1 does the test demand that structures be asked for in order.
class TLoadFromNode : public TEditorTest, public ::testing::WithParamInterface<int> {};

TEST_P(TLoadFromNode, GivesEveryTableInStructureOrder) {
  auto& sim = StartDemo();
  std::vector<std::pair<int, std::string>> progress;
  // Each progress call is recorded as a (count, caption) pair and checked after the load.
  const TLoadReport report = LoadFromNode(
      Link(), GetParam(), [&](int n, const std::string& text) { progress.emplace_back(n, text); });

  // Even when several requests overlap, the report lists the tables in structure order.
  EXPECT_EQ(Names(report), FullLoadTables());
  EXPECT_TRUE(report.Failed.empty());
  EXPECT_TRUE(report.Damaged.empty());
  EXPECT_EQ(report.Summary(), "15 tables loaded");
  // The demo node has three INFO rows; its SRV_EXCHANGE2 answer is a status without data: an empty page.
  EXPECT_EQ(report.Tables[0].Table->RecordCount(), 3);
  EXPECT_EQ(report.Tables[0].Table->Name, "INFO");
  EXPECT_EQ(report.Tables[10].Name, "SRV_EXCHANGE2");
  // An empty page still appears in the report, but its table is not active.
  EXPECT_FALSE(report.Tables[10].Table->Active());
  EXPECT_EQ(report.Reasons.at("SRV_EXCHANGE2"),
            "no data packet; the node answered code 1: Unknown structure sQEL_SRV_EXCHANGE2");

  // Sixteen calls: one opening caption, then one for each of the 15 tables.
  ASSERT_EQ(progress.size(), 16u);
  // The first caption counts from 0, then 14 down to 0 as the tables are read.
  EXPECT_EQ(progress.front(), std::make_pair(0, std::string("please wait")));
  EXPECT_EQ(progress[1].first, 14);
  EXPECT_EQ(progress.back().first, 0);

  std::multiset<std::string> asked;
  std::vector<std::string> order;
  // Every request the simulator received must be a read addressed to the master node.
  for (const auto& r : sim.Requests()) {
    EXPECT_EQ(r.Action, caRead);
    EXPECT_EQ(r.FSGUID, test::MasterGUID);
    asked.insert(r.StructureName);
    order.push_back(r.StructureName);
  }
  std::vector<std::string> expected;
  // Expected names run over structure indices QEL_STRUTURES_FIRST_TABLE through QEL_STRUTURES_LAST
  // inclusive.
  for (int i = QEL_STRUTURES_FIRST_TABLE; i <= QEL_STRUTURES_LAST; ++i)
    expected.emplace_back(StructureNameOf(i));
  // The comparison uses multisets, so each structure must be asked for exactly once in any order;
  // a repeated request would fail it.
  EXPECT_EQ(asked, std::multiset<std::string>(expected.begin(), expected.end()));
  // Request order is checked only with a single request in flight.
  if (GetParam() == 1) {
    EXPECT_EQ(order, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(InFlight, TLoadFromNode, ::testing::Values(1, 4, 15));

// Without StartDemo nothing answers, so all 15 tables fail and each failure writes one GetCSAnswer
// log record.
TEST_F(TEditorTest, ServerDownGivesNoTablesAndFifteenRecordsInOrder) {
  const TLoadReport report = LoadFromNode(Link(), 4);
  EXPECT_TRUE(report.Tables.empty());
  EXPECT_EQ(report.Failed, FullLoadTables());
  EXPECT_EQ(CountLines("> Action: GetCSAnswer"), 15);
  EXPECT_EQ(report.Summary(), "0 tables loaded, 15 failed - see the log");
  // Looking for "onnect" accepts a reason that says either "Connect" or "connect".
  EXPECT_NE(report.Reasons.at("MAPPING").find("onnect"), std::string::npos) << report.Reasons.at("MAPPING");
}

// An answer with several DATASETs: only the one named exactly after the table is read.
TEST_F(TEditorTest, LoadCSAnswerTakesTheExactlyNamedDataSet) {
  // This immediately invoked lambda builds one DATAPACKET whose only row has PARAMETR "x". The
  // answer builder replaces that value with each dataset's name, so the value read back shows
  // which dataset was chosen.
  const std::string packet = [](const char* value) {
    return std::string(
               "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"PARAMETR\" "
               "fieldtype=\"string\" WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW "
               "PARAMETR=\"") +
           value + "\"/></ROWDATA></DATAPACKET>";
  }("x");
  auto answer = [&](const std::vector<std::string>& names) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PACKET><DATAOUT>";
    for (const auto& n : names) {
      std::string p = packet;
      // The quoted "x" is three characters, and matching it with its quotes hits only the
      // attribute value.
      p.replace(p.find("\"x\""), 3, "\"" + n + "\"");
      text += "<DATASET name=\"" + n + "\">" + p + "</DATASET>";
    }
    return text + "</DATAOUT></PACKET>";
  };
  struct TCase {
    std::vector<std::string> sets;
    bool active;
    std::string value;
  } cases[] = {
      {{"info", "INFO_2", "INFO", "INFO"}, true, "INFO"},  // the first exact match wins
      {{"info", "Info"}, false, ""},                       // case differs: no match, empty table
      {{}, false, ""},
  };
  for (const auto& c : cases) {
    TMemDataWithXML table;
    // LoadCSAnswer returns true even when no dataset matches; whether one matched shows only
    // through Active.
    EXPECT_TRUE(LoadCSAnswer(table, answer(c.sets), false, "INFO"));
    EXPECT_EQ(table.Active(), c.active);
    if (c.active) {
      EXPECT_EQ(table.RecordCount(), 1);
      EXPECT_EQ(table.CellText(0, 1), c.value);
      EXPECT_EQ(table.Name, "INFO");
    }
  }
  // An empty answer also succeeds and leaves the table closed.
  TMemDataWithXML table;
  EXPECT_TRUE(LoadCSAnswer(table, "", false, "INFO"));
  EXPECT_FALSE(table.Active());
}

TEST_F(TEditorTest, DamagedAnswersKeepThePageOrFailTheTable) {
  auto& sim = StartDemo();
  // The Kazan node answers with garbage, which fails all 15 tables yet writes only one Decode CS
  // answer record, for INFO.
  sim.SetNodeBehaviour(test::KazanGUID, test::Behaviour([](auto& b) { b.Garbage = true; }));
  const TLoadReport garbage = LoadFromNode(Link(test::KazanGUID, "SLAVE_Kazan"), 4);
  EXPECT_TRUE(garbage.Tables.empty());
  EXPECT_EQ(garbage.Failed.size(), 15u);
  EXPECT_EQ(CountLines("> Action: Decode CS answer INFO"), 1);

  // A data packet the reader refuses: the page stays, empty, and the error names the answer.
  const std::string bad =
      "<PACKET><DATAOUT><DATASET name=\"INFO\"><DATAPACKET><METADATA><FIELDS><FIELD "
      "attrname=\"ID\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW ID=\"abc\"/>"
      "</ROWDATA></DATAPACKET></DATASET></DATAOUT></PACKET>";
  TMemDataWithXML table;
  // ID is declared i4 but the row holds "abc", so the reader refuses the packet and LoadCSAnswer
  // returns false.
  EXPECT_FALSE(LoadCSAnswer(table, bad, false, "INFO"));
  EXPECT_EQ(CountLines("> Action: [ERROR] laoding CS answer <PACKET>"), 1);
}

TEST_F(TEditorTest, CancelStopsAskingAndKeepsWhatArrived) {
  auto& sim = StartDemo();
  int seen = 0;
  const TLoadReport report = LoadFromNode(Link(), 1, [&](int, const std::string&) {
    // Call 1 is the opening caption, call 2 follows the first table and call 3 the second, so
    // cancelling on call 3 happens after two tables are read.
    if (++seen == 3) FCancel = true;  // after the second table is read
  });
  EXPECT_TRUE(report.Cancelled);
  EXPECT_GE(report.Tables.size(), 2u);
  EXPECT_LT(report.Tables.size(), 15u);
  // Every table is either loaded or skipped; the two counts add up to 15.
  EXPECT_EQ(report.Tables.size() + report.Skipped.size(), 15u);
  // The request in flight when Cancel came may have reached the server; nothing after it was asked for.
  EXPECT_GE(sim.Requests().size(), report.Tables.size());
  EXPECT_LE(sim.Requests().size(), report.Tables.size() + 1);
}

TEST_F(TEditorTest, LoadFromFileReadsTheFileTablesAndFreesTheConnection) {
  StartDemo();
  const TLoadReport report = LoadFromFile(DemoFile("SLAVE_Kazan"));
  std::vector<std::string> expected;
  // The demo file holds neither SRV_EXCHANGE2 nor CACHE_PACKET, so both are removed from the full
  // list.
  for (const auto& n : FullLoadTables())
    if (n != "SRV_EXCHANGE2" && n != "CACHE_PACKET") expected.push_back(n);
  EXPECT_EQ(Names(report), expected);
  EXPECT_EQ(report.Failed, (std::vector<std::string>{"SRV_EXCHANGE2", "CACHE_PACKET"}));
  EXPECT_EQ(CountLines("[LOG] Table \"SRV_EXCHANGE2\" not found!"), 1);
  EXPECT_EQ(report.Tables[0].Table->RecordCount(), 3);
  // After reading the file, no default connection remains.
  EXPECT_EQ(DefaultConnection(), nullptr);

  // A path that is not there is reported and not created.
  const std::string missing = FDir.File("nothing.VYL");
  const TLoadReport none = LoadFromFile(missing);
  EXPECT_TRUE(none.Tables.empty());
  EXPECT_EQ(none.Failed.size(), 15u);
  // Loading a missing path must not create the file.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace qel
