/*
 * Builds cs-sim fleet configurations whose settings tables are generated on request rather than
 * stored. ResolveFleetPlants checks a TFleetSpec and pins each planted fault to a node.
 * FleetConfig lists masters then slaves, gives each a GUID by its list position, and applies the
 * unreachable and duplicate-GUID plants to that list. It hands every table read to a TFleetModel
 * shared by its TableSource. The model prebuilds the answers that are the same on every node; for
 * the others it fills a fresh in-memory SQLite table per request and packs it as a settings-file
 * read would be. Node names, GUIDs and master assignment all come from the same few formulas, so
 * every table agrees with the node list.
 */
#include "FleetNodes.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "protocol/DataSetPacket.h"
#include "protocol/Structures.h"
#include "store/SQLiteConnection.h"
#include "store/SQLiteDB.h"
#include "store/SQLiteQuery.h"
#include "store/Schema.h"
#include "store/ScramblePassword.h"
#include "store/SettingsFile.h"
#include "text/Ascii.h"

namespace qel::sim {
namespace {

// One master per this many nodes is what FleetMasterCount gives when the spec leaves Masters at 0.
constexpr int kNodesPerMaster = 50;
// Every generated SLAVES, VERSIONS and DB_CONNECTIONS row references these two GUIDs; the first
// equals the GUID of the QEL_TYPES row in kSharedRows, so those references resolve.
constexpr const char* kQelTypeGUID = "{A1000000-0000-4000-8000-000000000001}";
constexpr const char* kDBConnectionGUID = "{E2000000-0000-4000-8000-000000000001}";

// A cell of a generated row; nullopt is NULL.
using TCell = std::optional<std::string>;

// Each Params entry binds to the placeholder of its 1-based index, and a placeholder may appear
// more than once in SQL (StateInsert uses :p1 twice with one parameter).
struct TInsert {
  std::string SQL;
  std::vector<TCell> Params;  // :p1, :p2, ...
};

// Rows shared by every node, as literal statements (the demo's settings).
const char* const kSharedRows[] = {
    "INSERT INTO QEL_TYPES VALUES ('{A1000000-0000-4000-8000-000000000001}','Retail replication',2,'8.2.14',"
    "'Retail Office','5.1','Sales','5.1.7','Shop databases of the retail chain')",
    "INSERT INTO GROUPS VALUES ('{B1000000-0000-4000-8000-000000000001}','Customers','SELECT * FROM "
    "CUSTOMERS','SELECT COUNT(*) FROM CUSTOMERS','CUSTOMERS',NULL,NULL,'Customer cards',1,'GUID','GUID',0)",
    "INSERT INTO GROUPS VALUES ('{B1000000-0000-4000-8000-000000000002}','Orders','SELECT * FROM ORDERS',"
    "'SELECT COUNT(*) FROM ORDERS','ORDERS',NULL,NULL,'Orders with their lines',2,'ORDER_GUID','GUID',1)",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000001}','CUSTOMERS','GUID','GUID','GUID',38,'ftGuid')",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000002}','CUSTOMERS','NAME','VARCHAR','VARCHAR',100,'ftString')",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000003}','CUSTOMERS','PHONE','VARCHAR','VARCHAR',20,'ftString')",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000004}','ORDERS','ORDER_GUID','GUID','GUID',38,'ftGuid')",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000005}','ORDERS','TOTAL','MONEY','MONEY',8,'ftCurrency')",
    "INSERT INTO LIST_MAPPING VALUES "
    "('{B1000000-0000-4000-8000-000000000001}','{C1000000-0000-4000-8000-000000000001}')",
    "INSERT INTO LIST_MAPPING VALUES "
    "('{B1000000-0000-4000-8000-000000000001}','{C1000000-0000-4000-8000-000000000002}')",
    "INSERT INTO LIST_MAPPING VALUES "
    "('{B1000000-0000-4000-8000-000000000001}','{C1000000-0000-4000-8000-000000000003}')",
    "INSERT INTO LIST_MAPPING VALUES "
    "('{B1000000-0000-4000-8000-000000000002}','{C1000000-0000-4000-8000-000000000004}')",
    "INSERT INTO LIST_MAPPING VALUES "
    "('{B1000000-0000-4000-8000-000000000002}','{C1000000-0000-4000-8000-000000000005}')",
    "INSERT INTO LIST_GROUPS VALUES "
    "('{D1000000-0000-4000-8000-000000000001}','{B1000000-0000-4000-8000-000000000001}')",
    "INSERT INTO LIST_GROUPS VALUES "
    "('{D1000000-0000-4000-8000-000000000001}','{B1000000-0000-4000-8000-000000000002}')",
    "INSERT INTO LIST_GROUPS VALUES "
    "('{D1000000-0000-4000-8000-000000000002}','{B1000000-0000-4000-8000-000000000001}')",
    "INSERT INTO LIST_GROUPS VALUES "
    "('{D1000000-0000-4000-8000-000000000002}','{B1000000-0000-4000-8000-000000000002}')",
};

