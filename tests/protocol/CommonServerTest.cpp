// The client against the stand-in Common Server, over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>

#include "CsSim.h"
#include "codec/PacketCodec.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/QEL8Client.h"
#include "protocol/SoapEnvelope.h"
#include "protocol/VYLCommonWS.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// Only MASTER_1 gets a URL. After SortNodeList the test expects MASTER_1 first, then b-slave and
// a-slave in the order listed here.
sim::TSimConfig ThreeNodes() {
  sim::TSimConfig config;
  const std::pair<const char*, const char*> nodes[] = {{"b-slave", "{B0000000-0000-0000-0000-00000000000B}"},
                                                       {"MASTER_1", "{A0000000-0000-0000-0000-00000000000A}"},
                                                       {"a-slave", "{C0000000-0000-0000-0000-00000000000C}"}};
  for (const auto& [name, guid] : nodes) {
    sim::TSimNode node;
    node.Name = name;
    node.GUID = guid;
    config.Nodes.push_back(node);
  }
  config.Nodes[1].URL = "http://10.0.0.1:8090";
  return config;
}

class CommonServer : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogIn("log_Client", FDir.Path());
    FClient.SetIGUID("{11111111-2222-3333-4444-555555555555}");
    // Ten-second connect, receive and send timeouts leave room for the local server.
    FClient.SetTimeouts(10000, 10000, 10000);
    FSim.Start();
  }
  void TearDown() override {
    // The server is stopped before the log is closed.
    FSim.Stop();
    DoneLog();
  }
  // Log lines written since the last call, without time stamps.
  std::vector<std::string> NewLogLines() {
    const auto all = ReadAllLines(AppLog()->CurrentFileName());
    std::vector<std::string> out;
    for (size_t i = FSeen; i < all.size(); ++i)
      out.push_back(all[i].size() > 25 ? all[i].substr(25) : all[i]);
    FSeen = all.size();
    return out;
  }
  int32_t Load(TNodeList& nodes, std::string* failure = nullptr) {
    std::unique_ptr<TServerAnswer> answer;
    // The answer object is discarded; failure, when given, receives the text of a failed exchange.
    return FClient.LoadList(FSim.URL(), answer, nodes, nullptr, failure);
  }
  // Answer rows nested under P, DATAOUT, DATASET, DATAPACKET and ROWDATA, with no METADATA.
  static std::string NodeListAnswer(const std::string& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><P><DATAOUT><DATASET><DATAPACKET><ROWDATA>" + rows +
           "</ROWDATA></DATAPACKET></DATASET></DATAOUT></P>";
  }

  test::TTempDir FDir;
  TQEL8Client FClient;
  sim::TCsSim FSim{ThreeNodes()};
  size_t FSeen = 0;
};

TEST_F(CommonServer, NodeListInEveryCompressionAndAnswerForm) {
  for (const TCompression mode : {c_Base64, c_Base64_LZ, c_Base64_ZLib}) {
    for (const bool multiRef : {true, false}) {
      FClient.SetCompression(mode);
      // The server answers in a different compression from the one asked for (ZLib for a Base64
      // request, Base64 otherwise), so the client must decode whatever form the answer carries.
      FSim.SetCompression(mode == c_Base64 ? c_Base64_ZLib : c_Base64, multiRef);
      FSim.ClearRequests();
      TNodeList nodes;
      ASSERT_EQ(Load(nodes), 0) << mode;
      SortNodeList(nodes);
      ASSERT_EQ(nodes.size(), 3u);
      EXPECT_EQ(nodes[0].first, "MASTER_1");
      EXPECT_EQ(nodes[1].first, "b-slave");
      EXPECT_EQ(nodes[2].first, "a-slave");
      EXPECT_EQ(nodes[0].second->FSGUID, "{A0000000-0000-0000-0000-00000000000A}");
      EXPECT_EQ(nodes[0].second->FSURL, "http://10.0.0.1:8090");
      EXPECT_EQ(nodes[0].second->FSTypeGUID, "{45F39049-11CF-4448-8498-EEA2375F6BF5}");
      const auto requests = FSim.Requests();
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].SoapAction, "\"urn:CommonServicesIntf-VYLCommonWS#SetClientRequest\"");
      EXPECT_EQ(requests[0].StructureName, "CS_FEATURE_SERVERS_LIST");
      // The request itself is sent in the client's own compression.
      EXPECT_EQ(requests[0].Compression, mode);
      EXPECT_NE(requests[0].Packet.find("<FILTERS>"), std::string::npos);
    }
  }
  EXPECT_EQ(NewLogLines().back(), "[LOG] Finish \"Get QEL8 services list\", code - 0");
}

