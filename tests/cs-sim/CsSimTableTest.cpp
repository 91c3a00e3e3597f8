/*
 * Tests per-table behaviour of the simulated server TCsSim. A fault, HTTP error, garbage, failure
 * status or delay set on one table of one node leaves every other table and node answering. A
 * refused write is not stored, and a node's own table behaviour outranks the one given for all
 * nodes. Further tests cover the request log, answers served from a settings file, and ini table
 * sections. Requests are built by TQEL8Client, wrapped in a SOAP envelope, handed to
 * TCsSim::Handle and decoded, with no socket involved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "codec/PacketCodec.h"
#include "packets/DataPacket.h"
#include "packets/TableFixture.h"
#include "protocol/DataSetPacket.h"
#include "protocol/QEL8Client.h"
#include "protocol/SoapEnvelope.h"
#include "store/SQLiteQuery.h"
#include "store/SettingsFile.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// A data packet with one string column NAME and two rows. It serves both as each table's read
// answer and as the rows a write sends, so a stored write logs rows=2.
const std::string kPacket =
    "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"NAME\" fieldtype=\"string\" "
    "WIDTH=\"20\"/></FIELDS></METADATA><ROWDATA><ROW NAME=\"a\"/><ROW NAME=\"b\"/></ROWDATA></DATAPACKET>";

std::string Answer(const std::string& table) {
  return "<PACKET><DATAOUT><DATASET name=\"" + table + "\">" + kPacket + "</DATASET></DATAOUT></PACKET>";
}

// Nodes {N} "north" and {M} "middle". Their tables are keyed by structure name with the sQEL_
// prefix, while Answer names the dataset without it.
sim::TSimConfig TwoNodes() {
  sim::TSimConfig config;
  for (const char* guid : {"{N}", "{M}"}) {
    sim::TSimNode node;
    node.Name = guid == std::string("{N}") ? "north" : "middle";
    node.GUID = guid;
    node.Tables["sQEL_MAPPING"] = Answer("MAPPING");
    node.Tables["sQEL_GROUPS"] = Answer("GROUPS");
    config.Nodes.push_back(node);
  }
  return config;
}

class CsSimTables : public ::testing::Test {
 protected:
  // The reply to one request, and its decoded packet when it carries an answer.
  struct TSeen {
    sim::TCsSim::TReply Reply;
    std::string Packet;
    std::string DecodeError;
  };
  // When dataPart is given, it is wrapped in a PACKET after an empty CL_INFO and encoded with the
  // client's compression. Otherwise the request carries no data.
  TSeen Send(const std::string& structure, const std::string& guid, TClientAction action = caRead,
             const std::string& dataPart = {}) {
    auto request = FClient.CreateClientRequest(structure, action, guid);
    if (!dataPart.empty()) {
      request->XMLDataPacket =
          EncodePacket("<PACKET><CL_INFO/>" + dataPart + "</PACKET>", FClient.Compression());
    }
    TSeen seen;
    seen.Reply = FSim.Handle("x", WriteSetClientRequestEnvelope(*request));
    // A non-200 reply carries no SOAP answer, so decoding is skipped and only Reply is filled.
    if (seen.Reply.Status != 200) return seen;
    // Decode failures are caught into DecodeError instead of failing the test here, so the garbage
    // case can assert that one happened.
    try {
      const auto answer = ReadSetClientRequestResponse(seen.Reply.Body);
      seen.Packet = DecodePacket(answer->XMLDataPacket, answer->Compression);
    } catch (const std::exception& e) {
      seen.DecodeError = e.what();
    }
    return seen;
  }
  // A DATAIN with one dataset whose name and structure are both table, carrying kPacket's two
  // rows.
  static std::string Write(const std::string& table) {
    return "<DATAIN><DATASET name=\"" + table + "\" structure=\"" + table + "\">" + kPacket +
           "</DATASET></DATAIN>";
  }

  TQEL8Client FClient;
  sim::TCsSim FSim{TwoNodes()};
};

TEST_F(CsSimTables, OneTableMisbehavesWhileTheOthersAnswer) {
  struct TCase {
    const char* what;
    std::function<void(sim::TSimBehaviour&)> set;
    std::function<void(const TSeen&)> check;
  };
  // Each case sets one field of the behaviour of {N}'s MAPPING table and checks that table's reply
  // with its own expectation.
  const std::vector<TCase> cases = {
      {"fault", [](auto& b) { b.Fault = "Disk full"; },
       [](const TSeen& s) {
         EXPECT_EQ(s.Reply.Status, 500);
         EXPECT_NE(s.Reply.Body.find("Disk full"), std::string::npos);
       }},
      {"http error", [](auto& b) { b.HttpStatus = 503; },
       [](const TSeen& s) { EXPECT_EQ(s.Reply.Status, 503); }},
      {"garbage", [](auto& b) { b.Garbage = true; }, [](const TSeen& s) { EXPECT_NE(s.DecodeError, ""); }},
      {"failure status", [](auto& b) { b.StatusCode = 7; },
       [](const TSeen& s) {
         // A nonzero status code reaches the decoded packet, but the packet has no DATAOUT, so no
         // table data comes with it.
         EXPECT_NE(s.Packet.find("code=\"7\""), std::string::npos) << s.Packet;
         EXPECT_EQ(s.Packet.find("DATAOUT"), std::string::npos);
       }},
      {"delay", [](auto& b) { b.DelayMs = 250; },
       [](const TSeen& s) {
         EXPECT_EQ(s.Reply.DelayMs, 250);
         EXPECT_NE(s.Packet.find("DATAOUT"), std::string::npos);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::TSimBehaviour b;
    c.set(b);
    // The behaviour is set under the bare name MAPPING, and it applies to sQEL_MAPPING requests.
    FSim.SetTableBehaviour("{N}", "MAPPING", b);
    c.check(Send("sQEL_MAPPING", "{N}"));
    // The same node's other table and the same table on the other node must answer normally, with
    // status 200, no delay and data.
    for (const auto& [structure, guid] :
         std::vector<std::pair<const char*, const char*>>{{"sQEL_GROUPS", "{N}"}, {"sQEL_MAPPING", "{M}"}}) {
      const TSeen other = Send(structure, guid);
      EXPECT_EQ(other.Reply.Status, 200);
      EXPECT_EQ(other.Reply.DelayMs, 0);
      EXPECT_NE(other.Packet.find("<DATAOUT>"), std::string::npos) << structure << guid;
    }
    // The behaviour is cleared under the prefixed name. The send that follows, and the next case's
    // checks of the other tables, require MAPPING to answer normally again.
    FSim.SetTableBehaviour("{N}", "sQEL_MAPPING", std::nullopt);
    EXPECT_NE(Send("sQEL_MAPPING", "{N}").Packet.find("<DATAOUT>"), std::string::npos);
  }
}

TEST_F(CsSimTables, ARefusedWriteIsNotStoredAndANodesOwnTableBehaviourComesFirst) {
  sim::TSimBehaviour refuses;
  refuses.StatusCode = 7;
  refuses.StatusMessage = "Locked";
  // An empty GUID sets the behaviour for MAPPING on every node.
  FSim.SetTableBehaviour("", "MAPPING", refuses);
  // {M}'s own default behaviour outranks the all-nodes refusal, so {M}'s writes succeed.
  FSim.SetTableBehaviour("{M}", "MAPPING", sim::TSimBehaviour{});

  EXPECT_NE(Send("sQEL_MAPPING", "{N}", caUpdateOrInsert, Write("MAPPING"))
                .Packet.find("code=\"7\" Message=\"Locked\""),
            std::string::npos);
  // The refused write of status 7 leaves nothing stored for {N}'s MAPPING, while GROUPS on the
  // same node still stores its write.
  EXPECT_FALSE(FSim.StoredWrite("{N}", "sQEL_MAPPING"));
  EXPECT_NE(Send("sQEL_GROUPS", "{N}", caUpdateOrInsert, Write("GROUPS")).Packet.find("code=\"0\""),
            std::string::npos);
  EXPECT_TRUE(FSim.StoredWrite("{N}", "sQEL_GROUPS"));
  EXPECT_NE(Send("sQEL_MAPPING", "{M}", caUpdateOrInsert, Write("MAPPING")).Packet.find("code=\"0\""),
            std::string::npos);
  EXPECT_TRUE(FSim.StoredWrite("{M}", "sQEL_MAPPING"));
}

TEST_F(CsSimTables, RequestLogNamesNodeAndDataSets) {
  test::TTempDir dir;
  FSim.SetRequestLog(dir.File("requests.log"));
  Send("sQEL_GROUPS", "{N}", caUpdateOrInsert, Write("GROUPS"));
  // A value its column rejects: the log says so instead of a row count.
  Send("sQEL_MAPPING", "{M}", caUpdateOrInsert,
       "<DATAIN><DATASET name=\"MAPPING\" structure=\"MAP\"><DATAPACKET><METADATA><FIELDS><FIELD "
       "attrname=\"N\" "
       "fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW "
       "N=\"x\"/></ROWDATA></DATAPACKET></DATASET></DATAIN>");
  // An update with no data part logs "DATASET none". The plain read below logs only its REQUEST
  // line.
  Send("sQEL_INFO", "{M}", caUpdateOrInsert);
  Send("sQEL_INFO", "{M}");

  std::vector<std::string> lines;
  std::istringstream log(test::ReadBytes(dir.File("requests.log")));
  for (std::string line; std::getline(log, line);) {
    // The compression part of each REQUEST line is cut off, so the comparison does not depend on
    // it.
    if (line.rfind("REQUEST ", 0) == 0) line = line.substr(0, line.find(" compression="));
    // The rejection text after "unreadable: " is replaced by a fixed marker, so only the fact that
    // the dataset was unreadable is compared.
    if (line.rfind("DATASET name=MAPPING structure=MAP unreadable: ", 0) == 0) line = "(unreadable MAPPING)";
    // Only REQUEST lines, DATASET lines and the marker are kept; any other log line is ignored.
    if (line.rfind("REQUEST ", 0) == 0 || line.rfind("DATASET ", 0) == 0 || line[0] == '(')
      lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "REQUEST action=caUpdateOrInsert structure=sQEL_GROUPS fsguid={N} node=north",
                       "DATASET name=GROUPS structure=GROUPS rows=2",
                       "REQUEST action=caUpdateOrInsert structure=sQEL_MAPPING fsguid={M} node=middle",
                       "(unreadable MAPPING)",
                       "REQUEST action=caUpdateOrInsert structure=sQEL_INFO fsguid={M} node=middle",
                       "DATASET none",
                       "REQUEST action=caRead structure=sQEL_INFO fsguid={M} node=middle",
                   }));
}

// Answers of reads served from a settings file are the tables' data packets as any answer carries them,
// though their packets go into the answer as written, without being parsed and written again.
TEST(CsSimAnswers, SettingsFileAnswersCarryTheFilesDataPackets) {
  TMemDataWithXML awkward;
  test::FillAwkwardTable(awkward);
  // For an awkward table, writing rows as an element at AnswerDataPacketDepth gives the same
  // answer packet as writing them as text.
  EXPECT_EQ(MakeAnswerPacketOfElement("MAPPING", WriteTableRowsElement(awkward, true, AnswerDataPacketDepth)),
            MakeAnswerPacket("MAPPING", WriteTableRows(awkward, true, false)));

  test::TTempDir dir;
  // Node 1 of the demo config has a settings file under dir, which is opened directly through
  // SQLite below to build the expected answers.
  const sim::TSimConfig demo = sim::DemoConfig(dir.Path() + "demo");
  const std::string& file = demo.Nodes.at(1).SettingsFile;
  TSQLiteConnection connection(file, true);
  connection.Connect();
  TSettingsLock lock;
  TSQLiteQuery query(&connection);
  for (const std::string table : {"INFO", "MAPPING", "MASTER_CONNECTIONS"}) {
    const auto packet = ReadTablePacket(query, &lock, table);
    ASSERT_TRUE(packet) << table;
    // For each table, the answer built from the file equals MakeAnswerPacket over the packet read
    // through the query.
    EXPECT_EQ(sim::TableAnswerFromSettingsFile(file, table), MakeAnswerPacket(table, *packet)) << table;
  }
  // A table missing from the file gives no answer at all, not an empty one.
  EXPECT_FALSE(sim::TableAnswerFromSettingsFile(file, "NO_SUCH_TABLE"));
}

// Values cascade: delay_ms from [server] and status_code from the node section reach each table
// behaviour, while each table section adds its own setting.
TEST(CsSimConfig, TableSectionsFailOneTableOfOneNode) {
  test::TTempDir dir;
  test::WriteBytes(
      dir.File("sim.ini"),
      "[server]\ndelay_ms=5\n[node:a:1]\nguid={A}\nstatus_code=2\n[table:a:1:MAPPING]\nfault=Gone\n"
      "[table:a:1:sQEL_INFO]\nhttp_status=502\n");
  const auto config = sim::LoadSimConfig(dir.File("sim.ini"));
  ASSERT_EQ(config.Nodes.size(), 1u);
  const auto& tables = config.Nodes[0].TableBehaviours;
  // The two table sections yield two behaviours, keyed by the sQEL_-prefixed structure name even
  // where the section used the bare name MAPPING.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables.at("sQEL_MAPPING").Fault, "Gone");
  EXPECT_EQ(tables.at("sQEL_MAPPING").DelayMs, 5);     // from the server
  EXPECT_EQ(tables.at("sQEL_MAPPING").StatusCode, 2);  // from the node
  EXPECT_EQ(tables.at("sQEL_INFO").HttpStatus, 502);

  // The table section names node b, which is not configured, so loading throws runtime_error.
  test::WriteBytes(dir.File("bad.ini"), "[node:a]\nguid={A}\n[table:b:MAPPING]\nfault=x\n");
  EXPECT_THROW(sim::LoadSimConfig(dir.File("bad.ini")), std::runtime_error);
}

}  // namespace
}  // namespace qel