// These tables are answered from kSharedRows alone; the model packs each one once at construction
// and returns that answer to every node.
constexpr const char* kSharedTables[] = {"QEL_TYPES", "GROUPS", "MAPPING", "LIST_MAPPING", "LIST_GROUPS"};

// Looks up the CREATE statement of a settings table in the schema list; an unknown name throws
// logic_error instead of giving an empty answer.
std::string CreateSQLOf(const std::string& table) {
  for (const auto& t : SettingsTables()) {
    if (t.Name == table) return std::string(t.CreateSQL);
  }
  throw std::logic_error("cs-sim: no settings table " + table);
}

// Binds cells by position to :p1, :p2, ... and then runs the statement; a nullopt cell binds a
// default TValue, the NULL of TCell.
void Execute(TSQLiteConnection& connection, const TInsert& insert) {
  TSQLiteQuery query(&connection, insert.SQL);
  for (size_t i = 0; i < insert.Params.size(); ++i) {
    const TCell& cell = insert.Params[i];
    query.SetParam("p" + std::to_string(i + 1), cell ? TValue(*cell) : TValue());
  }
  query.ExecSQL();
}

// The answer to a read of table holding the rows inserts make, packed exactly as a read served from a
// settings file is: the table goes through a private in-memory database.
std::string AnswerOf(const std::string& table, const std::vector<TInsert>& inserts) {
  // Each call gets its own in-memory database, so no call sees another's rows; the database is
  // gone when connection leaves scope.
  TSQLiteConnection connection(":memory:");
  connection.Connect();
  TuneConnection(connection);
  Execute(connection, {CreateSQLOf(table), {}});
  for (const TInsert& insert : inserts) Execute(connection, insert);
  TSettingsLock lock;
  TSQLiteQuery query(&connection);
  // The table is read back through the same routine, lock and depth that a settings-file read
  // uses, so generated answers are packed identically. A nullopt here would mean the table just
  // created is missing.
  const auto packet = ReadTablePacket(query, &lock, table, AnswerDataPacketDepth);
  if (!packet) throw std::logic_error("cs-sim: generated table " + table + " vanished");
  return MakeAnswerPacketOfElement(table, *packet);
}

// Picks the kSharedRows statements by their exact "INSERT INTO <table> VALUES" prefix, so MAPPING
// does not pick up LIST_MAPPING rows, nor GROUPS the LIST_GROUPS rows.
std::vector<TInsert> SharedInserts(const std::string& table, bool plantedMapping) {
  std::vector<TInsert> inserts;
  const std::string prefix = "INSERT INTO " + table + " VALUES";
  for (const char* sql : kSharedRows) {
    std::string text = sql;
    if (text.rfind(prefix, 0) != 0) continue;
    // The prefix test runs first, so only the MAPPING row with the planted GUID is changed, not
    // the LIST_MAPPING row that names the same GUID. Its SOURCE_SIZE 20 becomes
    // FleetPlantedMappingSize.
    if (plantedMapping && text.find(FleetPlantedMappingGUID) != std::string::npos) {
      const std::string from = "'VARCHAR',20,";
      text.replace(text.find(from), from.size(),
                   "'VARCHAR'," + std::to_string(FleetPlantedMappingSize) + ",");
    }
    inserts.push_back({text, {}});
  }
  return inserts;
}

