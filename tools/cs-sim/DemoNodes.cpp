/*
 * Builds a demo configuration for the simulator with three nodes, one master and two slaves, each
 * backed by a settings file that is written on first use with the settings tables and demo rows.
 * DemoConfig writes any missing file and returns a config with Base64-ZLib compression whose nodes
 * point at those files. PointDemoMasterConnections then rewrites the host and port of
 * MASTER_CONNECTIONS in every file, so it expects the files DemoConfig writes.
 * TableAnswerFromSettingsFile reads one table of such a file and wraps it as a whole answer
 * packet, or gives nullopt when ReadTablePacket gives nothing.
 */
#include "DemoNodes.h"

#include <filesystem>
#include <vector>

#include "protocol/DataSetPacket.h"
#include "store/SQLiteConnection.h"
#include "store/SQLiteDB.h"
#include "store/SQLiteQuery.h"
#include "store/Schema.h"
#include "store/ScramblePassword.h"
#include "store/SettingsFile.h"

namespace qel::sim {
namespace {

// One demo node: its name, which is also the base name of its settings file, its GUID, and the
// role stored as the INFO SELF value.
struct TDemoNode {
  const char* name;
  const char* guid;
  const char* role;
};

// The master must stay first: WriteDemoFile makes the master's SLAVES rows from entries 1 onward
// and names entry 0 as their master.
constexpr TDemoNode kNodes[] = {
    {"MASTER_Moscow", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}", "MASTER"},
    {"SLAVE_Kazan", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}", "SLAVE"},
    {"SLAVE_Samara", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A03}", "SLAVE"},
};

// Settings rows shared by the three nodes; the per-node ones are added in WriteDemoFile.
const char* const kCommonRows[] = {
    "INSERT INTO INFO VALUES ('2','TRANSACT_COUNT','2048')",
    "INSERT INTO INFO VALUES ('3','MVERSION','8.2.14')",
    "INSERT INTO QEL_TYPES VALUES ('{A1000000-0000-4000-8000-000000000001}','Retail replication',2,'8.2.14',"
    "'Retail Office','5.1','Sales','5.1.7','Shop databases of the retail chain')",
    "INSERT INTO GROUPS VALUES ('{B1000000-0000-4000-8000-000000000001}','Customers','SELECT * FROM "
    "CUSTOMERS',"
    "'SELECT COUNT(*) FROM CUSTOMERS','CUSTOMERS',NULL,NULL,'Customer cards',1,'GUID','GUID',0)",
    "INSERT INTO GROUPS VALUES ('{B1000000-0000-4000-8000-000000000002}','Orders','SELECT * FROM ORDERS',"
    "'SELECT COUNT(*) FROM ORDERS','ORDERS',NULL,NULL,'Orders with their lines',2,'ORDER_GUID','GUID',1)",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000001}','CUSTOMERS','GUID','GUID','GUID',38,'ftGuid')",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000002}','CUSTOMERS','NAME','VARCHAR','VARCHAR',100,"
    "'ftString')",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000003}','CUSTOMERS','PHONE','VARCHAR','VARCHAR',20,"
    "'ftString')",
    "INSERT INTO MAPPING VALUES "
    "('{C1000000-0000-4000-8000-000000000004}','ORDERS','ORDER_GUID','GUID','GUID',38,"
    "'ftGuid')",
    "INSERT INTO MAPPING VALUES ('{C1000000-0000-4000-8000-000000000005}','ORDERS','TOTAL','MONEY','MONEY',8,"
    "'ftCurrency')",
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
    "INSERT INTO MASTER_CONNECTIONS VALUES ('{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}','Moscow master',"
    "'qel-master.retail.local',60006,30,5,'TCP\\IP',1)",
    "INSERT INTO REQUEST_HISTORY VALUES ('1','{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}',1041,"
    "'{F1000000-0000-4000-8000-000000000001}','2026-12-11 "
    "23:58:12',2,'{F2000000-0000-4000-8000-000000000001}',"
    "'{D1000000-0000-4000-8000-000000000001}')",
    "INSERT INTO REQUEST_STATE VALUES ('1','{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}',1042,"
    "'{F1000000-0000-4000-8000-000000000002}',1,'2026-12-12 "
    "08:15:40',0,'{F2000000-0000-4000-8000-000000000002}',"
    "'{D1000000-0000-4000-8000-000000000001}','{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}')",
};

// Binds params in order to :p1, :p2 and so on; for example, two params bind :p1 and :p2.
void Execute(TSQLiteConnection& connection, const std::string& sql,
             const std::vector<std::string>& params = {}) {
  TSQLiteQuery query(&connection, sql);
  for (size_t i = 0; i < params.size(); ++i) query.SetParam("p" + std::to_string(i + 1), TValue(params[i]));
  query.ExecSQL();
}

