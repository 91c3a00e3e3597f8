/*
 * Tests of qel8ctl node load, save, export, pure-mapping and fleet check, run against a simulator
 * that serves the demo nodes. The fixture starts the simulator. LoadKazan fills a tables folder
 * from SLAVE_Kazan and then clears the request log, so each test sees only the requests of the
 * command under test. Tables read from folder files, from the demo .VYL files or from write
 * requests the simulator stored are compared through Cells, which reduces a table to its column
 * names and cell texts. Failures are set per node or per table with simulator behaviours, and each
 * command runs with the same --ini.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "codec/XmlText.h"
#include "editor/LoadSettings.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"
#include "protocol/DataSetPacket.h"
#include "protocol/Structures.h"
#include "store/SQLiteConnection.h"
#include "store/SQLiteDB.h"
#include "store/SQLiteQuery.h"
#include "store/SettingsFile.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using test::RunCtl;
using test::TCtlRun;

// GUIDs of the three demo nodes, master first.
constexpr const char* kMaster = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}";
constexpr const char* kKazan = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";
constexpr const char* kSamara = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A03}";

using TCells = std::vector<std::vector<std::string>>;

// Column names, then every row as text: what two readings of one table must agree on.
TCells Cells(const TMemData& t) {
  // Field 0 is left out of both the header and the rows, and entry 0 of the result is the header,
  // so a two-row table gives three entries.
  TCells cells(1);
  for (int c = 1; c < t.FieldCount(); ++c) cells[0].push_back(t.Field(c).Name);
  for (int r = 0; r < t.RecordCount(); ++r) {
    cells.emplace_back();
    for (int c = 1; c < t.FieldCount(); ++c) cells.back().push_back(t.CellText(r, c));
  }
  return cells;
}

// Parses a packet string into a fresh table; the empty strings that FilePacket and SentTable can
// return are passed through as well.
std::unique_ptr<TMemDataWithXML> TableOf(const std::string& packet) {
  auto table = std::make_unique<TMemDataWithXML>();
  table->LoadFromString(packet);
  return table;
}

// The one data packet a decoded write request carries.
std::unique_ptr<TMemDataWithXML> SentTable(const std::string& requestPacket) {
  pugi::xml_document doc;
  ParseXmlPacket(requestPacket, doc);
  const auto sets = ListDataSets(doc.document_element());
  // A count other than one is reported but is not fatal; the caller then gets a table parsed from
  // the first data set, or from an empty string when there is none.
  EXPECT_EQ(sets.size(), 1u);
  return TableOf(sets.empty() ? std::string() : sets.front().Packet);
}

// Opens a node's SQLite file and maps each table to its row count as ListTables reports it, so
// comparing whole maps also fails on an extra or a missing table.
std::map<std::string, int64_t> FileTables(const std::string& path) {
  TSQLiteConnection connection(path, true);
  connection.Connect();
  TSettingsLock lock;
  TSQLiteQuery query(&connection);
  std::map<std::string, int64_t> rows;
  for (const auto& t : ListTables(query, &lock)) rows[t.Name] = t.Rows;
  return rows;
}

// The table's packet as kept in the node file, or an empty string when ReadTablePacket finds none;
// the load test treats an empty result as a table the node does not hold.
std::string FilePacket(const std::string& path, const std::string& table) {
  TSQLiteConnection connection(path, true);
  connection.Connect();
  TSettingsLock lock;
  TSQLiteQuery query(&connection);
  return ReadTablePacket(query, &lock, table).value_or("");
}

class Qel8ctlNode : public ::testing::Test {
 protected:
  void SetUp() override { FSim.Start(); }

  std::string Ini() const { return "--ini=" + FDir.File("ctl.ini"); }
  // The .VYL file the demo configuration keeps for a node, found by node name, e.g.
  // demo/SLAVE_Kazan.VYL.
  std::string Demo(const std::string& node) const { return FDir.Path() + "demo/" + node + ".VYL"; }
  std::string Tables() const { return FDir.Path() + "tables"; }
  // The file node load writes for a table, e.g. tables/MAPPING.xml.
  std::string Table(const std::string& name) const { return Tables() + "/" + name + ".xml"; }

  TCtlRun Node(std::vector<std::string> words) {
    // "node" goes in front and the --ini option goes last, after the test's own words.
    words.insert(words.begin(), "node");
    words.push_back(Ini());
    return RunCtl(words);
  }
  void LoadKazan() {
    const auto load = Node({"load", FSim.URL(), kKazan, "--dir", Tables()});
    ASSERT_EQ(load.exitCode, ctl::ExitOK) << load.out << load.err;
    // Clearing the log after the load means later request counts and orders cover only the command
    // under test.
    FSim.ClearRequests();
  }
  // Rewrites a table file through an in-memory table, as an editor of the folder would.
  void EditTable(const std::string& name, const std::function<void(TMemDataWithXML&)>& edit) {
    // Reads the file, lets the callback change the table, then overwrites the file with
    // WriteDataPacket of the changed table.
    auto table = TableOf(test::ReadBytes(Table(name)));
    edit(*table);
    test::WriteBytes(Table(name), WriteDataPacket(*table, true, false, false));
  }

  test::TTempDir FDir;
  sim::TCsSim FSim{sim::DemoConfig(FDir.Path() + "demo")};
};

// A node that never answers costs one deadline ([CONNECTION] NodeDeadline), not a receive time-out per round
// of reads: a node load and a fleet check give it up as "did not answer" and send none of its remaining
// reads.
TEST_F(Qel8ctlNode, ASilentNodeIsGivenUpAtItsDeadlineWithoutTheRemainingReads) {
  // The node's answer is delayed 8000 ms, past both the 3000 ms receive time-out and the 1000 ms
  // deadline; with ParallelReads=2, at most two reads can be out when the deadline gives the node
  // up.
  test::WriteBytes(FDir.File("ctl.ini"),
                   "[CONNECTION]\nReceiveTimeout=3000\nParallelReads=2\nNodeDeadline=1000\n");
  sim::TSimBehaviour silent;
  silent.DelayMs = 8000;
  FSim.SetNodeBehaviour(kKazan, silent);
  // Counts the requests the simulator logged for Kazan.
  const auto readsOfKazan = [&] {
    int n = 0;
    for (const auto& r : FSim.Requests()) n += r.FSGUID == kKazan ? 1 : 0;
    return n;
  };

  const auto load = Node({"load", FSim.URL(), kKazan, "--dir", Tables()});
  EXPECT_EQ(load.exitCode, ctl::ExitFailed);
  EXPECT_NE(load.out.find("NodeDeadline"), std::string::npos) << load.out;
  EXPECT_LE(readsOfKazan(), 2);

  FSim.ClearRequests();
  // fleet check covers every listed node, yet Kazan must show up exactly once, as not answered,
  // with the deadline named in its failure.
  const auto fleet = RunCtl({"fleet", "check", FSim.URL(), "--json", Ini()});
  EXPECT_EQ(fleet.exitCode, ctl::ExitFailed) << fleet.err;
  EXPECT_LE(readsOfKazan(), 2);
  const auto doc = nlohmann::json::parse(fleet.out);
  int given = 0;
  for (const auto& node : doc.at("nodes")) {
    if (node.at("guid") != kKazan) continue;
    ++given;
    EXPECT_FALSE(node.at("answered").get<bool>());
    EXPECT_NE(node.at("failure").get<std::string>().find("NodeDeadline"), std::string::npos) << node.dump();
  }
  EXPECT_EQ(given, 1);
}

TEST_F(Qel8ctlNode, LoadWritesEveryTableAsTheNodeHoldsIt) {
  const auto load = Node({"load", FSim.URL(), kKazan, "--dir", Tables()});
  EXPECT_EQ(load.exitCode, ctl::ExitOK) << load.err;
  // Load reports one line per table with its row count, in load order.
  EXPECT_NE(load.out.find("INFO\t3 rows\nGROUPS\t2 rows\n"), std::string::npos) << load.out;
  EXPECT_NE(load.out.find("SRV_EXCHANGE2\tno data packet in the answer"), std::string::npos) << load.out;
  // One read per table, fifteen in all.
  EXPECT_EQ(FSim.Requests().size(), 15u);

  for (const std::string& name : FullLoadTables()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(Table(name)));
    const std::string written = test::ReadBytes(Table(name));
    // The demo node file is the reference, so the written file must hold the same columns and
    // cells.
    const std::string source = FilePacket(Demo("SLAVE_Kazan"), name);
    if (source.empty()) {
      // A table the node does not hold: an empty file, which a save sends back without data.
      EXPECT_EQ(written, "");
    } else {
      EXPECT_EQ(Cells(*TableOf(written)), Cells(*TableOf(source)));
    }
  }
  // Nothing but the table files is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Tables()), {}), 15);
}

TEST_F(Qel8ctlNode, LoadReplacesALinkPlantedInTheFolderInsteadOfWritingThroughIt) {
  namespace fs = std::filesystem;
  fs::create_directories(Tables());
  const std::string victim = FDir.File("victim.txt");
  test::WriteBytes(victim, "keep");
  // Both links point at one file outside the folder. The load must replace each link with a
  // regular file and leave "keep" in the linked file.
  fs::create_symlink(victim, Table("MAPPING"));
  fs::create_symlink(victim, Table("SRV_EXCHANGE2"));  // a table the node does not hold: an empty file
  const auto load = Node({"load", FSim.URL(), kKazan, "--dir", Tables()});
  EXPECT_EQ(load.exitCode, ctl::ExitOK) << load.err;
  EXPECT_EQ(test::ReadBytes(victim), "keep");
  for (const std::string name : {"MAPPING", "SRV_EXCHANGE2"}) {
    EXPECT_FALSE(fs::is_symlink(Table(name))) << name;
    EXPECT_TRUE(fs::is_regular_file(Table(name))) << name;
  }
  EXPECT_EQ(Cells(*TableOf(test::ReadBytes(Table("MAPPING")))),
            Cells(*TableOf(FilePacket(Demo("SLAVE_Kazan"), "MAPPING"))));
}

TEST_F(Qel8ctlNode, SaveSendsEveryFileInStructureOrderAndNothingFromADamagedFolder) {
  LoadKazan();
  EditTable("MAPPING", [](TMemDataWithXML& t) {
    t.First();
    t.Edit();
    t.SetAsString("SOURCE_FIELD", "EDITED_NAME");
    t.Post();
  });

  const auto save = Node({"save", FSim.URL(), kKazan, "--dir", Tables(), "--no-snapshot"});
  EXPECT_EQ(save.exitCode, ctl::ExitOK) << save.err;
  EXPECT_NE(save.out.find("INFO\tsaved\t0\tSaved\nGROUPS\tsaved\t0\tSaved\n"), std::string::npos) << save.out;
  const auto requests = FSim.Requests();
  // Sixteen requests: first the node list, then one update-or-insert per table in structure order,
  // e.g. requests[1] carries the structure numbered QEL_STRUTURES_FIRST_TABLE.
  ASSERT_EQ(requests.size(), 16u);
  EXPECT_EQ(requests[0].StructureName, NodeListStructure);  // for the node's name in the log
  for (std::size_t i = 0; i < FullLoadTables().size(); ++i) {
    EXPECT_EQ(requests[i + 1].StructureName,
              StructureNameOf(QEL_STRUTURES_FIRST_TABLE + static_cast<int>(i)));
    EXPECT_EQ(requests[i + 1].Action, caUpdateOrInsert);
    EXPECT_EQ(requests[i + 1].FSGUID, kKazan);
  }
  const auto stored = FSim.StoredWrite(kKazan, "sQEL_MAPPING");
  ASSERT_TRUE(stored);
  const auto mapping = SentTable(*stored);
  // The edit made in the file reached the node: five rows, the first with the new SOURCE_FIELD.
  EXPECT_EQ(mapping->RecordCount(), 5);
  EXPECT_EQ(mapping->CellText(0, mapping->FieldIndex("SOURCE_FIELD")), "EDITED_NAME");

  // One damaged file stops the whole save before anything is sent; a missing one is only skipped.
  FSim.ClearRequests();
  const std::string groups = test::ReadBytes(Table("GROUPS"));
  // Cutting GROUPS.xml in half leaves a broken packet, and removing SLAVES.xml leaves that table
  // without a file.
  test::WriteBytes(Table("GROUPS"), groups.substr(0, groups.size() / 2));
  std::filesystem::remove(Table("SLAVES"));
  const auto damaged = Node({"save", FSim.URL(), kKazan, "--dir", Tables(), "--no-snapshot"});
  // The damaged file stops the run before any request, even the node list, while the missing file
  // is only reported as skipped.
  EXPECT_EQ(damaged.exitCode, ctl::ExitLocal);
  EXPECT_NE(damaged.err.find(Table("GROUPS") + ": "), std::string::npos) << damaged.err;
  EXPECT_NE(damaged.err.find("nothing sent"), std::string::npos);
  EXPECT_NE(damaged.out.find("SLAVES\tskipped: no SLAVES.xml"), std::string::npos);
  EXPECT_TRUE(FSim.Requests().empty());
}

TEST_F(Qel8ctlNode, SaveSendsASnapshotOnlyToTheNodeItWasTakenOf) {
  LoadKazan();
  // snapshot.ini records the URL, node name and GUID the folder was taken from.
  test::WriteBytes(Tables() + "/snapshot.ini",
                   "[Snapshot]\nURL=" + FSim.URL() + "\nNode=SLAVE_Kazan\nGUID=" + kKazan + "\n");
  const auto other = Node({"save", FSim.URL(), kSamara, "--dir", Tables(), "--no-snapshot"});
  EXPECT_EQ(other.exitCode, ctl::ExitLocal);
  // Exact stderr: one line naming the folder, the snapshot's node and GUID, and the GUID asked
  // for.
  EXPECT_EQ(other.err, "qel8ctl node save: the snapshot " + Tables() + " is of node SLAVE_Kazan " + kKazan +
                           ", not of " + kSamara + ", nothing sent\n");
  EXPECT_TRUE(FSim.Requests().empty());
  // The same folder saved to its own node goes through.
  const auto own = Node({"save", FSim.URL(), kKazan, "--dir", Tables(), "--no-snapshot"});
  EXPECT_EQ(own.exitCode, ctl::ExitOK) << own.err;
}

TEST_F(Qel8ctlNode, ExportSendsTheMappingVersionAndTheFourMappingTablesToEachNode) {
  LoadKazan();
  const auto run =
      Node({"export", FSim.URL(), Tables(), "--to", std::string(kMaster) + "," + kSamara, "--no-snapshot"});
  EXPECT_EQ(run.exitCode, ctl::ExitOK) << run.err;
  // Each output line starts with the target node's name.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "MASTER_Moscow\tINFO\tsaved\t0\tSaved");

  const std::vector<std::string> page = {"sQEL_INFO", "sQEL_GROUPS", "sQEL_LIST_GROUPS", "sQEL_LIST_MAPPING",
                                         "sQEL_MAPPING"};
  const auto requests = FSim.Requests();
  // The node list, then the five mapping tables for the master, then the same five for Samara, in
  // the order given by --to.
  ASSERT_EQ(requests.size(), 11u);
  EXPECT_EQ(requests[0].StructureName, NodeListStructure);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(requests[i + 1].FSGUID, i < 5 ? kMaster : kSamara);
    EXPECT_EQ(requests[i + 1].StructureName, page[i % 5]);
  }
  for (const char* guid : {kMaster, kSamara}) {
    const auto info = SentTable(FSim.StoredWrite(guid, "sQEL_INFO").value_or(""));
    // The INFO sent holds only the MVERSION row.
    ASSERT_EQ(info->RecordCount(), 1);
    EXPECT_EQ(info->CellText(0, info->FieldIndex("PARAMETR")), "MVERSION");
    EXPECT_EQ(SentTable(FSim.StoredWrite(guid, "sQEL_MAPPING").value_or(""))->RecordCount(), 5);
  }
  // VERSIONS is not among the tables export sends.
  EXPECT_FALSE(FSim.StoredWrite(kMaster, "sQEL_VERSIONS"));
}

TEST_F(Qel8ctlNode, PureMappingKeepsOnlyTheMappingRows) {
  // Rows every filter must drop: a VERSIONS base outside 1 and 2, and a node-only table with data.
  LoadKazan();
  // A VERSIONS row with BASE 3 is added to the folder, and below to a copy of the demo file, so
  // both sources carry it.
  EditTable("VERSIONS", [](TMemDataWithXML& t) {
    t.Append();
    t.SetAsString("GUID", "{D1000000-0000-4000-8000-000000000009}");
    t.SetAsString("BASE", "3");
    t.Post();
  });
  // SRV_EXCHANGE2 gets SRV_EXCHANGE's data, in the folder only.
  std::filesystem::copy_file(Table("SRV_EXCHANGE"), Table("SRV_EXCHANGE2"),
                             std::filesystem::copy_options::overwrite_existing);
  const std::string vyl = FDir.File("source.VYL");
  std::filesystem::copy_file(Demo("SLAVE_Kazan"), vyl);
  {
    TSQLiteConnection connection(vyl);
    connection.Connect();
    TSQLiteQuery(&connection,
                 "INSERT INTO VERSIONS (GUID, BASE) VALUES ('{D1000000-0000-4000-8000-000000000009}', 3)")
        .ExecSQL();
  }

  // Every table the written file must hold, with its row count; SRV_EXCHANGE2 must not be there,
  // and VERSIONS keeps only two rows.
  const std::map<std::string, int64_t> expected = {{"GROUPS", 2},          {"INFO", 1},
                                                   {"LIST_GROUPS", 4},     {"LIST_MAPPING", 5},
                                                   {"MAPPING", 5},         {"QEL_TYPES", 1},
                                                   {"SLAVES", 0},          {"VERSIONS", 2},
                                                   {"DB_CONNECTIONS", 1},  {"MASTER_CONNECTIONS", 1},
                                                   {"REQUEST_HISTORY", 0}, {"REQUEST_STATE", 0},
                                                   {"SRV_EXCHANGE", 0}};
  // The same check runs twice, once with the folder and once with the .VYL copy as the source, and
  // both runs write pure.vyl.
  for (const auto& source : std::vector<std::vector<std::string>>{{"--dir", Tables()}, {vyl}}) {
    SCOPED_TRACE(source.back());
    const std::string out = FDir.File("pure.vyl");
    std::vector<std::string> words = {"pure-mapping"};
    words.insert(words.end(), source.begin(), source.end());
    words.push_back(out);
    const auto run = Node(words);
    EXPECT_EQ(run.exitCode, ctl::ExitOK) << run.err;
    EXPECT_NE(run.out.find("pure mapping written to " + out), std::string::npos) << run.out;
    EXPECT_EQ(FileTables(out), expected);
    const auto info = TableOf(FilePacket(out, "INFO"));
    EXPECT_EQ(info->CellText(0, info->FieldIndex("PARAMETR")), "MVERSION");
    const auto versions = TableOf(FilePacket(out, "VERSIONS"));
    std::multiset<std::string> bases;
    for (int r = 0; r < versions->RecordCount(); ++r)
      bases.insert(versions->CellText(r, versions->FieldIndex("BASE")));
    // Only the rows with BASE 1 and 2 remain, and the BASE 3 row is dropped.
    EXPECT_EQ(bases, (std::multiset<std::string>{"1", "2"}));
  }

  // A target whose folder does not exist gives ExitLocal and a "not written" message naming the
  // path.
  const auto nowhere = Node({"pure-mapping", vyl, FDir.File("missing/pure.vyl")});
  EXPECT_EQ(nowhere.exitCode, ctl::ExitLocal);
  EXPECT_NE(nowhere.err.find(FDir.File("missing/pure.vyl") + " not written: "), std::string::npos)
      << nowhere.err;
}

// One table of the node fails; the others go through, the run fails and names the table.
TEST_F(Qel8ctlNode, AFailingTableFailsTheRunAndIsNamed) {
  LoadKazan();
  const std::string oldMapping = test::ReadBytes(Table("MAPPING"));
  struct TCase {
    const char* what;
    sim::TSimBehaviour fails;
    std::vector<std::string> words;
    std::string line;
  };
  sim::TSimBehaviour fault, refused, http;
  fault.Fault = "Disk full";
  refused.StatusCode = 7;
  refused.StatusMessage = "Locked";
  http.HttpStatus = 503;
  // Each case fails MAPPING only: a read fault and a read refusal on load, a refusal on save, and
  // HTTP 503 on an export to Samara.
  const std::vector<TCase> cases = {
      {"read fault", fault, {"load", FSim.URL(), kKazan, "--dir", Tables()}, "MAPPING\tfailed: "},
      // A required table answered without data is a failure, not an empty table to save back later.
      {"read refused",
       refused,
       {"load", FSim.URL(), kKazan, "--dir", Tables()},
       "MAPPING\tfailed: the answer holds no data packet for MAPPING (the old MAPPING.xml is kept)\n"},
      {"write refused",
       refused,
       {"save", FSim.URL(), kKazan, "--dir", Tables(), "--no-snapshot"},
       "MAPPING\tfailed\t7\tLocked\n"},
      {"write HTTP error",
       http,
       {"export", FSim.URL(), Tables(), "--to", kSamara, "--no-snapshot"},
       "SLAVE_Samara\tMAPPING\tfailed\t-\tHTTP error 503"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Export writes to Samara and the other commands talk to Kazan, so the failure is set on the
    // node the command reaches.
    const char* node = c.words[0] == "export" ? kSamara : kKazan;
    FSim.SetTableBehaviour(node, "MAPPING", c.fails);
    const auto run = Node(c.words);
    // Cleared right after the run, so the next case starts with MAPPING answering normally.
    FSim.SetTableBehaviour(node, "MAPPING", std::nullopt);
    EXPECT_EQ(run.exitCode, ctl::ExitFailed);
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    // The other tables are still reported, and GROUPS does not fail.
    EXPECT_NE(run.out.find("GROUPS\t"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("GROUPS\tfailed"), std::string::npos) << run.out;
    // A failed load keeps the table file it could not replace.
    EXPECT_EQ(test::ReadBytes(Table("MAPPING")), oldMapping);
  }
}

// Three outcomes per table: saved (a status of code 0), failed (a SOAP fault), unconfirmed (an empty packet).
// An unconfirmed table is no failure: with nothing failed the run exits 0 with a warning line.
TEST_F(Qel8ctlNode, SaveTellsSavedFailedAndUnconfirmedTables) {
  LoadKazan();
  sim::TSimBehaviour fault, silent;
  fault.Fault = "Disk full";
  // EmptyWriteAnswer makes the node answer a write with an empty packet, which the save reports as
  // unconfirmed.
  silent.EmptyWriteAnswer = true;
  FSim.SetTableBehaviour(kKazan, "MAPPING", fault);
  FSim.SetTableBehaviour(kKazan, "INFO", silent);
  const auto mixed = Node({"save", FSim.URL(), kKazan, "--dir", Tables(), "--no-snapshot"});
  // The MAPPING fault alone fails the run; INFO is only unconfirmed.
  EXPECT_EQ(mixed.exitCode, ctl::ExitFailed);
  EXPECT_NE(mixed.out.find("GROUPS\tsaved\t0\t"), std::string::npos) << mixed.out;
  EXPECT_NE(mixed.out.find("MAPPING\tfailed\t-\t"), std::string::npos) << mixed.out;
  EXPECT_NE(mixed.out.find("INFO\tunconfirmed\t-\tthe answer holds no status\n"), std::string::npos)
      << mixed.out;
  // The stderr summary lists unconfirmed and failed tables, each with its node and reason.
  EXPECT_NE(
      mixed.err.find(", 1 sent without confirmation: INFO on SLAVE_Kazan (the answer holds no status), 1 "
                     "failed: MAPPING on SLAVE_Kazan ("),
      std::string::npos)
      << mixed.err;

  FSim.SetTableBehaviour(kKazan, "MAPPING", std::nullopt);
  FSim.SetTableBehaviour(kKazan, "INFO", std::nullopt);
  // Now every table of Kazan answers empty, and no table fails.
  FSim.SetNodeBehaviour(kKazan, silent);
  const auto unconfirmed = Node({"save", FSim.URL(), kKazan, "--dir", Tables(), "--no-snapshot"});
  EXPECT_EQ(unconfirmed.exitCode, ctl::ExitOK) << unconfirmed.err;
  EXPECT_EQ(unconfirmed.out.find("\tsaved\t"), std::string::npos) << unconfirmed.out;
  EXPECT_EQ(unconfirmed.out.find("\tfailed\t"), std::string::npos) << unconfirmed.out;
  EXPECT_NE(unconfirmed.out.find("MAPPING\tunconfirmed\t-\tthe answer holds no status\n"), std::string::npos)
      << unconfirmed.out;
  EXPECT_EQ(unconfirmed.err.rfind("qel8ctl node save: warning: 0 tables saved on SLAVE_Kazan, ", 0), 0u)
      << unconfirmed.err;
  EXPECT_NE(unconfirmed.err.find(" sent without confirmation: "), std::string::npos) << unconfirmed.err;
  // The only newline is the last character, so stderr holds a single warning line.
  EXPECT_EQ(unconfirmed.err.find('\n'), unconfirmed.err.size() - 1)
      << "one warning line: " << unconfirmed.err;
  // An unconfirmed write still reached the simulator.
  EXPECT_TRUE(FSim.StoredWrite(kKazan, "sQEL_MAPPING").has_value()) << "the node took the table";
}

}  // namespace
}  // namespace qel