TEST_F(CommonServer, NodeListRowsDuplicatesAndFallbacks) {
  // Node_A has an empty FS_GUID and falls back to GUID. NODE_A repeats Node_A in another letter
  // case, the row with no FS_NAME has no name, and n2 is already in the caller's list; none of
  // these three adds a node.
  FSim.SetNodeListPacket(NodeListAnswer(
      "<ROW FS_NAME=\"Node_A\" FS_GUID=\"\" GUID=\"{G1}\" TYPE_GUID=\"{T1}\" NAME_1=\"type one\"/>"
      "<ROW FS_NAME=\"NODE_A\" FS_GUID=\"{G2}\"/>"
      "<ROW FS_GUID=\"{NO-NAME}\"/>"
      "<ROW FS_NAME=\"n2\" FS_GUID=\"{G3}\" GUID=\"{IGNORED}\" FS_TYPE_NAME=\"own\" NAME_1=\"fallback\"/>"));
  TNodeList nodes;
  nodes.emplace_back("n2", nullptr);  // already in the caller's list: not added twice
  ASSERT_EQ(Load(nodes), 0);
  // Two nodes: the caller's n2 and Node_A.
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].first, "Node_A");
  EXPECT_EQ(nodes[1].second->FSGUID, "{G1}");
  EXPECT_EQ(nodes[1].second->FSTypeGUID, "{T1}");
  EXPECT_EQ(nodes[1].second->FSTypeName, "type one");
  // StructureName takes the node's name.
  EXPECT_EQ(nodes[1].second->StructureName, "Node_A");
}

// Names are one name in any letter case of any script (full case folding), and only then.
TEST_F(CommonServer, DuplicateNamesInEveryScriptMergeIntoOne) {
  // Each pair is one name under full case folding, as with ß and SS, and only the first spelling
  // is kept.
  const std::vector<std::pair<std::string, std::string>> pairs = {{"узел_а", "УЗЕЛ_А"},
                                                                  {"Straße", "STRASSE"},
                                                                  {"ΣΊΣΥΦΟΣ", "σίσυφος"},
                                                                  {"master_1", "MASTER_1"},
                                                                  {"Ǆemal", "ǆEMAL"}};
  // "узел_б" is the caller's "Узел_Б"; "узел_a" ends in a Latin a, so it is another name.
  const std::vector<std::string> others = {"узел_б", "узел_a", "STRAS"};
  std::string rows;
  for (const auto& [first, second] : pairs)
    rows += "<ROW FS_NAME=\"" + first + "\"/><ROW FS_NAME=\"" + second + "\"/>";
  for (const auto& name : others) rows += "<ROW FS_NAME=\"" + name + "\"/>";
  FSim.SetNodeListPacket(NodeListAnswer(rows));
  TNodeList nodes;
  nodes.emplace_back("Узел_Б", nullptr);  // already in the caller's list
  ASSERT_EQ(Load(nodes), 0);
  std::vector<std::string> names;
  for (const auto& node : nodes) names.push_back(node.first);
  // The caller's node comes first, then the first spelling of each pair in order, then the two
  // names that match nothing.
  const std::vector<std::string> expected = {"Узел_Б",   "узел_а", "Straße", "ΣΊΣΥΦΟΣ",
                                             "master_1", "Ǆemal",  "узел_a", "STRAS"};
  EXPECT_EQ(names, expected);
}

TEST_F(CommonServer, AnswersWithoutNodes) {
  NewLogLines();
  // Another root, an empty answer and an empty ROWDATA all end with code 0, no nodes and only the
  // start and finish lines.
  for (const std::string& packet : {std::string("<P><OTHER/></P>"), std::string(), NodeListAnswer("")}) {
    FSim.SetNodeListPacket(packet);
    TNodeList nodes;
    EXPECT_EQ(Load(nodes), 0) << packet;
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"[LOG] Get QEL8 services list...",
                                                       "[LOG] Finish \"Get QEL8 services list\", code - 0"}));
  }
}