// Where a node stands in the fleet, read back from its name.
struct TPlace {
  bool Master = false;
  int Number = 0;  // from 1 within the role
};

// Parses a node name back into its role and number, giving nullopt unless the name is exactly what
// FleetNodeName prints for a node this fleet has. Example with 2 slaves: "SLAVE_0002" gives
// {false, 2}, while "SLAVE_0003", "SLAVE_00002" and "SLAVE_2" give nullopt.
std::optional<TPlace> PlaceOf(const std::string& name, int masters, int slaves) {
  for (const bool master : {true, false}) {
    const std::string prefix = master ? "MASTER_" : "SLAVE_";
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // The nine-digit cap keeps std::stoi within int range; the round trip through FleetNodeName
    // below then rejects extra leading zeros.
    if (digits.size() < 4 || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const int number = std::stoi(digits);
    if (FleetNodeName(master, number) != name || number < 1 || number > (master ? masters : slaves))
      return std::nullopt;
    return TPlace{master, number};
  }
  return std::nullopt;
}

// Everything the generated answers need, shared by the table source of every request.
class TFleetModel {
 public:
  // Precomputes everything that does not depend on the node: the five shared tables, the planted
  // variant of MAPPING, the one-row REQUEST_HISTORY and REQUEST_STATE, and the scrambled password
  // that every DB_CONNECTIONS row carries. nodes counts the masters too, so FSlaves is the
  // remainder.
  TFleetModel(int nodes, int masters, const std::vector<TResolvedPlant>& plants)
      : FMasters(masters), FSlaves(nodes - masters) {
    // Plants are kept as (node name, kind) pairs, so a plant repeated in the spec collapses into
    // one entry.
    for (const auto& plant : plants) FPlants.insert({plant.Node, plant.Kind});
    for (const char* table : kSharedTables) FShared[table] = AnswerOf(table, SharedInserts(table, false));
    FPlantedMapping = AnswerOf("MAPPING", SharedInserts("MAPPING", true));
    FSharedHistory = AnswerOf("REQUEST_HISTORY", {HistoryInsert()});
    FSharedState = AnswerOf("REQUEST_STATE", {StateInsert()});
    FScrambled = ScramblePassword("Fleet-Only-Pa55", false);
  }

  // Gives nullopt for a structure outside StructurePrefix, a GUID outside the fleet's position
  // range, or a non-settings table. Prebuilt answers are returned as copies, and every other table
  // is regenerated on each call.
  std::optional<std::string> Answer(const TSimNode& node, const std::string& structure) const {
    if (structure.rfind(StructurePrefix, 0) != 0) return std::nullopt;
    const std::string table = structure.substr(StructurePrefix.size());
    // By GUID, not by name: a node given another's GUID is answered for as the node the GUID belongs to,
    // which is all a Common Server could do.
    const auto place = PlaceOfGUID(node.GUID);
    if (!place || !IsSettingsTable(table)) return std::nullopt;
    const std::string name = FleetNodeName(place->Master, place->Number);
    // The planted MAPPING is checked before FShared, which also holds MAPPING, so the plant takes
    // precedence on its node.
    if (table == "MAPPING" && Planted(name, TFleetPlantKind::MappingRow)) return FPlantedMapping;
    if (const auto shared = FShared.find(table); shared != FShared.end()) return shared->second;
    if (table == "REQUEST_HISTORY") return FSharedHistory;
    if (table == "REQUEST_STATE") return FSharedState;
    return AnswerOf(table, Inserts(table, name, *place));
  }

 private:
  // Inverts FleetNodeGUID. The first 25 characters must match its fixed part, the next 12 must be
  // decimal digits, and the 38th must be a closing brace. Positions 1..masters are masters and the
  // rest are slaves: with 2 masters, position 5 is SLAVE_0003. FleetMissingMasterGUID fails the
  // digit test, so it never maps to a node.
  std::optional<TPlace> PlaceOfGUID(const std::string& guid) const {
    const std::string prefix = FleetNodeGUID(0).substr(0, 25);
    if (guid.size() != 38 || guid.rfind(prefix, 0) != 0 || guid.back() != '}') return std::nullopt;
    const std::string digits = guid.substr(25, 12);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const long long position = std::stoll(digits);
    if (position < 1 || position > FMasters + FSlaves) return std::nullopt;
    if (position <= FMasters) return TPlace{true, static_cast<int>(position)};
    return TPlace{false, static_cast<int>(position - FMasters)};
  }

  bool Planted(const std::string& node, TFleetPlantKind kind) const {
    return FPlants.count({node, kind}) != 0;
  }

  // Slaves follow all masters in the node list, so slave n sits at position masters + n.
  std::string GUIDOf(const TPlace& place) const {
    return FleetNodeGUID(place.Master ? place.Number : FMasters + place.Number);
  }
  // A master is its own master; a slave's master comes from FleetMasterOfSlave, the same rule the
  // master's SLAVES rows follow.
  int MasterOf(const TPlace& place) const {
    return place.Master ? place.Number : FleetMasterOfSlave(place.Number, FMasters);
  }

  // The same row goes to every node, and :p1 is always the GUID of MASTER_0001 (position 1),
  // whichever node was asked about.
  static TInsert HistoryInsert() {
    return {
        "INSERT INTO REQUEST_HISTORY VALUES ('1',:p1,1041,'{F1000000-0000-4000-8000-000000000001}',"
        "'2026-12-11 23:58:12',2,'{F2000000-0000-4000-8000-000000000001}',"
        "'{D1000000-0000-4000-8000-000000000001}')",
        {FleetNodeGUID(1)}};
  }
  // :p1 appears twice here, and both places bind to that same GUID.
  static TInsert StateInsert() {
    return {
        "INSERT INTO REQUEST_STATE VALUES ('1',:p1,1042,'{F1000000-0000-4000-8000-000000000002}',1,"
        "'2026-12-12 08:15:40',0,'{F2000000-0000-4000-8000-000000000002}',"
        "'{D1000000-0000-4000-8000-000000000001}',:p1)",
        {FleetNodeGUID(1)}};
  }

  // Builds the rows of one per-node table for the node called name at place. A settings table not
  // handled here yields no rows, so its answer is an empty table.
  std::vector<TInsert> Inserts(const std::string& table, const std::string& name, const TPlace& place) const {
    const std::string own = GUIDOf(place);
    const int master = MasterOf(place);
    const std::string masterGUID = FleetNodeGUID(master);
    const std::string masterName = FleetNodeName(true, master);
    // The master a node's own tables name: its true one, unless a plant removed it.
    const std::string namedMaster =
        Planted(name, TFleetPlantKind::MissingMaster) ? FleetMissingMasterGUID : masterGUID;
    if (table == "INFO") {
      const char* version =
          Planted(name, TFleetPlantKind::StaleMVersion) ? FleetStaleMVersion : FleetMVersion;
      return {{"INSERT INTO INFO VALUES ('1','SELF',:p1)", {place.Master ? "MASTER" : "SLAVE"}},
              {"INSERT INTO INFO VALUES ('2','TRANSACT_COUNT',:p1)", {std::to_string(FleetTransactCount)}},
              {"INSERT INTO INFO VALUES ('3','MVERSION',:p1)", {version}}};
    }
    // One row: the named master's GUID, the master's name, a host built from its lowercased name,
    // and port 60006, the port FleetConfig also puts in every node URL.
    if (table == "MASTER_CONNECTIONS") {
      return {{"INSERT INTO MASTER_CONNECTIONS VALUES (:p1,:p2,:p3,60006,30,5,'TCP\\IP',1)",
               {namedMaster, masterName, "qel-" + AsciiLower(masterName) + ".fleet.local"}}};
    }
    if (table == "SLAVES") {
      // DESCRIPTION (a blob) stays empty: each packed blob costs a compressor of its own, and a master's
      // table is asked for often enough to make that the bulk of its answer time.
      const std::string sql = "INSERT INTO SLAVES VALUES (:p1,:p2,:p3,1,:p4,NULL,:p5)";
      std::vector<TInsert> rows;
      // A slave lists only itself, numbered 1, under its named master.
      if (!place.Master) {
        rows.push_back({sql, {"1", own, name, kQelTypeGUID, namedMaster}});
        return rows;
      }
      // Slave i (from 0) belongs to master i % masters + 1.
      for (int slave = place.Number; slave <= FSlaves; slave += FMasters) {
        const std::string slaveName = FleetNodeName(false, slave);
        // rows.size() + 1 is evaluated before push_back runs, so row numbers count 1, 2, 3 within
        // this master.
        rows.push_back({sql,
                        {std::to_string(rows.size() + 1), FleetNodeGUID(FMasters + slave), slaveName,
                         kQelTypeGUID, namedMaster}});
      }
      return rows;
    }
    if (table == "VERSIONS") {
      // The base version of the node's own role is 1, the other role's 2; both use the node's own master
      // connection and database connection.
      const std::string sql = "INSERT INTO VERSIONS VALUES (:p1,:p2,:p3,NULL,:p4,:p5,:p6,:p7,2,:p8)";
      // These rows use masterGUID, not namedMaster, so a missing-master plant leaves VERSIONS
      // pointing at the real master.
      return {{sql,
               {"{D1000000-0000-4000-8000-000000000001}", "MASTER retail 8.2", place.Master ? "1" : "2",
                "15230", "0", kDBConnectionGUID, masterGUID, kQelTypeGUID}},
              {sql,
               {"{D1000000-0000-4000-8000-000000000002}", "SLAVE retail 8.2", place.Master ? "2" : "1", "0",
                "9870", kDBConnectionGUID, masterGUID, kQelTypeGUID}}};
    }
    // Every node shares kDBConnectionGUID and the precomputed scrambled password; only the
    // connection name and the data source differ, and both are built from the node name.
    if (table == "DB_CONNECTIONS") {
      return {
          {"INSERT INTO DB_CONNECTIONS VALUES (:p1,'{E3000000-0000-4000-8000-000000000001}',:p2,"
           "'qel_repl',:p3,:p4,1,4,4)",
           {kDBConnectionGUID, "Shop database " + name, FScrambled,
            "Provider=SQLOLEDB.1;Data Source=db-" + AsciiLower(name) + ";Initial Catalog=RETAIL"}}};
    }
    if (table == "SRV_EXCHANGE") {
      return {
          {"INSERT INTO SRV_EXCHANGE VALUES ('{E4000000-0000-4000-8000-000000000001}',:p1,"
           "'{D1000000-0000-4000-8000-000000000001}',1042,'{F1000000-0000-4000-8000-000000000002}',"
           "'2026-12-12 08:15:40')",
           {"Exchange of " + name}}};
    }
    return {};
  }

  int FMasters;
  int FSlaves;
  std::set<std::pair<std::string, TFleetPlantKind>> FPlants;
  std::map<std::string, std::string> FShared;
  // The MAPPING answer for mapping-row nodes; every other node gets the MAPPING entry of FShared.
  std::string FPlantedMapping;
  std::string FSharedHistory;
  std::string FSharedState;
  std::string FScrambled;
};

}  // namespace

