// Every writer that replaces a file, failed at each of its disk calls in turn with a full disk and with an
// I/O error: the save must say it failed, the old file must keep its bytes (or, once the new file has been
// moved into place, hold the new ones) and no work file may be left in the folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GenerationRows.h"
#include "TableDir.h"
#include "editor/SaveSettings.h"
#include "editor/Snapshot.h"
#include "fileio/SysCalls.h"
#include "packets/MemDataWithXML.h"
#include "packets/TableFixture.h"
#include "protocol/IniFile.h"
#include "support/FileTree.h"
#include "support/SqliteFaultVfs.h"
#include "support/SysCallTrace.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// A call a save makes on its way to the disk: one of the seam's, or one of SQLite's own on a settings file.
struct TCallKind {
  const char* name;
  bool sqlite;
  TSysCall sys;
  test::TDbCall db;
};
const TCallKind kKinds[] = {
    {"open", false, TSysCall::scOpen, {}},
    {"write", false, TSysCall::scWrite, {}},
    {"fsync", false, TSysCall::scFsync, {}},
    {"fchown", false, TSysCall::scFchown, {}},
    {"fchmod", false, TSysCall::scFchmod, {}},
    {"rename", false, TSysCall::scRename, {}},
    {"SQLite write", true, {}, test::TDbCall::dcWrite},
    {"SQLite sync", true, {}, test::TDbCall::dcSync},
};

// One fault of either family.
class TArmedFault {
 public:
  TArmedFault(const TCallKind& kind, int nth, int err) {
    if (kind.sqlite)
      FDb = std::make_unique<test::TSqliteFault>(kind.db, nth, err);
    else
      FSys = std::make_unique<TSysCallFault>(kind.sys, nth, err);
  }
  bool Fired() const { return FDb ? FDb->Fired() : FSys->Fired(); }

 private:
  std::unique_ptr<test::TSqliteFault> FDb;
  std::unique_ptr<TSysCallFault> FSys;
};

struct TWriter {
  const char* name;
  // Lays out what the folder holds before the save.
  std::function<void(const test::TTempDir& dir)> prepare;
  // Runs the save; "" when it reports success, else its error text.
  std::function<std::string(const test::TTempDir& dir)> save;
};