TEST_F(CommonServer, UnreadableAnswersAreLoggedAsErrors) {
  SetSingleLineLog(true);
  NewLogLines();
  FSim.SetNodeListPacket(std::string("this is not XML"));
  TNodeList nodes;
  EXPECT_EQ(Load(nodes), 1);
  auto lines = NewLogLines();
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 checks only that the line begins with this text.
  EXPECT_EQ(lines[1].rfind("[ERR]  > Module:  QEL8 Client Class > Action: \"Get QEL8 services list\" > "
                           "Class: EXml\"E R R O R\" "
                           "> Message: XML parse \"E R R O R\"",
                           0),
            0u)
      << lines[1];
  EXPECT_EQ(lines[2], "[LOG] Finish \"Get QEL8 services list\", code - 1");

  // The answer packet goes back to the server's default and the server sends garbage, which the
  // client reports as a zlib failure.
  FSim.SetNodeListPacket(std::nullopt);
  sim::TSimBehaviour garbage;
  garbage.Garbage = true;
  FSim.SetBehaviour(garbage);
  EXPECT_EQ(Load(nodes), 1);
  lines = NewLogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("> Class: EZlib\"E R R O R\" > Message: zlib: damaged stream"), std::string::npos)
      << lines[1];
  SetSingleLineLog(false);
}

TEST_F(CommonServer, FailedExchangesLogOnlyStartAndFinish) {
  sim::TSimBehaviour http;
  http.HttpStatus = 503;
  sim::TSimBehaviour fault;
  fault.Fault = "Common Server is shutting down";
  // An HTTP 503 and a SOAP fault both end with code 1, and only the start and finish lines are
  // logged. The failure text is the HTTP message or the fault text.
  for (const auto& b : {http, fault}) {
    FSim.SetBehaviour(b);
    NewLogLines();
    TNodeList nodes;
    std::string failure;
    EXPECT_EQ(Load(nodes, &failure), 1);
    EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"[LOG] Get QEL8 services list...",
                                                       "[LOG] Finish \"Get QEL8 services list\", code - 1"}));
    EXPECT_EQ(failure, b.HttpStatus != 0 ? "HTTP error 503 from " + FSim.URL() : b.Fault);
  }
  FSim.Stop();
  TNodeList nodes;
  std::unique_ptr<TServerAnswer> answer;
  // With the server stopped, nothing answers at this address and the answer stays null.
  EXPECT_EQ(FClient.LoadList("http://127.0.0.1:1/soap/VYLCommonWS", answer, nodes), 1);
  EXPECT_EQ(answer, nullptr);
}

TEST_F(CommonServer, TransportFailuresCarryTheirKind) {
  // Connect and send get 2000 ms and receive gets the given time. A request that succeeds returns
  // tfOther with "no failure", so it can never match an expected kind.
  auto failureOf = [&](const std::string& url, int32_t receiveMs, const std::atomic<bool>* cancel = nullptr) {
    TServiceOptions options;
    options.Cancel = cancel;
    const auto service = GetVYLCommonWS(url, 2000, receiveMs, 2000, options);
    try {
      service->SetClientRequest(*FClient.CreateClientRequest("sQEL_START", caRead, "{X}"));
    } catch (const ETransportError& e) {
      return std::make_pair(e.Failure, std::string(e.what()));
    }
    return std::make_pair(TTransportFailure::tfOther, std::string("no failure"));
  };
  sim::TSimBehaviour slow;
  // A 1500 ms delay against a 300 ms receive time-out.
  slow.DelayMs = 1500;
  FSim.SetBehaviour(slow);
  EXPECT_EQ(failureOf(FSim.URL(), 300), std::make_pair(TTransportFailure::tfReceiveTimeout,
                                                       std::string("Receive time-out after 300 ms")));
  // Cancel is already set before the call, so the request is cancelled at once.
  std::atomic<bool> cancel{true};
  EXPECT_EQ(failureOf(FSim.URL(), 5000, &cancel).first, TTransportFailure::tfCancelled);
  EXPECT_EQ(failureOf("http://127.0.0.1:1/soap/VYLCommonWS", 5000).first, TTransportFailure::tfConnect);
  sim::TSimBehaviour http;
  http.HttpStatus = 404;
  FSim.SetBehaviour(http);
  EXPECT_EQ(failureOf(FSim.URL(), 5000).first, TTransportFailure::tfHttpStatus);
}