// These names are matched by FleetPlantKindFromName and printed by TResolvedPlant::Text; "?" comes
// back only for a value that is none of the enumerators.
const char* FleetPlantKindName(TFleetPlantKind kind) {
  switch (kind) {
    case TFleetPlantKind::StaleMVersion:
      return "stale-mversion";
    case TFleetPlantKind::MissingMaster:
      return "missing-master";
    case TFleetPlantKind::MappingRow:
      return "mapping-row";
    case TFleetPlantKind::Unreachable:
      return "unreachable";
    case TFleetPlantKind::DuplicateGUID:
      return "duplicate-guid";
  }
  return "?";
}

// A function-local static, built on the first call; every call returns the same vector.
const std::vector<TFleetPlantKind>& FleetPlantKinds() {
  static const std::vector<TFleetPlantKind> kinds = {
      TFleetPlantKind::StaleMVersion, TFleetPlantKind::MissingMaster, TFleetPlantKind::MappingRow,
      TFleetPlantKind::Unreachable, TFleetPlantKind::DuplicateGUID};
  return kinds;
}

// An exact, case-sensitive comparison against each kind's name in turn.
std::optional<TFleetPlantKind> FleetPlantKindFromName(const std::string& name) {
  for (const TFleetPlantKind kind : FleetPlantKinds()) {
    if (name == FleetPlantKindName(kind)) return kind;
  }
  return std::nullopt;
}

