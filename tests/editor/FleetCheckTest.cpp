// The fleet check: the checks across nodes over hand-made node facts, the facts taken from a node's tables,
// and whole runs against the stand-in Common Server (a node that fails, a cancel).
#include "editor/FleetCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "EditorFixture.h"
#include "FleetNodes.h"
#include "editor/LoadSettings.h"

namespace qel {
namespace {

using test::Behaviour;
using test::TEditorTest;

// kGone belongs to no node of CleanFleet, so naming it as a master plants a master that lies
// outside the fleet.
constexpr const char* kM1 = "{00000000-0000-4000-8000-000000000001}";
constexpr const char* kM2 = "{00000000-0000-4000-8000-000000000002}";
constexpr const char* kS1 = "{00000000-0000-4000-8000-000000000011}";
constexpr const char* kS2 = "{00000000-0000-4000-8000-000000000012}";
constexpr const char* kGone = "{00000000-0000-4000-8000-0000000000FF}";

// Builds a node that was checked and answered, with mapping version 8.2.14 and identical mapping
// digests, so any two such nodes differ only in name, GUID, role and master. A master passes its
// own GUID as master; a slave passes its master's GUID, which also fills its SLAVES row.
TFleetNode Node(const std::string& name, const std::string& guid, const std::string& role,
                const std::string& master) {
  TFleetNode node;
  node.Name = name;
  node.GUID = guid;
  node.Checked = node.Answered = true;
  node.Role = role;
  node.MVersion = "8.2.14";
  // Every digest gets the same values, so a single changed Hash, as in the "mapping table" case,
  // is the only mapping difference the check can find.
  for (auto& digest : node.Mapping) digest = {true, 7, 3};
  node.ActiveMasterGUIDs = {master};
  if (role == "SLAVE") node.SlavesMasterGUIDs = {master};
  return node;
}

// Two masters and two slaves that agree on everything.
std::vector<TFleetNode> CleanFleet() {
  // The cases below rely on this order: index 0 is M1, 1 is M2, 2 is S1 (slave of M1) and 3 is S2
  // (slave of M2).
  return {Node("M1", kM1, "MASTER", kM1), Node("M2", kM2, "MASTER", kM2), Node("S1", kS1, "SLAVE", kM1),
          Node("S2", kS2, "SLAVE", kM2)};
}

// Writes one line per finding, its kind name and text, so an empty result means no finding and a
// failed expectation prints every finding.
std::string Describe(const std::vector<TFleetFinding>& findings) {
  std::string text;
  for (const auto& f : findings) text += std::string(FleetFindingKindName(f.Kind)) + ": " + f.Text + "\n";
  return text;
}

TEST(TFleetCrossCheck, CleanFleetHasNoFinding) {
  EXPECT_EQ(Describe(CrossCheckFleet(CleanFleet())), "");
  // Letter case and blanks in GUIDs are no difference.
  auto fleet = CleanFleet();
  // Blanks around S1's active master GUID must still match M1's GUID.
  fleet[2].ActiveMasterGUIDs = {" {00000000-0000-4000-8000-000000000001} "};
  std::transform(fleet[3].SlavesMasterGUIDs[0].begin(), fleet[3].SlavesMasterGUIDs[0].end(),
                 fleet[3].SlavesMasterGUIDs[0].begin(),
                 [](char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(Describe(CrossCheckFleet(fleet)), "");
}

// Each case starts from a clean fleet and plants one fault. The first finding must have the given
// kind and level, list the given node among its Nodes and contain the text as a substring.
TEST(TFleetCrossCheck, EachFaultIsFoundOnceAndNamesItsNode) {
  struct TCase {
    const char* name;
    std::function<void(std::vector<TFleetNode>&)> plant;
    TFleetFindingKind kind;
    TFleetLevel level;
    std::string node;
    std::string text;  // a part of the finding's text
  };
  // In "stale version" the other three nodes share 8.2.14, hence "of 3 nodes". In "newer version"
  // 8.10.1 is ahead because the parts compare as numbers, 10 against 2; compared as text it would
  // be behind. In "duplicate GUID" S2 takes S1's GUID, so the finding names both nodes.
  const std::vector<TCase> cases = {
      {"unreachable",
       [](auto& f) {
         // S2 gives no answer, and its Failure text must be quoted in the finding.
         f[3].Answered = false;
         f[3].Failure = "Connection refused";
       },
       TFleetFindingKind::Unreachable, TFleetLevel::Error, "S2", "S2 did not answer: Connection refused"},
      {"stale version", [](auto& f) { f[2].MVersion = "8.2.9"; }, TFleetFindingKind::MappingVersion,
       TFleetLevel::Error, "S1", "S1: mapping version 8.2.9 is behind 8.2.14 of 3 nodes"},
      {"newer version", [](auto& f) { f[0].MVersion = "8.10.1"; }, TFleetFindingKind::MappingVersion,
       TFleetLevel::Error, "M1", "is ahead of 8.2.14"},
      {"no version", [](auto& f) { f[1].MVersion.clear(); }, TFleetFindingKind::MappingVersion,
       TFleetLevel::Error, "M2", "M2 has no mapping version"},
      {"mapping table", [](auto& f) { f[1].Mapping[3].Hash = 8; }, TFleetFindingKind::MappingTable,
       TFleetLevel::Error, "M2", "M2: MAPPING differs from the MAPPING of 3 nodes"},
      {"missing master", [](auto& f) { f[2].ActiveMasterGUIDs = f[2].SlavesMasterGUIDs = {kGone}; },
       TFleetFindingKind::Master, TFleetLevel::Error, "S1",
       std::string("master ") + kGone + " is no node of the fleet (named in MASTER_CONNECTIONS and SLAVES)"},
      {"master is a slave", [](auto& f) { f[3].ActiveMasterGUIDs = f[3].SlavesMasterGUIDs = {kS1}; },
       TFleetFindingKind::Master, TFleetLevel::Error, "S2", "is S1, whose role is SLAVE, not MASTER"},
      {"slaves row disagrees", [](auto& f) { f[3].SlavesMasterGUIDs = {kM1}; }, TFleetFindingKind::Master,
       TFleetLevel::Error, "S2", std::string("SLAVES names master ") + kM1},
      {"slave without active connection", [](auto& f) { f[2].ActiveMasterGUIDs.clear(); },
       TFleetFindingKind::Master, TFleetLevel::Error, "S1", "S1: a SLAVE without an active"},
      {"master not its own", [](auto& f) { f[0].ActiveMasterGUIDs = {kM2}; }, TFleetFindingKind::Master,
       TFleetLevel::Error, "M1", std::string("not its own GUID ") + kM1},
      {"master did not answer",
       [](auto& f) {
         // M1 gives no answer while S1 still names M1 as its master, so the branch at the end of
         // the loop expects a second finding for S1.
         f[0].Answered = false;
         f[0].Failure = "timeout";
       },
       TFleetFindingKind::Unreachable, TFleetLevel::Error, "M1", "M1 did not answer: timeout"},
      {"duplicate GUID", [](auto& f) { f[3].GUID = kS1; }, TFleetFindingKind::DuplicateGUID,
       TFleetLevel::Error, "S2", "is used by 2 nodes: S1, S2"},
  };
  // SCOPED_TRACE tags every failed expectation in this iteration with the case name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fleet = CleanFleet();
    c.plant(fleet);
    const auto findings = CrossCheckFleet(fleet);
    // This is an ASSERT and not an EXPECT because front() on an empty vector would be undefined.
    ASSERT_FALSE(findings.empty());
    const auto& f = findings.front();
    EXPECT_EQ(f.Kind, c.kind);
    EXPECT_EQ(f.Level, c.level);
    EXPECT_NE(std::find(f.Nodes.begin(), f.Nodes.end(), c.node), f.Nodes.end()) << f.Text;
    EXPECT_NE(f.Text.find(c.text), std::string::npos) << f.Text;
    // Only this case may yield two findings; every other case must yield exactly one.
    if (std::string(c.name) == "master did not answer") {
      // Its slave cannot be judged: a warning, not a second error.
      ASSERT_EQ(findings.size(), 2u) << Describe(findings);
      EXPECT_EQ(findings[1].Level, TFleetLevel::Warning);
      EXPECT_EQ(findings[1].Nodes, std::vector<std::string>{"S1"});
    } else if (std::string(c.name) == "duplicate GUID") {
      // S2's GUID is gone from the fleet, so nothing else changes: S2 keeps naming M2.
      EXPECT_EQ(findings.size(), 1u) << Describe(findings);
    } else {
      EXPECT_EQ(findings.size(), 1u) << Describe(findings);
    }
  }
}

// A stand-in for the window's catalogue.
std::string RussianFleetWords(const char*, const char* pattern) {
  // English patterns map to Russian ones. A pattern missing from the catalogue comes back
  // unchanged, so its words stay in English.
  const std::map<std::string, std::string> catalogue = {
      {"%1: mapping version %2 is behind %3 of %4", "%1: версия маппинга %2 отстаёт от версии %3 (%4)"},
      {"%1 nodes", "узлов: %1"},
      {"master %1 is no node of the fleet", "мастер %1 не входит в число проверяемых узлов"},
      {"%1 (named in %2)", "%1 (указан в %2)"},
      {"%1 and %2", "%1 и %2"}};
  const auto it = catalogue.find(pattern);
  return it == catalogue.end() ? pattern : it->second;
}

TEST(TFleetCrossCheck, FindingsCarryTheirWordsForTheWindow) {
  auto fleet = CleanFleet();
  fleet[2].MVersion = "8.2.9";
  fleet[3].ActiveMasterGUIDs = fleet[3].SlavesMasterGUIDs = {kGone};
  // The translator is set globally and reset at the end of the test. The EXPECTs in between do not
  // abort, so the reset always runs and later tests get English again.
  SetTextTranslator(&RussianFleetWords);
  const auto findings = CrossCheckFleet(fleet);
  std::vector<std::string> shown;
  for (const auto& f : findings) {
    // Each finding keeps its English text beside the translated one; the English must equal Text.
    EXPECT_EQ(f.Shown.English(), f.Text);
    shown.push_back(f.Shown.Shown());
  }
  SetTextTranslator(nullptr);
  // The nested patterns are translated too: "%4" is first filled as "%1 nodes" with 3, giving
  // "узлов: 3", and the two table names are joined through "%1 and %2".
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "S1: версия маппинга 8.2.9 отстаёт от версии 8.2.14 (узлов: 3)",
                       std::string("S2: мастер ") + kGone +
                           " не входит в число проверяемых узлов (указан в MASTER_CONNECTIONS и SLAVES)"}))
      << Describe(findings);
}

