// Snapshots of a node before a write: complete or absent, listed newest first, pruned, and read back.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "EditorFixture.h"
#include "editor/NodeSession.h"
#include "editor/Snapshot.h"
#include "editor/TableDiff.h"
#include "fileio/SysCalls.h"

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
  // A snapshot of a node as a server named it, written without asking a server.
  TSnapshotInfo Write(const std::string& name, const std::string& guid, const std::string& url = kServer,
                      int keep = DefaultSnapshotKeep) {
    TQEL_ServiceData node;
    node.FSName = name;
    node.FSGUID = guid;
    return WriteSnapshot(Settings(keep), url, node, "save", "{C}", TNodeTables());
  }
  static constexpr const char* kServer = "http://cs.example/soap/VYLCommonWS";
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

  const auto listed = ListSnapshots(Settings().Root, test::KazanGUID, FSim->URL());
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
  const auto listed = ListSnapshots(Settings().Root, test::SamaraGUID, FSim->URL());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].Folder, taken[2]);
  EXPECT_EQ(listed[1].Folder, taken[1]);
  EXPECT_FALSE(fs::exists(taken[0]));
  // Other nodes' snapshots are not listed.
  EXPECT_TRUE(ListSnapshots(Settings().Root, test::KazanGUID, FSim->URL()).empty());
}

TEST_F(SnapshotTest, NoSnapshotWhenATableToBeReplacedCannotBeRead) {
  auto& sim = StartDemo();
  const fs::path root = Settings().Root;
  sim.SetTableBehaviour(test::KazanGUID, "sQEL_MAPPING",
                        test::Behaviour([](auto& b) { b.Fault = "locked"; }));
  const auto failed = Take(Link(test::KazanGUID, "SLAVE_Kazan"));
  EXPECT_FALSE(failed->Ok);
  EXPECT_NE(failed->Reason.find("MAPPING"), std::string::npos) << failed->Reason;
  EXPECT_TRUE(ListSnapshots(root.string(), test::KazanGUID, FSim->URL()).empty());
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

TEST_F(SnapshotTest, OnlyTheNodesOwnSnapshotsAreListedAndRestored) {
  const std::string victim = test::KazanGUID;
  const TSnapshotInfo own = Write("SLAVE_Kazan", victim);
  // A server names another node so that its folder ends like the victim's.
  const TSnapshotInfo forged = Write("x", "x_" + victim);
  EXPECT_EQ(fs::path(forged.Folder).parent_path().filename(), "x_x_" + victim);
  // The same GUID on another server is another installation's node.
  Write("SLAVE_Kazan", victim, "http://other.example/soap/VYLCommonWS");

  const auto listed = ListSnapshots(Settings().Root, victim, "http://admin:pw@cs.example/soap/VYLCommonWS");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Folder, own.Folder);
  EXPECT_EQ(ListSnapshots(Settings().Root, "x_" + victim, kServer).size(), 1u);

  // Restoring into the victim's window: the forged snapshot is refused, its own loads.
  TNodeLink link = Link(victim, "SLAVE_Kazan");
  TLoadReport refused = TNodeSession::Fetch(TLoadSource::lsFolder, link, 1, forged.Folder);
  EXPECT_TRUE(refused.Tables.empty());
  EXPECT_EQ(refused.Summary(), "Nothing loaded: the snapshot " + forged.Folder + " is of node x x_" + victim +
                                   ", not of " + victim);
  EXPECT_EQ(CountLines("[ERR] Snapshot not loaded: the snapshot " + forged.Folder), 1);
  TLoadReport plain = TNodeSession::Fetch(TLoadSource::lsFolder, link, 1, FDir.Path());
  EXPECT_EQ(plain.Refused, "no snapshot.ini in " + FDir.Path() + ": not a snapshot");
  TLoadReport back = TNodeSession::Fetch(TLoadSource::lsFolder, link, 1, own.Folder);
  EXPECT_TRUE(back.Refused.empty());
  EXPECT_EQ(back.Tables.size(), 0u);  // written without tables
  // Compared without a node, any folder reads.
  EXPECT_TRUE(TNodeSession::Fetch(TLoadSource::lsFolder, {}, 1, forged.Folder).Refused.empty());
}

TEST_F(SnapshotTest, SixWritersAtOnceGetSixSnapshots) {
  constexpr int kWriters = 6;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> writers;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      // All start when the parent closes its end.
      while (::read(go[0], &c, 1) > 0) {
      }
      int status = 0;
      try {
        Write("SLAVE_Kazan", test::KazanGUID);
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    writers.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (const pid_t pid : writers) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a snapshot failed";
  }
  const auto listed = ListSnapshots(Settings().Root, test::KazanGUID, kServer);
  std::set<std::string> folders;
  for (const auto& s : listed) folders.insert(s.Folder);
  EXPECT_EQ(folders.size(), static_cast<size_t>(kWriters));
}