// The enumerator index plus 2: StaleMVersion goes to SLAVE_0002 and DuplicateGUID to SLAVE_0006. A
// default plant therefore needs that many slaves, or ResolveFleetPlants rejects it.
std::string DefaultPlantNode(TFleetPlantKind kind) {
  return FleetNodeName(false, 2 + static_cast<int>(kind));
}

// Example: with Masters 0, 120 nodes give 2 masters, and 30 nodes give 0, raised to 1.
int FleetMasterCount(const TFleetSpec& spec) {
  return spec.Masters > 0 ? spec.Masters : std::max(1, spec.Nodes / kNodesPerMaster);
}

// %04d pads to four digits but never truncates, so 12345 prints as SLAVE_12345, which PlaceOf
// still accepts because it allows up to nine digits.
std::string FleetNodeName(bool master, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return std::string(master ? "MASTER_" : "SLAVE_") + digits;
}

// %012d zero-pads the position to the twelve digits PlaceOfGUID reads back; position 7 ends in
// 000000000007}.
std::string FleetNodeGUID(int position) {
  char guid[64];
  std::snprintf(guid, sizeof guid, "{F1EE7000-0000-4000-8000-%012d}", position);
  return guid;
}

// Round-robin from 1: with 3 masters, slaves 1, 2, 3, 4 go to masters 1, 2, 3, 1. masters must be
// positive.
int FleetMasterOfSlave(int slaveNumber, int masters) {
  return (slaveNumber - 1) % masters + 1;
}

