// qel8ctl diff between nodes, settings files and table folders, and the safety of node save and export: a
// snapshot before every write, a dry run that shows what would change, restoring a snapshot, and a protected
// server written only with --confirm.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using test::RunCtl;
using test::TCtlRun;

constexpr const char* kKazan = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";

class Qel8ctlDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    FSim.Start();
    test::WriteBytes(FDir.File("ctl.ini"), "[Snapshots]\nFolder=" + Dir("snaps") + "\n");
  }

  std::string Ini() const { return "--ini=" + FDir.File("ctl.ini"); }
  std::string Node() const { return FSim.URL() + "#" + kKazan; }
  std::string Dir(const std::string& name) const { return FDir.Path() + name; }

  TCtlRun Ctl(std::vector<std::string> words) {
    words.push_back(Ini());
    return RunCtl(words);
  }
  void LoadInto(const std::string& dir) {
    const auto load = Ctl({"node", "load", FSim.URL(), kKazan, "--dir", dir});
    ASSERT_EQ(load.exitCode, ctl::ExitOK) << load.out << load.err;
  }
  void EditTable(const std::string& dir, const std::string& name,
                 const std::function<void(TMemDataWithXML&)>& edit) {
    const std::string path = dir + "/" + name + ".xml";
    TMemDataWithXML table;
    table.LoadFromString(test::ReadBytes(path));
    edit(table);
    test::WriteBytes(path, WriteDataPacket(table, true, false, false));
  }

  int Writes() const {
    int n = 0;
    for (const auto& r : FSim.Requests()) n += r.Action == caUpdateOrInsert ? 1 : 0;
    return n;
  }
  void EditMapping(const std::string& dir) {
    EditTable(dir, "MAPPING", [](TMemDataWithXML& t) {
      t.First();
      t.Edit();
      t.SetAsString("SOURCE_FIELD", "EDITED");
      t.Post();
    });
  }

  test::TTempDir FDir;
  sim::TCsSim FSim{sim::DemoConfig(FDir.Path() + "demo")};
};

TEST_F(Qel8ctlDiff, TheSameSettingsFromANodeAFileAndAFolderAreEqual) {
  LoadInto(Dir("a"));
  for (const auto& [left, right] : std::vector<std::pair<std::string, std::string>>{
           {Node(), Dir("a")}, {Dir("demo") + "/SLAVE_Kazan.VYL", Node()}}) {
    SCOPED_TRACE(left + " vs " + right);
    const auto diff = Ctl({"diff", left, right});
    EXPECT_EQ(diff.exitCode, ctl::ExitOK) << diff.out << diff.err;
    EXPECT_NE(diff.out.find("equal: "), std::string::npos) << diff.out;
  }
}