// Another writer's sweep may take a fresh work folder in the moment before its writer locks it: the writer
// makes another instead of refusing the snapshot (and the save with it).
TEST_F(SnapshotTest, AWorkFolderSweptBeforeItIsLockedIsMadeAgain) {
  const fs::path nodeFolder = fs::path(Write("SLAVE_Kazan", test::KazanGUID).Folder).parent_path();
  {
    const TSysCallFault swept(TSysCall::scOpen, 1, ENOENT);
    const TSnapshotInfo info = Write("SLAVE_Kazan", test::KazanGUID);
    EXPECT_TRUE(fs::is_directory(info.Folder));
    EXPECT_GE(swept.Calls(), 2);
  }
  for (const auto& entry : fs::directory_iterator(nodeFolder))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp-")) << entry.path();
  EXPECT_EQ(ListSnapshots(Settings().Root, test::KazanGUID, kServer).size(), 2u);
}

TEST_F(SnapshotTest, SnapshotsOfOneSecondKeepTheirOrder) {
  const TSnapshotInfo first = Write("SLAVE_Kazan", test::KazanGUID);
  const fs::path nodeFolder = fs::path(first.Folder).parent_path();
  // Eleven snapshots of one second, as eleven quick writes name them.
  const std::string stamp = "2030-01-01_00-00-00";
  for (int n = 1; n <= 11; ++n) {
    const std::string name = n == 1 ? stamp : stamp + "_" + std::to_string(n);
    fs::copy(first.Folder, nodeFolder / name);
  }
  fs::remove_all(first.Folder);
  const auto listed = ListSnapshots(Settings().Root, test::KazanGUID, kServer);
  ASSERT_EQ(listed.size(), 11u);
  EXPECT_EQ(listed[0].Time, stamp + "_11");
  EXPECT_EQ(listed[1].Time, stamp + "_10");
  EXPECT_EQ(listed[2].Time, stamp + "_9");
  EXPECT_EQ(listed[10].Time, stamp);

  // Pruning drops the oldest of them, not "_10" and "_11" because they sort first as text. (A snapshot
  // written now is older than these, so it is dropped itself.)
  Write("SLAVE_Kazan", test::KazanGUID, kServer, 3);
  std::vector<std::string> kept;
  for (const auto& s : ListSnapshots(Settings().Root, test::KazanGUID, kServer)) kept.push_back(s.Time);
  EXPECT_EQ(kept, (std::vector<std::string>{stamp + "_11", stamp + "_10", stamp + "_9"}));
}

TEST_F(SnapshotTest, TheNextSnapshotRemovesTheWorkFoldersOfKilledWriters) {
  const fs::path nodeFolder = fs::path(Write("SLAVE_Kazan", test::KazanGUID).Folder).parent_path();
  // A writer killed half-way, and one still writing (it holds its folder's lock).
  fs::create_directories(nodeFolder / ".tmp-1");
  test::WriteBytes((nodeFolder / ".tmp-1" / "MAPPING.xml").string(), "half");
  fs::create_directories(nodeFolder / ".tmp-2");
  const int live = ::open((nodeFolder / ".tmp-2").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  Write("SLAVE_Kazan", test::KazanGUID);
  EXPECT_FALSE(fs::exists(nodeFolder / ".tmp-1"));
  EXPECT_TRUE(fs::exists(nodeFolder / ".tmp-2"));
  ::close(live);
  Write("SLAVE_Kazan", test::KazanGUID);
  EXPECT_FALSE(fs::exists(nodeFolder / ".tmp-2"));
  EXPECT_EQ(ListSnapshots(Settings().Root, test::KazanGUID, kServer).size(), 3u);
}

TEST_F(SnapshotTest, ALongNodeNameIsShortenedWithAHash) {
  const std::string longName(300, 'N');
  const std::string folder = SnapshotNodeFolder(longName, test::KazanGUID);
  EXPECT_LE(folder.size(), 255u);
  EXPECT_TRUE(folder.ends_with(std::string("_") + test::KazanGUID)) << folder;
  EXPECT_NE(folder, SnapshotNodeFolder(longName + "2", test::KazanGUID));
  // Never cut inside a character.
  const std::string cyrillic = SnapshotNodeFolder(std::string(150, 'a') + "\xD0\xAF\xD0\xAF", "{G}");
  EXPECT_LE(cyrillic.size(), 255u);
  EXPECT_NE(cyrillic.find("~"), std::string::npos);
  EXPECT_EQ(SnapshotNodeFolder(std::string(119, 'a') + "\xD0\xAF", "{G}").find("\xD0~"), std::string::npos);
  EXPECT_LE(SnapshotNodeFolder("n", std::string(400, 'G')).size(), 255u);

  const TSnapshotInfo info = Write(longName, test::KazanGUID);
  EXPECT_TRUE(fs::is_directory(info.Folder));
  EXPECT_EQ(ListSnapshots(Settings().Root, test::KazanGUID, kServer).size(), 1u);
  EXPECT_EQ(ListSnapshots(Settings().Root, test::KazanGUID, kServer)[0].NodeName, longName);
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