std::string TResolvedPlant::Text() const {
  std::string text = std::string("planted ") + FleetPlantKindName(Kind) + " on " + Node;
  if (Kind == TFleetPlantKind::DuplicateGUID) text += " (GUID of " + GUIDOf + ")";
  return text;
}

// Validates the whole spec before anything is built, so FleetConfig can look up plant nodes by
// name without checking again.
std::vector<TResolvedPlant> ResolveFleetPlants(const TFleetSpec& spec) {
  if (spec.Nodes < 1) throw std::invalid_argument("a fleet needs at least one node");
  if (spec.Masters < 0 || spec.Masters > spec.Nodes)
    throw std::invalid_argument("a fleet of " + std::to_string(spec.Nodes) + " nodes cannot have " +
                                std::to_string(spec.Masters) + " masters");
  const int masters = FleetMasterCount(spec);
  const int slaves = spec.Nodes - masters;
  std::vector<TResolvedPlant> resolved;
  for (const TFleetPlant& plant : spec.Plants) {
    TResolvedPlant r;
    r.Kind = plant.Kind;
    r.Node = plant.Node.empty() ? DefaultPlantNode(plant.Kind) : plant.Node;
    const auto place = PlaceOf(r.Node, masters, slaves);
    if (!place)
      throw std::invalid_argument(std::string("cannot plant ") + FleetPlantKindName(plant.Kind) +
                                  ": the fleet has no node " + r.Node);
    // The partner is the first node of the same role, or the second when the node is itself the
    // first; with no other node of its role, it is the first node of the other role. Example: with
    // 1 master and 5 slaves, a plant on MASTER_0001 takes SLAVE_0001's GUID.
    if (plant.Kind == TFleetPlantKind::DuplicateGUID) {
      const int sameRole = place->Master ? masters : slaves;
      if (sameRole > 1) {
        r.GUIDOf = FleetNodeName(place->Master, place->Number == 1 ? 2 : 1);
      } else if (spec.Nodes > 1) {
        r.GUIDOf = FleetNodeName(!place->Master, 1);
      } else {
        throw std::invalid_argument("cannot plant duplicate-guid in a fleet of one node");
      }
    }
    resolved.push_back(r);
  }
  return resolved;
}