template <typename F>
std::string ErrorOf(F&& save) {
  try {
    save();
    return {};
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
}

void PrepareTable(const test::TTempDir& dir) {
  test::WriteBytes(dir.File("table.xml"), "the old packet");
}

std::string SaveTable(const std::string& path) {
  TMemDataWithXML table;
  test::DefineColumns(table, {{"NAME", TFieldType::ftString, 10}});
  test::AddRow(table, {{"NAME", "saved"}});
  return ErrorOf([&] { table.SaveToFile(path, false); });
}

TQEL_ServiceData SnapshotNode() {
  TQEL_ServiceData node;
  node.FSName = "SLAVE_Kazan";
  node.FSGUID = "{0B4E1D8A-5C2F-4E7B-9A31-6D2C8F0E4B17}";
  return node;
}

std::string SaveSnapshot(const test::TTempDir& dir) {
  TNodeTables tables;
  auto groups = std::make_unique<TMemDataWithXML>();
  test::DefineColumns(*groups, {{"NAME", TFieldType::ftString, 20}});
  test::AddRow(*groups, {{"NAME", "one group"}});
  tables.Add("GROUPS", std::move(groups));
  tables.Add("INFO", std::make_unique<TMemDataWithXML>());  // a table the node does not hold: an empty file
  return ErrorOf([&] {
    WriteSnapshot({dir.File("snapshots"), DefaultSnapshotKeep}, "http://cs.example/soap", SnapshotNode(),
                  "Save settings on server", "{client}", tables);
  });
}

std::vector<TWriter> Writers() {
  return {
      {"INI key",
       [](const test::TTempDir& dir) { test::WriteBytes(dir.File("client.ini"), "[CS]\r\nurl1=a\r\n"); },
       [](const test::TTempDir& dir) {
         return ErrorOf([&] { TIniFile(dir.File("client.ini")).WriteString("CS", "url2", "b"); });
       }},
      {"SaveToFile", PrepareTable,
       [](const test::TTempDir& dir) { return SaveTable(dir.File("table.xml")); }},
      {"qel8ctl table file", PrepareTable,
       [](const test::TTempDir& dir) {
         return ErrorOf([&] { ctl::WriteFileWhole(dir.File("table.xml"), "the new packet"); });
       }},
      {"settings file",
       [](const test::TTempDir& dir) {
         TNodeTables tables;
         test::AddGenerationPage(tables, 1, 20);
         ASSERT_TRUE(SavePureMapping(dir.File("settings.VYL"), tables).Ok);
       },
       [](const test::TTempDir& dir) {
         TNodeTables tables;
         test::AddGenerationPage(tables, 2, 20);
         const TPureMappingResult result = SavePureMapping(dir.File("settings.VYL"), tables);
         return result.Ok ? std::string() : "result: " + result.Error;
       }},
      // An earlier snapshot of the node is there; a failed one must leave only that.
      {"snapshot", [](const test::TTempDir& dir) { ASSERT_EQ(SaveSnapshot(dir), ""); }, SaveSnapshot},
  };
}

TEST(WriteFaults, EveryDiskCallOfEverySaveFailsCleanly) {
  for (const TWriter& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    // A save without faults tells how many calls of each kind there are, in which order, and what the folder
    // holds after it.
    test::TTempDir reference;
    writer.prepare(reference);
    const auto before = test::Tree(reference.Path());
    std::map<std::string, int> counts;
    std::map<std::pair<std::string, int>, bool> afterRename;
    {
      test::TSysCallTrace trace;
      test::TSqliteFault dbWrites(test::TDbCall::dcWrite, INT_MAX, 0);
      test::TSqliteFault dbSyncs(test::TDbCall::dcSync, INT_MAX, 0);
      ASSERT_EQ(writer.save(reference), "");
      for (const TCallKind& kind : kKinds) {
        const int n = kind.sqlite ? (kind.db == test::TDbCall::dcWrite ? dbWrites : dbSyncs).Calls()
                                  : trace.Count(kind.sys);
        counts[kind.name] = n;
        for (int i = 1; !kind.sqlite && i <= n; ++i)
          afterRename[{kind.name, i}] = trace.AfterLastRename(kind.sys, i);
      }
    }
    const auto saved = test::Tree(reference.Path());
    ASSERT_NE(saved, before);
    ASSERT_GT(counts["rename"], 0) << "the save never moved a file into place through the seam";
    ASSERT_GT(counts["fsync"], 0) << "the save never flushed a file through the seam";

    int cases = 0;
    for (const TCallKind& kind : kKinds) {
      for (int i = 1; i <= counts[kind.name]; ++i) {
        for (const int err : {ENOSPC, EIO}) {
          SCOPED_TRACE(std::string(kind.name) + " #" + std::to_string(i) +
                       (err == ENOSPC ? " ENOSPC" : " EIO"));
          ++cases;
          test::TTempDir dir;
          writer.prepare(dir);
          const auto old = test::Tree(dir.Path());
          std::string error;
          {
            TArmedFault fault(kind, i, err);
            error = writer.save(dir);
            EXPECT_TRUE(fault.Fired());
          }
          EXPECT_NE(error, "") << "the save did not report the failure";
          // After the move only the folder flush can fail: the new contents stay, and the save still says
          // they may not survive a crash.
          const bool moved = afterRename[{kind.name, i}];
          EXPECT_EQ(test::Tree(dir.Path()), moved ? saved : old) << error;
        }
      }
    }
    std::cout << "[ fault    ] " << writer.name << ": " << cases << " failed saves";
    for (const auto& [name, n] : counts)
      if (n > 0) std::cout << ", " << name << " x" << n;
    std::cout << "\n";
  }
}

}  // namespace
}  // namespace qel