// Writes every table and row of a node's file inside one BEGIN/COMMIT transaction on the file's
// work path.
void WriteDemoFile(const std::string& path, const TDemoNode& node) {
  TNewSettingsFile file(path);
  {
    // The inner block destroys the connection before file.Commit() runs, so the work file is no
    // longer held open by it when it is committed.
    TSQLiteConnection connection(file.WorkPath());
    connection.Connect();
    Execute(connection, "BEGIN");
    // Every settings table is created before any insert, because the rows below need those tables
    // to exist.
    for (const auto& table : SettingsTables()) Execute(connection, std::string(table.CreateSQL));
    // The SELF row takes INFO id '1', and the common rows take ids '2' and '3', so the three ids
    // never collide.
    Execute(connection, "INSERT INTO INFO VALUES ('1','SELF',:p1)", {node.role});
    for (const char* sql : kCommonRows) Execute(connection, sql);
    const bool master = std::string(node.role) == "MASTER";
    // The base version of the node's own role is 1, the other role's 2.
    Execute(
        connection,
        "INSERT INTO VERSIONS VALUES ('{D1000000-0000-4000-8000-000000000001}','MASTER retail 8.2',:p1,NULL,"
        "15230,0,'{E2000000-0000-4000-8000-000000000001}','{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}',2,"
        "'{A1000000-0000-4000-8000-000000000001}')",
        {master ? "1" : "2"});
    // This mirrors the row above: on the master this version gets 2, and on a slave it gets 1.
    Execute(
        connection,
        "INSERT INTO VERSIONS VALUES ('{D1000000-0000-4000-8000-000000000002}','SLAVE retail 8.2',:p1,NULL,0,"
        "9870,'{E2000000-0000-4000-8000-000000000001}','{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}',2,"
        "'{A1000000-0000-4000-8000-000000000001}')",
        {master ? "2" : "1"});
    // The connection name and string carry the node's name, for example "Shop database
    // SLAVE_Kazan", so the three files differ here.
    Execute(connection,
            "INSERT INTO DB_CONNECTIONS VALUES ('{E2000000-0000-4000-8000-000000000001}',"
            "'{E3000000-0000-4000-8000-000000000001}',:p1,'qel_repl',:p2,:p3,1,4,4)",
            {std::string("Shop database ") + node.name, ScramblePassword("Demo-Only-Pa55", false),
             std::string("Provider=SQLOLEDB.1;Data Source=db-") + node.name + ";Initial Catalog=RETAIL"});
    // Every node gets the same exchange row, apart from its name, which is "Exchange of " followed
    // by the node name.
    Execute(connection,
            "INSERT INTO SRV_EXCHANGE VALUES ('{E4000000-0000-4000-8000-000000000001}',:p1,"
            "'{D1000000-0000-4000-8000-000000000001}',1042,'{F1000000-0000-4000-8000-000000000002}',"
            "'2026-12-12 08:15:40')",
            {std::string("Exchange of ") + node.name});
    // Only the master file lists slaves: one row per other node, with ids "1" and "2" taken from
    // i, each naming kNodes[0] as its master.
    if (master) {
      for (size_t i = 1; i < std::size(kNodes); ++i) {
        Execute(connection,
                "INSERT INTO SLAVES VALUES (:p1,:p2,:p3,1,'{A1000000-0000-4000-8000-000000000001}',:p4,:p5)",
                {std::to_string(i), kNodes[i].guid, kNodes[i].name, std::string("Shop ") + kNodes[i].name,
                 kNodes[0].guid});
      }
    }
    Execute(connection, "COMMIT");
  }
  // The file is committed only after COMMIT and after the connection's scope has ended; a throw
  // before this point skips the commit.
  file.Commit();
}

// For example, folder "demo" and node SLAVE_Kazan give "demo/SLAVE_Kazan.VYL", with the platform's
// own path separator.
std::string DemoFilePath(const std::string& folder, const TDemoNode& node) {
  return (std::filesystem::path(folder) / (std::string(node.name) + ".VYL")).string();
}

}  // namespace

TSimConfig DemoConfig(const std::string& folder) {
  std::filesystem::create_directories(folder);
  TSimConfig config;
  // Every answer of the demo server is compressed as Base64-ZLib, not the default Base64.
  config.Compression = c_Base64_ZLib;
  for (const auto& node : kNodes) {
    const std::string path = DemoFilePath(folder, node);
    // An existing file is kept as it is, so edits from earlier runs, such as repointed master
    // connections, survive a restart.
    if (!std::filesystem::exists(path)) WriteDemoFile(path, node);
    TSimNode simNode;
    simNode.Name = node.name;
    simNode.GUID = node.guid;
    simNode.URL = std::string("http://qel-") + node.name + ".retail.local:60006";
    // The node's table reads that neither stored writes nor Tables answer fall back to this file.
    simNode.SettingsFile = path;
    config.Nodes.push_back(simNode);
  }
  return config;
}

// Updates every row of MASTER_CONNECTIONS in each of the three files to host and port, so clients
// of the demo nodes reach the given master.
void PointDemoMasterConnections(const std::string& folder, const std::string& host, int port) {
  for (const auto& node : kNodes) {
    TSQLiteConnection connection(DemoFilePath(folder, node));
    connection.Connect();
    // The port is bound as text, since Execute only takes string parameters.
    Execute(connection, "UPDATE MASTER_CONNECTIONS SET HOST = :p1, PORT = :p2", {host, std::to_string(port)});
  }
}

std::optional<std::string> TableAnswerFromSettingsFile(const std::string& path, const std::string& table) {
  // The connection is local to this call, so each read opens the file again and sees its latest
  // contents.
  TSQLiteConnection connection(path, true);
  connection.Connect();
  TuneConnection(connection);
  TSettingsLock lock;
  TSQLiteQuery query(&connection);
  // Written straight into its place in the answer: no packet text to parse and write again.
  const auto packet = ReadTablePacket(query, &lock, table, AnswerDataPacketDepth);
  // When nothing is read, no answer packet is built and the caller gets nullopt.
  if (!packet) return std::nullopt;
  return MakeAnswerPacketOfElement(table, *packet);
}

}  // namespace qel::sim