// Resolving the plants first makes an invalid spec throw before any node is created.
TSimConfig FleetConfig(const TFleetSpec& spec) {
  const std::vector<TResolvedPlant> plants = ResolveFleetPlants(spec);
  const int masters = FleetMasterCount(spec);
  const int slaves = spec.Nodes - masters;
  TSimConfig config;
  config.Compression = c_Base64_ZLib;
  config.Nodes.reserve(static_cast<size_t>(spec.Nodes));
  // The list position decides the GUID: masters take 1..masters and slave s takes masters + s,
  // which is what TFleetModel::PlaceOfGUID inverts.
  auto add = [&](bool master, int number) {
    TSimNode node;
    node.Name = FleetNodeName(master, number);
    node.GUID = FleetNodeGUID(master ? number : masters + number);
    node.URL = "http://qel-" + AsciiLower(node.Name) + ".fleet.local:60006";
    config.Nodes.push_back(std::move(node));
  };
  for (int m = 1; m <= masters; ++m) add(true, m);
  for (int s = 1; s <= slaves; ++s) add(false, s);
  // Maps a resolved node name to its index in Nodes. place is present because ResolveFleetPlants
  // accepted these names with the same counts, and GUIDOf names are built only from numbers that
  // exist.
  auto nodeNamed = [&](const std::string& name) -> TSimNode& {
    const auto place = PlaceOf(name, masters, slaves);
    return config.Nodes[static_cast<size_t>(place->Master ? place->Number - 1 : masters + place->Number - 1)];
  };
  // Plants apply in spec order, so a duplicate-guid plant copies whatever GUID its partner holds
  // at that moment, including one an earlier plant gave it. Other kinds change nothing here; the
  // model reads them from plants.
  for (const TResolvedPlant& plant : plants) {
    if (plant.Kind == TFleetPlantKind::Unreachable) {
      TSimBehaviour unreachable;
      unreachable.Fault = "cs-sim: node " + plant.Node + " is unreachable";
      nodeNamed(plant.Node).Behaviour = unreachable;
    } else if (plant.Kind == TFleetPlantKind::DuplicateGUID) {
      nodeNamed(plant.Node).GUID = nodeNamed(plant.GUIDOf).GUID;
    }
  }
  // The model is built from the resolved plants and shared by every copy of TableSource, so it
  // lives as long as any of them does.
  auto model = std::make_shared<const TFleetModel>(spec.Nodes, masters, plants);
  config.TableSource = [model](const TSimNode& node, const std::string& structure) {
    return model->Answer(node, structure);
  };
  return config;
}

}  // namespace qel::sim
