// The generated fleet of the stand-in server: consistent settings read through the real client path, and each
// planted fault changing exactly its node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CsSim.h"
#include "FleetNodes.h"
#include "codec/PacketCodec.h"
#include "editor/LoadSettings.h"
#include "editor/MappingCheck.h"
#include "editor/NodeTables.h"
#include "protocol/QEL8Client.h"
#include "protocol/SoapEnvelope.h"

namespace qel {
namespace {

using sim::TFleetPlantKind;

// A table's content as text, one line per row of "COLUMN=value" cells, so two reads compare whole.
std::string Dump(const TMemData& table) {
  std::string text;
  for (int row = 0; row < table.RecordCount(); ++row) {
    for (int col = 0; col < table.FieldCount(); ++col)
      text += table.Field(col).Name + "=" + table.CellText(row, col) + ";";
    text += "\n";
  }
  return text;
}

struct TNodeRead {
  std::string Name;
  std::string GUID;
  TLoadReport Report;
  std::map<std::string, std::string> Dumps;  // by table name
  TMappingReport Mapping;                    // of the tables read
};

// One fleet served on a free port and read through the client, as the manager reads it.
class TServedFleet {
 public:
  explicit TServedFleet(const sim::TFleetSpec& spec) : FSim(sim::FleetConfig(spec)) {
    FSim.Start();
    FClient.SetIGUID("{11111111-2222-3333-4444-555555555555}");
    FClient.SetTimeouts(10000, 10000, 10000);
    FClient.SetCompression(c_Base64_LZ);
  }

  TNodeList List() {
    std::unique_ptr<TServerAnswer> answer;
    TNodeList list;
    std::string failure;
    EXPECT_EQ(FClient.LoadList(FSim.URL(), answer, list, nullptr, &failure), 0) << failure;
    return list;
  }

  TNodeRead Read(const TQEL_ServiceData& node) {
    TNodeLink link;
    link.Client = &FClient;
    link.URL = FSim.URL();
    link.Node = node;
    TNodeRead read;
    read.Name = node.FSName;
    read.GUID = node.FSGUID;
    read.Report = LoadFromNode(link, 4);
    TNodeTables tables;
    for (auto& table : read.Report.Tables) {
      read.Dumps[table.Name] = Dump(*table.Table);
      tables.Add(table.Name, std::move(table.Table));
    }
    try {
      read.Mapping = CheckMapping(tables);
    } catch (const std::exception& e) {
      read.Mapping = {std::string("[ERROR] ") + e.what(), true};
    }
    return read;
  }

  std::vector<TNodeRead> ReadAll() {
    std::vector<TNodeRead> reads;
    for (const auto& entry : List()) reads.push_back(Read(*entry.second));
    return reads;
  }

 private:
  sim::TCsSim FSim;
  TQEL8Client FClient;
};

TEST(FleetSim, ListsMastersThenSlavesWithDistinctGUIDs) {
  TServedFleet fleet({7, 2, {}});
  const TNodeList list = fleet.List();
  const std::vector<std::string> names = {"MASTER_0001", "MASTER_0002", "SLAVE_0001", "SLAVE_0002",
                                          "SLAVE_0003",  "SLAVE_0004",  "SLAVE_0005"};
  ASSERT_EQ(list.size(), names.size());
  std::set<std::string> guids;
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].second->FSName, names[i]);
    EXPECT_EQ(list[i].second->FSGUID, sim::FleetNodeGUID(static_cast<int>(i) + 1));
    guids.insert(list[i].second->FSGUID);
  }
  EXPECT_EQ(guids.size(), names.size());
  EXPECT_EQ(list[0].second->FSGUID, "{F1EE7000-0000-4000-8000-000000000001}");
}

TEST(FleetSim, MasterCountDefaultsToOnePerFiftyNodes) {
  EXPECT_EQ(sim::FleetMasterCount({1, 0, {}}), 1);
  EXPECT_EQ(sim::FleetMasterCount({99, 0, {}}), 1);
  EXPECT_EQ(sim::FleetMasterCount({100, 0, {}}), 2);
  EXPECT_EQ(sim::FleetMasterCount({2000, 0, {}}), 40);
  EXPECT_EQ(sim::FleetMasterCount({10, 3, {}}), 3);
}