TEST_F(Qel8ctlDiff, NamesExactlyTheRowsAndColumnsThatDiffer) {
  LoadInto(Dir("a"));
  LoadInto(Dir("b"));
  EditMapping(Dir("b"));
  EditTable(Dir("b"), "GROUPS", [](TMemDataWithXML& t) {
    t.Last();
    t.Delete();
  });
  EditTable(Dir("b"), "LIST_MAPPING", [](TMemDataWithXML& t) {
    t.Append();
    t.SetAsString("GROUP_GUID", "{B1000000-0000-4000-8000-000000000009}");
    t.SetAsString("MAPPING_GUID", "{C1000000-0000-4000-8000-000000000009}");
    t.Post();
  });

  const auto text = Ctl({"diff", Dir("a"), Dir("b")});
  EXPECT_EQ(text.exitCode, ctl::ExitFailed) << text.err;
  EXPECT_NE(text.out.find("== MAPPING: 0 added, 0 removed, 1 changed\n~ GUID={C1000000-0000-4000-8000-"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("    SOURCE_FIELD: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" -> EDITED\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("== GROUPS: 0 added, 1 removed, 0 changed\n- GUID={B1000000-"), std::string::npos);
  EXPECT_NE(text.out.find("3 of 13 tables differ"), std::string::npos) << text.out;

  const auto json = Ctl({"diff", "--json", Dir("a"), Dir("b")});
  EXPECT_EQ(json.exitCode, ctl::ExitFailed);
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_FALSE(doc["equal"].get<bool>());
  std::vector<std::string> differing;
  for (const auto& table : doc["tables"])
    if (!table["equal"].get<bool>()) differing.push_back(table["name"]);
  EXPECT_EQ(differing, (std::vector<std::string>{"GROUPS", "LIST_MAPPING", "MAPPING"}));
  for (const auto& table : doc["tables"]) {
    if (table["name"] == "LIST_MAPPING") {
      ASSERT_EQ(table["rows"].size(), 1u);
      EXPECT_EQ(table["rows"][0]["kind"], "added");
      EXPECT_EQ(table["rows"][0]["key"]["MAPPING_GUID"], "{C1000000-0000-4000-8000-000000000009}");
    }
    if (table["name"] == "MAPPING") {
      ASSERT_EQ(table["rows"].size(), 1u);
      const auto& columns = table["rows"][0]["columns"];
      ASSERT_EQ(columns.size(), 1u);
      EXPECT_EQ(columns["SOURCE_FIELD"]["after"], "EDITED");
    }
  }
}

TEST_F(Qel8ctlDiff, ASideThatCannotBeReadIsAnErrorNotADifference) {
  LoadInto(Dir("a"));
  const std::string groups = test::ReadBytes(Dir("a") + "/GROUPS.xml");
  // A node that sends nothing is a failure out there, a missing folder a local error; neither is a
  // difference.
  for (const auto& [what, source, code] : std::vector<std::tuple<std::string, std::string, int>>{
           {"missing", Dir("nothing-here"), ctl::ExitLocal},
           {"unknown node", FSim.URL() + "#{00000000-0000-0000-0000-000000000000}", ctl::ExitFailed},
       }) {
    SCOPED_TRACE(what);
    const auto diff = Ctl({"diff", Dir("a"), source});
    EXPECT_EQ(diff.exitCode, code) << diff.out;
    EXPECT_EQ(diff.out, "");
    EXPECT_NE(diff.err.find("qel8ctl diff: "), std::string::npos);
  }
  test::WriteBytes(Dir("a") + "/GROUPS.xml", groups.substr(0, groups.size() / 2));
  const auto damaged = Ctl({"diff", Dir("a"), Node()});
  EXPECT_EQ(damaged.exitCode, ctl::ExitLocal);
  EXPECT_NE(damaged.err.find("GROUPS.xml"), std::string::npos) << damaged.err;
}

TEST_F(Qel8ctlDiff, SaveShowsWhatWouldChangeTakesASnapshotFirstAndTheSnapshotRestores) {
  LoadInto(Dir("original"));
  LoadInto(Dir("edited"));
  EditMapping(Dir("edited"));
  FSim.ClearRequests();

  const auto dry = Ctl({"node", "save", FSim.URL(), kKazan, "--dir", Dir("edited"), "--dry-run"});
  EXPECT_EQ(dry.exitCode, ctl::ExitOK) << dry.err;
  EXPECT_NE(dry.out.find("== MAPPING: 0 added, 0 removed, 1 changed\n"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find(" -> EDITED\n"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("1 of 13 tables differ\ndry run: nothing sent\n"), std::string::npos) << dry.out;
  EXPECT_EQ(Writes(), 0);
  EXPECT_FALSE(std::filesystem::exists(Dir("snaps")));

  const auto save = Ctl({"node", "save", FSim.URL(), kKazan, "--dir", Dir("edited")});
  ASSERT_EQ(save.exitCode, ctl::ExitOK) << save.err;
  const std::string marker = "snapshot of SLAVE_Kazan: ";
  const auto at = save.out.find(marker);
  ASSERT_NE(at, std::string::npos) << save.out;
  const std::string snapshot =
      save.out.substr(at + marker.size(), save.out.find('\n', at) - at - marker.size());
  EXPECT_EQ(snapshot.rfind(Dir("snaps"), 0), 0u) << snapshot;
  // The snapshot is the node before the save; the node now holds the edit.
  EXPECT_EQ(Ctl({"diff", snapshot, Dir("original")}).exitCode, ctl::ExitOK);
  EXPECT_EQ(Ctl({"diff", Node(), Dir("edited")}).exitCode, ctl::ExitOK);

  const auto listed = Ctl({"node", "snapshots", FSim.URL(), kKazan});
  EXPECT_EQ(listed.exitCode, ctl::ExitOK);
  EXPECT_NE(listed.out.find("\tsave\tSLAVE_Kazan\t15 tables, "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(snapshot + "\n"), std::string::npos) << listed.out;

  // Saving the snapshot back restores the node (and takes a snapshot of the edited state first).
  const auto restore = Ctl({"node", "save", FSim.URL(), kKazan, "--dir", snapshot});
  ASSERT_EQ(restore.exitCode, ctl::ExitOK) << restore.err;
  EXPECT_EQ(Ctl({"diff", Node(), Dir("original")}).exitCode, ctl::ExitOK);
}

// A cell or a server message may hold terminal escapes and line breaks: the text output keeps every record
// on its own line with the control characters escaped, so it neither drives the terminal nor forges a "+"
// line; the JSON keeps the value exact.
TEST_F(Qel8ctlDiff, ServerTextCannotForgeLinesOrDriveTheTerminal) {
  const std::string hostile = "EDITED\x1b]0;owned\x07\n+ GUID={FORGED}";
  LoadInto(Dir("a"));
  LoadInto(Dir("b"));
  EditTable(Dir("b"), "MAPPING", [&](TMemDataWithXML& t) {
    t.First();
    t.Edit();
    t.SetAsString("SOURCE_FIELD", hostile);
    t.Post();
  });
  FSim.SetTableBehaviour(
      kKazan, "MAPPING",
      sim::TSimBehaviour{0, 0, "", false, 0, "stored\x1b[2J\nMAPPING\tsaved\t0\tforged", ""});
  const auto clean = [](const std::string& out) {
    EXPECT_EQ(out.find_first_of("\x1b\x07\r"), std::string::npos) << out;
    EXPECT_EQ(out.find("\n+ GUID={FORGED}"), std::string::npos) << out;
  };

  const auto text = Ctl({"diff", Dir("a"), Dir("b")});
  EXPECT_EQ(text.exitCode, ctl::ExitFailed);
  clean(text.out);
  EXPECT_NE(text.out.find(" -> \"EDITED\\033]0;owned\\a\\n+ GUID={FORGED}\"\n"), std::string::npos)
      << text.out;

  const auto json = nlohmann::json::parse(Ctl({"diff", Dir("a"), Dir("b"), "--json"}).out);
  bool exact = false;
  for (const auto& table : json.at("tables"))
    for (const auto& row : table.at("rows"))
      if (row.contains("columns") && row.at("columns").contains("SOURCE_FIELD"))
        exact = row.at("columns").at("SOURCE_FIELD").at("after") == hostile;
  EXPECT_TRUE(exact) << json.dump();

  const auto save = Ctl({"node", "save", FSim.URL(), kKazan, "--dir", Dir("b")});
  EXPECT_EQ(save.exitCode, ctl::ExitOK) << save.err;
  clean(save.out);
  EXPECT_NE(save.out.find("MAPPING\tsaved\t0\t\"stored\\033[2J\\nMAPPING\\tsaved\\t0\\tforged\"\n"),
            std::string::npos)
      << save.out;
  EXPECT_EQ(save.out.find("\nMAPPING\tsaved\t0\tforged"), std::string::npos) << save.out;
}

// The messages about a node that could not be read name its Common Server without the credentials.
TEST_F(Qel8ctlDiff, CredentialsInAServerUrlAreMaskedInMessages) {
  LoadInto(Dir("a"));
  const std::string url = FSim.URL().substr(0, 7) + "admin:s3cret@" + FSim.URL().substr(7);
  for (const std::string& node : {url + "#{00000000-0000-0000-0000-000000000000}",
                                  std::string("http://admin:s3cret@127.0.0.1:1/soap#") + kKazan}) {
    SCOPED_TRACE(node);
    const auto run = Ctl({"diff", node, Dir("a")});
    EXPECT_EQ(run.exitCode, ctl::ExitFailed);
    EXPECT_NE(run.err.find("admin:***@"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
  }
}

TEST_F(Qel8ctlDiff, NoWriteWithoutASnapshotUnlessAskedFor) {
  LoadInto(Dir("edited"));
  EditMapping(Dir("edited"));
  FSim.SetTableBehaviour(kKazan, "MAPPING", sim::TSimBehaviour{0, 0, "table locked", false, 0, "", ""});
  FSim.ClearRequests();
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"node", "save", FSim.URL(), kKazan, "--dir", Dir("edited")},
           {"node", "export", FSim.URL(), Dir("edited"), "--to", kKazan},
       }) {
    SCOPED_TRACE(words[1]);
    const auto run = Ctl(words);
    EXPECT_EQ(run.exitCode, ctl::ExitFailed);
    EXPECT_NE(run.err.find("no snapshot of SLAVE_Kazan: MAPPING: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing sent (--no-snapshot writes without one)"), std::string::npos);
    EXPECT_EQ(Writes(), 0);
  }
  FSim.SetTableBehaviour(kKazan, "MAPPING", std::nullopt);
  const auto forced = Ctl({"node", "save", FSim.URL(), kKazan, "--dir", Dir("edited"), "--no-snapshot"});
  EXPECT_EQ(forced.exitCode, ctl::ExitOK) << forced.err;
  EXPECT_EQ(forced.out.find("snapshot of"), std::string::npos);
  EXPECT_GT(Writes(), 0);
}

TEST_F(Qel8ctlDiff, AProtectedServerIsWrittenOnlyWhenConfirmNamesTheNode) {
  LoadInto(Dir("edited"));
  EditMapping(Dir("edited"));
  test::WriteBytes(
      FDir.File("ctl.ini"),
      "[CS]\nurl1=" + FSim.URL() + "\n[CS_PROTECT]\nurl1=1\n[Snapshots]\nFolder=" + Dir("snaps") + "\n");
  FSim.ClearRequests();
  const std::string samara = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A03}";
  // Each write refused: no --confirm, a GUID in place of the name, another node's name, one node for two.
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"node", "save", FSim.URL(), kKazan, "--dir", Dir("edited")},
           {"node", "save", FSim.URL(), kKazan, "--dir", Dir("edited"), "--confirm", kKazan},
           {"node", "save", FSim.URL(), kKazan, "--dir", Dir("edited"), "--confirm", "SLAVE_Samara"},
           {"node", "export", FSim.URL(), Dir("edited"), "--to", std::string(kKazan) + "," + samara,
            "--confirm", "SLAVE_Kazan"},
           {"stop", FSim.URL(), kKazan},
       }) {
    SCOPED_TRACE(words[0] + " " + words[1] + " " + words.back());
    const auto run = Ctl(words);
    EXPECT_EQ(run.exitCode, ctl::ExitLocal) << run.out << run.err;
    EXPECT_NE(run.err.find(" is a protected server: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; nothing sent"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Writes(), 0);
  for (const auto& r : FSim.Requests()) EXPECT_NE(r.StructureName, "sQEL_STOP");
  EXPECT_FALSE(std::filesystem::exists(Dir("snaps")));

  // Naming the node lets the save go, after its snapshot and with the preview of what it changes.
  const auto save =
      Ctl({"node", "save", FSim.URL(), kKazan, "--dir", Dir("edited"), "--confirm", "SLAVE_Kazan"});
  ASSERT_EQ(save.exitCode, ctl::ExitOK) << save.err;
  EXPECT_NE(save.out.find("snapshot of SLAVE_Kazan: "), std::string::npos) << save.out;
  EXPECT_NE(save.out.find("== MAPPING: 0 added, 0 removed, 1 changed\n"), std::string::npos) << save.out;
  EXPECT_NE(save.out.find(" -> EDITED\n"), std::string::npos) << save.out;
  EXPECT_GT(Writes(), 0);
  // Two nodes take their number.
  const auto exported = Ctl({"node", "export", FSim.URL(), Dir("edited"), "--to",
                             std::string(kKazan) + "," + samara, "--confirm", "2"});
  EXPECT_EQ(exported.exitCode, ctl::ExitOK) << exported.err;
}

}  // namespace
}  // namespace qel
