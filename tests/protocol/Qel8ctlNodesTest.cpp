/*
 * Runs the qel8ctl command line against a simulated Common Server and checks what it prints, its
 * exit codes and the requests it sends. The simulated nodes can refuse with their own status,
 * fault the whole exchange or stop listening. A second test drives the simulator directly with
 * SOAP envelopes to show that it serves stored tables, reports unknown ones and keeps what a write
 * sends.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "CommandRegistry.h"
#include "CsSim.h"
#include "codec/PacketCodec.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "protocol/SoapEnvelope.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using test::RunCtl;

TEST(Qel8ctlNodes, ListsStartsAndStopsThroughACommonServer) {
  test::TTempDir dir;
  InitLogIn("log_qel8ctl", dir.Path());
  sim::TSimConfig config;
  // The nodes are given so that the master name comes last and the other two are out of order. The
  // listing shows that sorting moves the master first and leaves the rest as given.
  for (const auto& [name, guid] : std::vector<std::pair<std::string, std::string>>{
           {"slave-2", "{B}"}, {"Slave-1", "{C}"}, {"The_Master", "{A}"}}) {
    sim::TSimNode node;
    node.Name = name;
    node.GUID = guid;
    config.Nodes.push_back(node);
  }
  sim::TSimBehaviour refuses;
  refuses.StatusCode = 3;
  refuses.StatusMessage = "Not configured";
  // Only node {C} answers with status 3, so start fails while stop on {B} succeeds.
  config.Nodes[1].Behaviour = refuses;
  sim::TCsSim server(config);
  server.Start();
  const std::string ini = "--ini=" + dir.File("ctl.ini");

  const auto nodes = RunCtl({"nodes", server.URL(), ini});
  EXPECT_EQ(nodes.exitCode, ctl::ExitOK) << nodes.err;
  // Each line is the node name, its GUID and a description, separated by tabs, with a trailing
  // tab.
  EXPECT_EQ(nodes.out,
            "The_Master\t{A}\tQEL8 replication node\t\nslave-2\t{B}\tQEL8 replication node\t\n"
            "Slave-1\t{C}\tQEL8 replication node\t\n");

  const auto stop = RunCtl({"stop", server.URL(), "{B}", ini});
  EXPECT_EQ(stop.exitCode, ctl::ExitOK);
  // A command prints the node's status code and message, separated by a tab.
  EXPECT_EQ(stop.out, "0\tReplication stopped\n");
  const auto start = RunCtl({"start", server.URL(), "{C}", ini});
  // A nonzero status from the node makes the command itself fail.
  EXPECT_EQ(start.exitCode, ctl::ExitFailed);
  EXPECT_EQ(start.out, "3\tNot configured\n");
  // Each of the three commands sent exactly one request, and the last is the start for {C}.
  ASSERT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.Requests()[2].StructureName, "sQEL_START");
  EXPECT_EQ(server.Requests()[2].FSGUID, "{C}");

  // A node list that cannot be fetched is a failed exchange: 1, as for a fleet check that lists none.
  sim::TSimBehaviour fault;
  fault.Fault = "Node list locked";
  server.SetBehaviour(fault);
  const auto faulted = RunCtl({"nodes", server.URL(), ini});
  EXPECT_EQ(faulted.exitCode, ctl::ExitFailed);
  EXPECT_NE(faulted.err.find("not loaded: "), std::string::npos) << faulted.err;
  EXPECT_NE(faulted.err.find("Node list locked"), std::string::npos) << faulted.err;
  server.Stop();
  // With the server stopped, the connection failure becomes a failed exit with the URL in the
  // message.
  const auto dead = RunCtl({"nodes", server.URL(), ini});
  EXPECT_EQ(dead.exitCode, ctl::ExitFailed);
  EXPECT_NE(dead.err.find("not loaded: Connection to " + server.URL() + " failed"), std::string::npos)
      << dead.err;
  // Without a server URL, the command is a usage error.
  EXPECT_EQ(RunCtl({"nodes", ini}).exitCode, ctl::ExitUsage);
  DoneLog();
}

TEST(CsSim, ServesStoredTablesAndWritesBack) {
  sim::TSimConfig config;
  sim::TSimNode node;
  node.Name = "n";
  node.GUID = "{N}";
  node.Tables["sQEL_INFO"] = "<P><DATAOUT><DATASET name=\"INFO\"/></DATAOUT></P>";
  config.Nodes.push_back(node);
  sim::TCsSim server(config);
  TQEL8Client client;
  auto decodeAnswer = [&](const TClientRequest& request) {
    // Handle takes a path and a request body and returns an HTTP status and body. The answer
    // packet is decoded with the compression named in the answer.
    const auto reply = server.Handle("x", WriteSetClientRequestEnvelope(request));
    EXPECT_EQ(reply.Status, 200);
    const auto answer = ReadSetClientRequestResponse(reply.Body);
    return DecodePacket(answer->XMLDataPacket, answer->Compression);
  };
  EXPECT_EQ(decodeAnswer(*client.CreateClientRequest("sQEL_INFO", caRead, "{N}")), node.Tables["sQEL_INFO"]);
  // A table the node does not hold is answered with code 1.
  EXPECT_NE(decodeAnswer(*client.CreateClientRequest("sQEL_GROUPS", caRead, "{N}")).find("code=\"1\""),
            std::string::npos);

  auto write = client.CreateClientRequest("sQEL_GROUPS", caUpdateOrInsert, "{N}");
  write->XMLDataPacket = EncodePacket(
      "<PACKET><CL_INFO/><DATAIN><DATASET name=\"GROUPS\" "
      "structure=\"GROUPS\"><DATAPACKET/></DATASET></DATAIN></PACKET>",
      client.Compression());
  EXPECT_NE(decodeAnswer(*write).find("code=\"0\""), std::string::npos);
  // After the write, the read returns the DATAIN dataset as DATAOUT, rewritten with an XML
  // declaration, CR LF and tab indents.
  EXPECT_EQ(decodeAnswer(*client.CreateClientRequest("sQEL_GROUPS", caRead, "{N}")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PACKET>\r\n\t<DATAOUT>\r\n"
            "\t\t<DATASET name=\"GROUPS\" structure=\"GROUPS\">\r\n\t\t\t<DATAPACKET/>\r\n\t\t</DATASET>\r\n"
            "\t</DATAOUT>\r\n</PACKET>");
  // A body that is not a SOAP envelope gets HTTP status 500.
  EXPECT_EQ(server.Handle("x", "garbage").Status, 500);
}

}  // namespace
}  // namespace qel