TEST(CommonServerHttps, TrustedOnlyThroughTheCAFile) {
  test::TTempDir dir;
  const std::string cert = dir.File("cert.pem");
  const std::string key = dir.File("key.pem");
  const std::string cmd =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
      "subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  sim::TCsSim server(ThreeNodes());
  server.Start(0, cert, key);
  ASSERT_EQ(server.URL().rfind("https://127.0.0.1:", 0), 0u);

  TQEL8Client client;
  client.SetTimeouts(10000, 10000, 10000);
  try {
    // With no CA file, the server's certificate is not accepted and the call fails with tfTls.
    client.Service(server.URL())
        ->SetClientRequest(*client.CreateClientRequest("CS_FEATURE_SERVERS_LIST", caRead, ""));
    FAIL() << "an unknown certificate was accepted";
  } catch (const ETransportError& e) {
    EXPECT_EQ(e.Failure, TTransportFailure::tfTls) << e.what();
  }
  // Once the generated certificate is given as the CA file, the same server is accepted.
  client.SetCAFile(cert);
  TNodeList nodes;
  std::unique_ptr<TServerAnswer> answer;
  EXPECT_EQ(client.LoadList(server.URL(), answer, nodes), 0);
  EXPECT_EQ(nodes.size(), 3u);
  server.Stop();
}

// A UI-thread call must never wait behind a worker's exchange: while the server still holds a node-list
// request, the same client answers its accessors and builds new requests.
TEST(ClientLock, AccessorsAndNewRequestsDoNotWaitForAnExchange) {
  test::TTempDir dir;
  InitLogIn("log_Client", dir.Path());
  std::promise<void> arrived;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> heldUntilReleased{false};
  sim::TSimConfig config = ThreeNodes();
  // The hook holds only the node-list request. It reports the arrival and then waits up to 30
  // seconds for release.
  config.OnRequest = [&](const sim::TSimRequest& request) {
    if (request.StructureName != NodeListStructure) return;
    arrived.set_value();
    // The bound only turns a regression into a failure instead of a hang; what is checked is the order.
    heldUntilReleased = released.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  };
  sim::TCsSim server(config);
  server.Start();
  TQEL8Client client;
  client.SetIGUID("{11111111-2222-3333-4444-555555555555}");
  client.SetTimeouts(60000, 60000, 60000);

  TNodeList nodes;
  std::unique_ptr<TServerAnswer> answer;
  // The exchange runs on another thread while this thread calls the accessors.
  auto loading = std::async(std::launch::async, [&] { return client.LoadList(server.URL(), answer, nodes); });
  // Waits until the server holds the request, so the calls below happen during the exchange.
  arrived.get_future().wait();
  EXPECT_EQ(client.IGUID(), "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(client.ReceiveTimeout(), 60000);
  client.SetCompression(c_Base64_ZLib);
  const auto request = client.CreateClientRequest("sQEL_INFO", caRead, "{N}");
  EXPECT_EQ(request->Compression, c_Base64_ZLib);
  // Released only after the accessors returned. If they had waited for the exchange, the hook
  // would time out and heldUntilReleased would stay false.
  release.set_value();

  EXPECT_EQ(loading.get(), 0);
  EXPECT_TRUE(heldUntilReleased) << "the accessors waited for the exchange to end";
  EXPECT_EQ(nodes.size(), 3u);
  // The exchange keeps the settings it started with; a change made meanwhile is for later requests.
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // The request went out as c_Base64, the setting in force when the exchange started.
  EXPECT_EQ(seen[0].Compression, c_Base64);
  server.Stop();
  DoneLog();
}

}  // namespace
}  // namespace qel