// Every node of a clean fleet passes the mapping check, names its own role, and its master and slave rows
// agree with the node list: slave i (from 0) under master i % masters, each master listing its own slaves.
TEST(FleetSim, CleanFleetIsConsistentAndPassesTheMappingCheck) {
  TServedFleet fleet({8, 3, {}});
  const std::vector<TNodeRead> reads = fleet.ReadAll();
  ASSERT_EQ(reads.size(), 8u);
  std::map<std::string, std::string> guidOf;
  for (const auto& read : reads) guidOf[read.Name] = read.GUID;

  for (const auto& read : reads) {
    SCOPED_TRACE(read.Name);
    // The two tables the fleet has no data for are answered as unknown structures, and only they lack data.
    EXPECT_TRUE(read.Report.Failed.empty());
    EXPECT_TRUE(read.Report.Damaged.empty());
    std::vector<std::string> noData;
    for (const auto& [table, reason] : read.Report.Reasons) {
      noData.push_back(table);
      EXPECT_NE(reason.find("code 1: Unknown structure sQEL_" + table), std::string::npos) << reason;
    }
    EXPECT_EQ(noData, (std::vector<std::string>{"CACHE_PACKET", "SRV_EXCHANGE2"}));
    const TMappingReport& report = read.Mapping;
    EXPECT_FALSE(report.HasError) << report.Text;
    EXPECT_EQ(report.Text.find("[ERR"), std::string::npos) << report.Text;
    for (const char* good : {"[GOOD] Table \"VERSIONS\" - true", "[GOOD] Table \"MASTER_CONNECTIONS\" - true",
                             "[GOOD] Table \"DB_CONNECTIONS\" - true", "[GOOD] Transact count - 2048"})
      EXPECT_NE(report.Text.find(good), std::string::npos) << good << "\n" << report.Text;

    const bool master = read.Name.rfind("MASTER_", 0) == 0;
    const std::string& info = read.Dumps.at("INFO");
    EXPECT_NE(info.find(std::string("PARAMETR=SELF;DESCRIPTION=") + (master ? "MASTER" : "SLAVE")),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("PARAMETR=MVERSION;DESCRIPTION=8.2.14;"), std::string::npos) << info;

    const int number = std::stoi(read.Name.substr(read.Name.find('_') + 1));
    const std::string myMaster =
        master ? read.Name : sim::FleetNodeName(true, sim::FleetMasterOfSlave(number, 3));
    const std::string& connection = read.Dumps.at("MASTER_CONNECTIONS");
    EXPECT_EQ(std::count(connection.begin(), connection.end(), '\n'), 1) << connection;
    EXPECT_NE(connection.find("GUID=" + guidOf[myMaster] + ";NAME=" + myMaster + ";"), std::string::npos)
        << connection;
    EXPECT_NE(connection.find("PROTOCOL=TCP\\IP;ACTIVE=1;"), std::string::npos) << connection;

    const std::string& slaves = read.Dumps.at("SLAVES");
    std::set<std::string> listed;
    for (const auto& [name, guid] : guidOf) {
      if (slaves.find("GUID=" + guid + ";NAME=" + name + ";STATE=1;") != std::string::npos)
        listed.insert(name);
    }
    std::set<std::string> expected;
    if (master) {
      for (int s = 1; s <= 5; ++s) {
        if (sim::FleetNodeName(true, sim::FleetMasterOfSlave(s, 3)) == read.Name)
          expected.insert(sim::FleetNodeName(false, s));
      }
    } else {
      expected.insert(read.Name);
    }
    EXPECT_EQ(listed, expected) << slaves;
    EXPECT_EQ(std::count(slaves.begin(), slaves.end(), '\n'), static_cast<long>(expected.size()));
    // Every row names the same master, the node's own.
    size_t rowsNamingMaster = 0;
    for (size_t at = slaves.find("MASTER_GUID=" + guidOf[myMaster] + ";"); at != std::string::npos;
         at = slaves.find("MASTER_GUID=" + guidOf[myMaster] + ";", at + 1))
      ++rowsNamingMaster;
    EXPECT_EQ(rowsNamingMaster, expected.size()) << slaves;

    for (const char* same : {"GROUPS", "LIST_GROUPS", "LIST_MAPPING", "MAPPING"}) {
      EXPECT_FALSE(read.Dumps.at(same).empty()) << same;
      EXPECT_EQ(read.Dumps.at(same), reads.front().Dumps.at(same)) << same;
    }
  }
}

