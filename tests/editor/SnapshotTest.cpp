// Snapshots of a node before a write: complete or absent, listed newest first, pruned, and read back.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EditorFixture.h"
#include "editor/Snapshot.h"
#include "editor/TableDiff.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SnapshotTest : public test::TEditorTest {
 protected:
  TSnapshotSettings Settings(int keep = DefaultSnapshotKeep) const {
    return {FDir.Path() + "Snapshots", keep};
  }
  std::unique_ptr<TSnapshotResult> Take(const TNodeLink& link, int keep = DefaultSnapshotKeep) {
    return TakeSnapshot(link, 4, Settings(keep), "save", FullLoadTables());
  }
  size_t Entries(const fs::path& folder) const {
    std::error_code ec;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
  }
};

TEST_F(SnapshotTest, HoldsWhatTheNodeHeldAndReadsBackEqual) {
  StartDemo();
  TNodeLink link = Link(test::KazanGUID, "SLAVE_Kazan");
  // Credentials in the URL reach the server but never the snapshot's description.
  link.URL.insert(link.URL.find("://") + 3, "admin:s3cret@");
  const auto snapshot = Take(link);
  ASSERT_TRUE(snapshot->Ok) << snapshot->Reason;
  const fs::path folder = snapshot->Info.Folder;
  EXPECT_EQ(folder.parent_path(),
            fs::path(Settings().Root) / ("SLAVE_Kazan_" + std::string(test::KazanGUID)));
  EXPECT_EQ(Entries(folder), 16u);  // fifteen tables and snapshot.ini
  const std::string ini = ReadText(folder / "snapshot.ini");
  EXPECT_EQ(ini.find("s3cret"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Action=save"), std::string::npos);
  EXPECT_NE(ini.find(std::string("Client=") + FClient.IGUID()), std::string::npos);
  EXPECT_EQ(CountLines("Snapshot of SLAVE_Kazan stored in " + folder.string()), 1);

  // The folder reads back as the same settings the node holds.
  TLoadReport back = LoadTableFolder(folder.string());
  EXPECT_TRUE(back.Failed.empty());
  EXPECT_TRUE(back.Damaged.empty());
  TNodeTables restored;
  for (auto& t : back.Tables) restored.Add(t.Name, std::move(t.Table));
  for (const auto& diff : DiffNodeTables(snapshot->Live, restored)) EXPECT_TRUE(diff.Equal()) << diff.Name;
  TLoadReport file = LoadFromFile(DemoFile("SLAVE_Kazan"));
  TNodeTables fromFile;
  for (auto& t : file.Tables) fromFile.Add(t.Name, std::move(t.Table));
  for (const auto& diff : DiffNodeTables(fromFile, restored)) EXPECT_TRUE(diff.Equal()) << diff.Name;

  const auto listed = ListSnapshots(Settings().Root, test::KazanGUID);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Folder, folder.string());
  EXPECT_EQ(listed[0].NodeName, "SLAVE_Kazan");
  EXPECT_EQ(listed[0].Tables.size(), 15u);
  EXPECT_EQ(listed[0].TotalRows(), snapshot->Info.TotalRows());
  EXPECT_GT(listed[0].TotalRows(), 0);
}

TEST_F(SnapshotTest, KeepDropsTheOldestAndListsNewestFirst) {
  StartDemo();
  const TNodeLink link = Link(test::SamaraGUID, "SLAVE_Samara");
  std::vector<std::string> taken;
  for (int i = 0; i < 3; ++i) {
    const auto s = Take(link, 2);
    ASSERT_TRUE(s->Ok) << s->Reason;
    taken.push_back(s->Info.Folder);
  }
  const auto listed = ListSnapshots(Settings().Root, test::SamaraGUID);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].Folder, taken[2]);
  EXPECT_EQ(listed[1].Folder, taken[1]);
  EXPECT_FALSE(fs::exists(taken[0]));
  // Other nodes' snapshots are not listed.
  EXPECT_TRUE(ListSnapshots(Settings().Root, test::KazanGUID).empty());
}

TEST_F(SnapshotTest, NoSnapshotWhenATableToBeReplacedCannotBeRead) {
  auto& sim = StartDemo();
  const fs::path root = Settings().Root;
  sim.SetTableBehaviour(test::KazanGUID, "sQEL_MAPPING",
                        test::Behaviour([](auto& b) { b.Fault = "locked"; }));
  const auto failed = Take(Link(test::KazanGUID, "SLAVE_Kazan"));
  EXPECT_FALSE(failed->Ok);
  EXPECT_NE(failed->Reason.find("MAPPING"), std::string::npos) << failed->Reason;
  EXPECT_TRUE(ListSnapshots(root.string(), test::KazanGUID).empty());
  // Nothing half-written is left in the node's folder.
  EXPECT_EQ(Entries(root / ("SLAVE_Kazan_" + std::string(test::KazanGUID))), 0u);

  // A table the write leaves alone may fail without costing the snapshot.
  const auto partial =
      TakeSnapshot(Link(test::KazanGUID, "SLAVE_Kazan"), 4, Settings(), "export", {"INFO", "GROUPS"});
  EXPECT_TRUE(partial->Ok) << partial->Reason;

  sim.Stop();
  const auto down = Take(Link(test::KazanGUID, "SLAVE_Kazan"));
  EXPECT_FALSE(down->Ok);
  EXPECT_FALSE(down->Reason.empty());
}

TEST_F(SnapshotTest, ANodeNameCannotLeaveTheSnapshotFolder) {
  for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
           {"../../etc", "_._.._etc_{G}"},
           {"a/b\\c\nd", "a_b_c_d_{G}"},
           {".hidden", "_hidden_{G}"},
           {"УЗЕЛ 1", "УЗЕЛ 1_{G}"},
       }) {
    EXPECT_EQ(SnapshotNodeFolder(name, "{G}"), expected) << name;
  }
}

}  // namespace
}  // namespace qel