// Only M1's name and GUID are kept, so M1 counts as not checked. No finding may name it, and S1
// naming M1 raises no master finding because M1 is still listed.
TEST(TFleetCrossCheck, NodesNotCheckedAreLeftOut) {
  auto fleet = CleanFleet();
  fleet[0] = TFleetNode{};
  fleet[0].Name = "M1";
  fleet[0].GUID = kM1;  // listed, not reached before a cancel
  EXPECT_EQ(Describe(CrossCheckFleet(fleet)), "");
  EXPECT_EQ(fleet[0].Level(), TFleetLevel::Good);
}

// A missing part ranks lower, so "8.2" is less than "8.2.1". The non-numeric parts "b" and "a"
// compare as text.
TEST(TFleetCrossCheck, VersionsCompareByNumberPart) {
  EXPECT_LT(CompareVersions("8.2.9", "8.2.14"), 0);
  EXPECT_GT(CompareVersions("8.10", "8.9.9"), 0);
  EXPECT_EQ(CompareVersions("8.2.14", "8.2.14"), 0);
  EXPECT_LT(CompareVersions("8.2", "8.2.1"), 0);
  EXPECT_GT(CompareVersions("8.2.b", "8.2.a"), 0);
}

// Builds a table of two string columns. A "<null>" cell is never set, so the hash of a null cell
// can be compared with that of an empty string.
std::unique_ptr<TMemDataWithXML> Table(const std::vector<std::vector<std::string>>& rows) {
  auto table = std::make_unique<TMemDataWithXML>();
  table->AddField({"A", TFieldType::ftString, 20, 0});
  table->AddField({"B", TFieldType::ftString, 20, 0});
  table->Open();
  for (const auto& row : rows) {
    table->Append();
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] != "<null>") table->SetAsString(static_cast<int>(c) + 1, row[c]);
    }
    table->Post();
  }
  return table;
}