struct TPlantCase {
  TFleetPlantKind Kind;
  std::string Node;    // as given; empty: the kind's default
  std::string Expect;  // the node it lands on
  // Tables of that node that change, each with a text its planted dump holds.
  std::map<std::string, std::string> Changed;
};

// Keeps the test list free of raw object bytes.
void PrintTo(const TPlantCase& c, std::ostream* out) {
  *out << sim::FleetPlantKindName(c.Kind) << " on " << c.Expect;
}

class TFleetPlants : public ::testing::TestWithParam<TPlantCase> {};

// A fleet with one plant against the same fleet without: exactly the named node differs, in exactly the
// tables the plant names.
TEST_P(TFleetPlants, ChangeOnlyTheirNode) {
  const TPlantCase& c = GetParam();
  const sim::TFleetSpec clean{8, 2, {}};
  sim::TFleetSpec planted = clean;
  planted.Plants.push_back({c.Kind, c.Node});
  const auto resolved = sim::ResolveFleetPlants(planted);
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].Node, c.Expect);
  EXPECT_EQ(resolved[0].Text(),
            std::string("planted ") + sim::FleetPlantKindName(c.Kind) + " on " + c.Expect +
                (c.Kind == TFleetPlantKind::DuplicateGUID ? " (GUID of SLAVE_0001)" : ""));

  TServedFleet before(clean);
  TServedFleet after(planted);
  const std::vector<TNodeRead> was = before.ReadAll();
  const std::vector<TNodeRead> is = after.ReadAll();
  ASSERT_EQ(was.size(), is.size());
  std::map<std::string, const TNodeRead*> wasByName;
  for (const auto& read : was) wasByName[read.Name] = &read;

  for (size_t i = 0; i < is.size(); ++i) {
    SCOPED_TRACE(is[i].Name);
    ASSERT_EQ(is[i].Name, was[i].Name);
    if (is[i].Name != c.Expect) {
      EXPECT_EQ(is[i].GUID, was[i].GUID);
      EXPECT_EQ(is[i].Dumps, was[i].Dumps);
      continue;
    }
    switch (c.Kind) {
      case TFleetPlantKind::Unreachable:
        EXPECT_TRUE(is[i].Report.Tables.empty());
        EXPECT_EQ(is[i].Report.Failed.size(), FullLoadTables().size());
        EXPECT_NE(is[i].Report.Reasons.at("INFO").find("unreachable"), std::string::npos);
        break;
      case TFleetPlantKind::DuplicateGUID:
        // Listed under SLAVE_0001's GUID, so its reads give SLAVE_0001's tables.
        EXPECT_EQ(is[i].GUID, wasByName.at("SLAVE_0001")->GUID);
        EXPECT_EQ(is[i].Dumps, wasByName.at("SLAVE_0001")->Dumps);
        break;
      default:
        EXPECT_EQ(is[i].GUID, was[i].GUID);
        for (const auto& [table, dump] : was[i].Dumps) {
          const auto changed = c.Changed.find(table);
          if (changed == c.Changed.end()) {
            EXPECT_EQ(is[i].Dumps.at(table), dump) << table;
          } else {
            EXPECT_NE(is[i].Dumps.at(table), dump) << table;
            EXPECT_NE(is[i].Dumps.at(table).find(changed->second), std::string::npos)
                << table << "\n"
                << is[i].Dumps.at(table);
          }
        }
    }
  }
}

const std::string kMissing = sim::FleetMissingMasterGUID;

INSTANTIATE_TEST_SUITE_P(
    Kinds, TFleetPlants,
    ::testing::Values(
        TPlantCase{TFleetPlantKind::StaleMVersion,
                   "",
                   "SLAVE_0002",
                   {{"INFO", "PARAMETR=MVERSION;DESCRIPTION=8.2.13;"}}},
        TPlantCase{TFleetPlantKind::StaleMVersion,
                   "MASTER_0002",
                   "MASTER_0002",
                   {{"INFO", "PARAMETR=MVERSION;DESCRIPTION=8.2.13;"}}},
        TPlantCase{
            TFleetPlantKind::MissingMaster,
            "",
            "SLAVE_0003",
            {{"MASTER_CONNECTIONS", "GUID=" + kMissing + ";"}, {"SLAVES", "MASTER_GUID=" + kMissing + ";"}}},
        TPlantCase{
            TFleetPlantKind::MissingMaster,
            "MASTER_0001",
            "MASTER_0001",
            {{"MASTER_CONNECTIONS", "GUID=" + kMissing + ";"}, {"SLAVES", "MASTER_GUID=" + kMissing + ";"}}},
        TPlantCase{TFleetPlantKind::MappingRow,
                   "",
                   "SLAVE_0004",
                   {{"MAPPING", std::string("GUID=") + sim::FleetPlantedMappingGUID +
                                    ";SOURCE_TABLE=CUSTOMERS;SOURCE_FIELD=PHONE;SOURCE_TYPE_FIELD=VARCHAR;"
                                    "TARGET_TYPE_FIELD=VARCHAR;SOURCE_SIZE=40;"}}},
        TPlantCase{TFleetPlantKind::Unreachable, "", "SLAVE_0005", {}},
        TPlantCase{TFleetPlantKind::DuplicateGUID, "", "SLAVE_0006", {}}),
    [](const ::testing::TestParamInfo<TPlantCase>& param) {
      // "stale_mversion_on_SLAVE_0002": readable, and the same in every build.
      std::string name = std::string(sim::FleetPlantKindName(param.param.Kind)) + "_on_" + param.param.Expect;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(FleetSim, RefusesPlantsOnNodesTheFleetLacks) {
  for (const char* node : {"SLAVE_0007", "MASTER_0003", "SLAVE_7", "nobody", "SLAVE_0000"}) {
    EXPECT_THROW(sim::ResolveFleetPlants({8, 2, {{TFleetPlantKind::MappingRow, node}}}),
                 std::invalid_argument)
        << node;
  }
  EXPECT_THROW(sim::ResolveFleetPlants({4, 0, {{TFleetPlantKind::Unreachable, ""}}}), std::invalid_argument);
  EXPECT_THROW(sim::ResolveFleetPlants({1, 0, {{TFleetPlantKind::DuplicateGUID, "MASTER_0001"}}}),
               std::invalid_argument);
  EXPECT_THROW(sim::FleetConfig({3, 4, {}}), std::invalid_argument);
  EXPECT_THROW(sim::FleetConfig({0, 0, {}}), std::invalid_argument);
  for (const TFleetPlantKind kind : sim::FleetPlantKinds())
    EXPECT_EQ(sim::FleetPlantKindFromName(sim::FleetPlantKindName(kind)), kind);
  EXPECT_FALSE(sim::FleetPlantKindFromName("stale"));
}

// The answer the server gives to a read of structure about guid, decoded; no socket.
std::string ReadDirect(sim::TCsSim& sim, const std::string& structure, const std::string& guid) {
  TQEL8Client client;
  const auto request = client.CreateClientRequest(structure, caRead, guid);
  const auto reply = sim.Handle("x", WriteSetClientRequestEnvelope(*request));
  EXPECT_EQ(reply.Status, 200) << reply.Body;
  const auto answer = ReadSetClientRequestResponse(reply.Body);
  return DecodePacket(answer->XMLDataPacket, answer->Compression);
}

// A fleet of 2000 stores no table: every answer is made when asked for, and the last nodes' answers are
// as right as the first ones'.
TEST(FleetSim, LargeFleetStoresNoTablesAndAnswersEveryNode) {
  sim::TSimConfig config = sim::FleetConfig({2000, 0, {}});
  ASSERT_EQ(config.Nodes.size(), 2000u);
  for (const auto& node : config.Nodes) {
    ASSERT_TRUE(node.Tables.empty()) << node.Name;
    ASSERT_TRUE(node.SettingsFile.empty()) << node.Name;
  }
  EXPECT_EQ(config.Nodes[39].Name, "MASTER_0040");
  EXPECT_EQ(config.Nodes[1999].Name, "SLAVE_1960");
  sim::TCsSim sim(std::move(config));

  TMemDataWithXML slaves;
  ASSERT_TRUE(LoadCSAnswer(slaves, ReadDirect(sim, "sQEL_SLAVES", sim::FleetNodeGUID(40)), false, "SLAVES"));
  EXPECT_EQ(slaves.RecordCount(), 49);  // 1960 slaves over 40 masters
  EXPECT_EQ(slaves.CellText(48, slaves.FieldIndex("NAME")), "SLAVE_1960");

  TMemDataWithXML info;
  ASSERT_TRUE(LoadCSAnswer(info, ReadDirect(sim, "sQEL_INFO", sim::FleetNodeGUID(2000)), false, "INFO"));
  EXPECT_LT(Dump(info).find("PARAMETR=SELF;DESCRIPTION=SLAVE;"), Dump(info).find('\n')) << Dump(info);

  // A GUID of no node, and a table no node has, are status answers, not crashes or empty tables.
  for (const auto& [structure, guid] : std::vector<std::pair<std::string, std::string>>{
           {"sQEL_INFO", "{F1EE7000-0000-4000-8000-000000002001}"},
           {"sQEL_CACHE_PACKET", sim::FleetNodeGUID(5)},
           {"sQEL_NOT_A_TABLE", sim::FleetNodeGUID(5)}}) {
    const std::string packet = ReadDirect(sim, structure, guid);
    EXPECT_NE(packet.find("code=\"1\""), std::string::npos) << structure << " " << packet;
  }
}

// 64 reads at once all reach the table source together: the server neither caps them at a small thread
// pool nor makes them wait for each other's answers.
TEST(FleetSim, AnswersSixtyFourReadsAtOnce) {
  constexpr int kReads = 64;
  std::mutex lock;
  std::condition_variable changed;
  int inside = 0;
  int most = 0;
  bool gaveUp = false;
  sim::TSimConfig config = sim::FleetConfig({kReads, 0, {}});
  const auto generate = config.TableSource;
  config.TableSource = [&](const sim::TSimNode& node, const std::string& structure) {
    std::unique_lock<std::mutex> guard(lock);
    most = std::max(most, ++inside);
    changed.notify_all();
    // Held until every read is in; after a long wait they never will be, and the rest need not wait.
    if (!changed.wait_for(guard, std::chrono::seconds(20), [&] { return most == kReads || gaveUp; })) {
      gaveUp = true;
      changed.notify_all();
    }
    --inside;
    guard.unlock();
    return generate(node, structure);
  };
  sim::TCsSim sim(std::move(config));
  sim.Start();
  std::vector<std::thread> readers;
  std::vector<std::string> answers(kReads);
  for (int i = 0; i < kReads; ++i) {
    readers.emplace_back([&, i] {
      TQEL8Client client;
      client.SetTimeouts(60000, 60000, 60000);
      try {
        answers[static_cast<size_t>(i)] =
            client.SendRequest(sim.URL(), "sQEL_INFO", caRead, sim::FleetNodeGUID(i + 1));
      } catch (const std::exception& e) {
        answers[static_cast<size_t>(i)] = e.what();
      }
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(most, kReads);
  for (const auto& answer : answers) EXPECT_NE(answer.find("TRANSACT_COUNT"), std::string::npos) << answer;
}

}  // namespace
}  // namespace qel