// Equal hashes for swapped rows show that row order is ignored. The duplicated row shows that rows
// are not treated as a set. "ab","" against "a","b" shows that cell boundaries count, and the last
// check shows that null differs from empty.
TEST(TFleetHash, RowOrderDoesNotCountButEveryCellDoes) {
  const uint64_t base = TableContentHash(*Table({{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(TableContentHash(*Table({{"c", "d"}, {"a", "b"}})), base);
  EXPECT_NE(TableContentHash(*Table({{"a", "b"}, {"c", "e"}})), base);
  EXPECT_NE(TableContentHash(*Table({{"a", "b"}})), base);
  EXPECT_NE(TableContentHash(*Table({{"a", "b"}, {"c", "d"}, {"c", "d"}})), base);  // a duplicated row
  EXPECT_NE(TableContentHash(*Table({{"ab", ""}, {"c", "d"}})),
            TableContentHash(*Table({{"a", "b"}, {"c", "d"}})));
  EXPECT_NE(TableContentHash(*Table({{"a", "<null>"}})), TableContentHash(*Table({{"a", ""}})));
}

class TFleetRun : public TEditorTest {
 protected:
  TFleetReport Run(int parallel, const std::function<void(int, int)>& onNode = {}) {
    TFleetOptions options;
    options.Parallel = parallel;
    options.ParallelReads = 2;
    options.Cancel = &FCancel;
    options.OnNodeChecked = onNode;
    return CheckFleet(FClient, {FSim->URL()}, options);
  }
};

// Kazan answers HTTP 503 while the other nodes answer normally.
TEST_F(TFleetRun, DemoNodesAreReadAndANodeThatFailsIsReportedWhileTheOthersAreChecked) {
  StartDemo();
  FSim->SetNodeBehaviour(test::KazanGUID, Behaviour([](auto& b) { b.HttpStatus = 503; }));
  std::mutex lock;
  std::set<int> seen;
  // With four parallel checks the callback may run on several threads, hence the mutex. The count
  // of distinct indices must equal done, so each node is reported once and done rises by one each
  // time.
  const TFleetReport report = Run(4, [&](int index, int done) {
    std::lock_guard<std::mutex> guard(lock);
    seen.insert(index);
    EXPECT_EQ(static_cast<int>(seen.size()), done);
  });
  ASSERT_EQ(report.Nodes.size(), 3u);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(report.Cancelled);
  for (const TFleetNode& node : report.Nodes) {
    SCOPED_TRACE(node.Name);
    EXPECT_TRUE(node.Checked);
    EXPECT_EQ(node.Answered, node.Name != "SLAVE_Kazan") << node.Failure;
    if (node.Answered) {
      EXPECT_EQ(node.Errors, 0) << node.Findings.front();
      EXPECT_EQ(node.MVersion, "8.2.14");
      EXPECT_EQ(node.Role, node.Name == "MASTER_Moscow" ? "MASTER" : "SLAVE");
      for (const auto& digest : node.Mapping) EXPECT_TRUE(digest.Read);
      EXPECT_EQ(node.ActiveMasterGUIDs.size(), 1u);
    } else {
      EXPECT_NE(node.Failure.find("503"), std::string::npos) << node.Failure;
      EXPECT_EQ(node.Level(), TFleetLevel::Error);
    }
  }
  // The unreachable node's finding comes first.
  ASSERT_FALSE(report.Findings.empty());
  EXPECT_EQ(report.Findings.front().Kind, TFleetFindingKind::Unreachable);
  EXPECT_TRUE(report.HasError());
}

// A fault on the whole server means the node list cannot be fetched. There are no nodes, the fault
// text goes to ServersNotListed, and that alone makes the report an error.
TEST_F(TFleetRun, ServerThatCannotBeListedIsReported) {
  StartDemo();
  FSim->SetBehaviour(Behaviour([](auto& b) { b.Fault = "list refused"; }));
  const TFleetReport report = Run(2);
  EXPECT_TRUE(report.Nodes.empty());
  ASSERT_EQ(report.ServersNotListed.size(), 1u);
  EXPECT_NE(report.ServersNotListed[0].find("list refused"), std::string::npos) << report.ServersNotListed[0];
  EXPECT_TRUE(report.HasError());
}

// One check at a time plus a 150 ms delay lets the cancel set in the first callback take effect
// before the other nodes are checked.
TEST_F(TFleetRun, CancelLeavesTheRestUncheckedAndJudgesOnlyWhatWasChecked) {
  StartDemo();
  FSim->SetBehaviour(Behaviour([](auto& b) { b.DelayMs = 150; }));
  // The first node's check cancels the run.
  const TFleetReport report = Run(1, [&](int, int) { FCancel = true; });
  EXPECT_TRUE(report.Cancelled);
  EXPECT_EQ(report.CheckedCount(), 1);
  // Unchecked nodes stay in the report, yet none of them yields an Unreachable finding.
  ASSERT_EQ(report.Nodes.size(), 3u);
  EXPECT_FALSE(report.Nodes[2].Checked);
  for (const auto& finding : report.Findings) EXPECT_NE(finding.Kind, TFleetFindingKind::Unreachable);
}

// A node list keys nodes by name: a second node of the same name (letter case aside) or a node without a name
// would be left out. The check reaches each by its GUID and says which names are at fault.
TEST_F(TFleetRun, NodesWithAnEmptyOrARepeatedNameAreCheckedAndReported) {
  // Node 3 gets node 2's name in lower case and node 4 gets an empty name. The ASSERT_NE ensures
  // the name has letters, so the case really differs.
  sim::TSimConfig config = sim::FleetConfig({.Nodes = 5, .Masters = 1, .Plants = {}});
  const std::string twin = config.Nodes[2].Name;
  std::string lower = twin;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, twin);
  config.Nodes[3].Name = lower;
  config.Nodes[4].Name = "";
  FSim = std::make_unique<sim::TCsSim>(config);
  FSim->Start();
  const TFleetReport report = Run(4);
  ASSERT_EQ(report.Nodes.size(), 5u);
  EXPECT_EQ(report.CheckedCount(), 5);
  // Five distinct GUIDs show that no node was merged into another by name.
  std::set<std::string> guids;
  for (const TFleetNode& node : report.Nodes) {
    EXPECT_TRUE(node.Answered) << node.Name << ": " << node.Failure;
    guids.insert(node.GUID);
  }
  EXPECT_EQ(guids.size(), 5u);
  std::vector<std::vector<std::string>> named;
  for (const TFleetFinding& f : report.Findings) {
    // Only node-name findings are kept. Each must be a warning naming the server URL: one for the
    // pair of twin names and one for the empty name, in that order.
    if (std::string(FleetFindingKindName(f.Kind)) != "node-name") continue;
    named.push_back(f.Nodes);
    EXPECT_EQ(f.Level, TFleetLevel::Warning) << f.Text;
    EXPECT_NE(f.Text.find(FSim->URL()), std::string::npos) << f.Text;
  }
  EXPECT_EQ(named, (std::vector<std::vector<std::string>>{{twin, lower}, {""}})) << Describe(report.Findings);
}

// One fault of every plant kind is placed on its default node in a fleet of 40. The findings must
// match the expected list exactly, in kind and order, with no extras.
TEST_F(TFleetRun, GeneratedFleetWithEveryPlantedFaultGivesExactlyThoseFindings) {
  sim::TFleetSpec spec;
  spec.Nodes = 40;
  for (const auto kind : sim::FleetPlantKinds()) spec.Plants.push_back({kind, {}});
  FSim = std::make_unique<sim::TCsSim>(sim::FleetConfig(spec));
  FSim->Start();
  const TFleetReport report = Run(8);
  ASSERT_EQ(report.Nodes.size(), 40u);
  EXPECT_EQ(report.CheckedCount(), 40);
  using K = TFleetFindingKind;
  const std::string stale = sim::DefaultPlantNode(sim::TFleetPlantKind::StaleMVersion);
  const std::string orphan = sim::DefaultPlantNode(sim::TFleetPlantKind::MissingMaster);
  const std::string mapping = sim::DefaultPlantNode(sim::TFleetPlantKind::MappingRow);
  const std::string gone = sim::DefaultPlantNode(sim::TFleetPlantKind::Unreachable);
  const std::string twin = sim::DefaultPlantNode(sim::TFleetPlantKind::DuplicateGUID);
  // The DuplicateGUID finding names SLAVE_0001 together with the planted node.
  const std::vector<std::pair<K, std::vector<std::string>>> expected = {
      {K::Unreachable, {gone}},     {K::DuplicateGUID, {"SLAVE_0001", twin}},
      {K::MappingVersion, {stale}}, {K::MappingTable, {mapping}},
      {K::Master, {orphan}},
  };
  std::vector<std::pair<K, std::vector<std::string>>> found;
  for (const auto& f : report.Findings) found.emplace_back(f.Kind, f.Nodes);
  EXPECT_EQ(found, expected) << Describe(report.Findings);
  // The nodes' own reports are clean; a node a finding names is an error node all the same.
  const std::set<std::string> named = {gone, "SLAVE_0001", twin, stale, mapping, orphan};
  // A node named in any finding is at error level even though its own Errors count is 0. The
  // unreachable node is skipped because it produced no report of its own.
  for (const TFleetNode& node : report.Nodes) {
    EXPECT_EQ(node.Level(), named.count(node.Name) ? TFleetLevel::Error : TFleetLevel::Good) << node.Name;
    if (node.Name == gone) continue;
    EXPECT_EQ(node.Errors, 0) << node.Name << ": " << (node.Findings.empty() ? "" : node.Findings.front());
  }
}

}  // namespace
}  // namespace qel
