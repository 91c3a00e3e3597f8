// qel8ctl fleet check against generated fleets with planted faults: a clean fleet passes, each fault is
// pinned on the node it was planted on, a fleet that cannot be listed is a usage-class error, and Ctrl-C
// stops the check with what was checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CsSim.h"
#include "FleetNodes.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using nlohmann::json;
using sim::TFleetPlantKind;
using test::RunCtl;
using test::TCtlRun;

class Qel8ctlFleet : public ::testing::Test {
 protected:
  TCtlRun Fleet(std::vector<std::string> words) {
    words.insert(words.begin(), {"fleet", "check"});
    words.push_back("--ini=" + FDir.File("ctl.ini"));
    return RunCtl(words);
  }

  test::TTempDir FDir;
};

// Every node at error level and every node an error finding names.
std::set<std::string> Blamed(const json& doc) {
  std::set<std::string> names;
  for (const json& node : doc.at("nodes"))
    if (node.at("level") == "error") names.insert(node.at("name").get<std::string>());
  for (const json& finding : doc.at("findings"))
    if (finding.at("level") == "error")
      for (const json& name : finding.at("nodes")) names.insert(name.get<std::string>());
  return names;
}

TEST_F(Qel8ctlFleet, ACleanFleetPassesAndTheRegisteredServerIsTheDefault) {
  sim::TCsSim server(sim::FleetConfig({.Nodes = 6, .Masters = 2, .Plants = {}}));
  server.Start();
  // No URL on the command line: the Common Servers of the INI file.
  test::WriteBytes(FDir.File("ctl.ini"), "[CS]\nurl1=" + server.URL() + "\n");
  const auto run = Fleet({"--parallel", "3"});
  EXPECT_EQ(run.exitCode, ctl::ExitOK) << run.out << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')).find("NAME"), 0u) << run.out;
  for (const char* name : {"MASTER_0001", "MASTER_0002", "SLAVE_0001", "SLAVE_0004"})
    EXPECT_NE(run.out.find(std::string("\n") + name + " "), std::string::npos) << name;
  EXPECT_NE(run.out.find("\nMASTER_0001  MASTER  8.2.14    good\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n6 nodes checked: 6 good, 0 warnings, 0 errors; 0 findings across nodes\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("SERVER"), std::string::npos);  // one server: no server column

  const json doc = json::parse(Fleet({server.URL(), "--json"}).out);
  EXPECT_TRUE(doc.at("clean"));
  EXPECT_EQ(doc.at("servers"), json::array({server.URL()}));
  EXPECT_EQ(doc.at("checked"), 6);
  EXPECT_TRUE(doc.at("findings").empty());
  EXPECT_TRUE(Blamed(doc).empty());
}

// A node name from the server may hold terminal escapes, tabs and line breaks: nodes and fleet check print it
// escaped on its own line, the JSON keeps it exact.
TEST_F(Qel8ctlFleet, NodeNamesCannotForgeRowsOrDriveTheTerminal) {
  const std::string hostile = "evil\x1b]0;owned\x07\nFORGED\tROW";
  sim::TSimConfig config = sim::FleetConfig({.Nodes = 3, .Masters = 1, .Plants = {}});
  config.Nodes[1].Name = hostile;
  sim::TCsSim server(config);
  server.Start();
  test::WriteBytes(FDir.File("ctl.ini"), "");
  const auto clean = [](const std::string& out) {
    EXPECT_EQ(out.find_first_of("\x1b\x07\r"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nFORGED"), std::string::npos) << out;
  };

  const auto nodes = RunCtl({"nodes", server.URL(), "--ini=" + FDir.File("ctl.ini")});
  ASSERT_EQ(nodes.exitCode, ctl::ExitOK) << nodes.err;
  clean(nodes.out);
  EXPECT_EQ(std::count(nodes.out.begin(), nodes.out.end(), '\n'), 3) << nodes.out;
  EXPECT_NE(nodes.out.find("\"evil\\033]0;owned\\a\\nFORGED\\tROW\"\t"), std::string::npos) << nodes.out;

  const auto text = Fleet({server.URL()});
  clean(text.out);
  EXPECT_NE(text.out.find("\"evil\\033]0;owned\\a\\nFORGED\\tROW\""), std::string::npos) << text.out;

  const json doc = json::parse(Fleet({server.URL(), "--json"}).out);
  std::set<std::string> names;
  for (const json& node : doc.at("nodes")) names.insert(node.at("name").get<std::string>());
  EXPECT_EQ(names.count(hostile), 1u);
}

// A Common Server URL may carry credentials: the report names the server without them, in the JSON
// (servers, each node's server), the text and the messages about a server that could not be listed.
TEST_F(Qel8ctlFleet, CredentialsInAServerUrlAreMaskedInEveryOutput) {
  sim::TCsSim server(sim::FleetConfig({.Nodes = 2, .Masters = 1, .Plants = {}}));
  server.Start();
  test::WriteBytes(FDir.File("ctl.ini"), "");
  const std::string secret = "s3cret";
  const auto withUser = [&](const std::string& url) {
    return url.substr(0, 7) + "admin:" + secret + "@" + url.substr(7);
  };
  const std::string url = withUser(server.URL());
  const std::string masked = server.URL().substr(0, 7) + "admin:***@" + server.URL().substr(7);
  const std::string unlisted = withUser("http://127.0.0.1:1/soap/VYLCommonWS");

  const auto asJson = Fleet({url, unlisted, "--json"});
  EXPECT_EQ(asJson.out.find(secret), std::string::npos) << asJson.out;
  const auto doc = json::parse(asJson.out);
  EXPECT_EQ(doc.at("servers").at(0), masked);
  EXPECT_EQ(doc.at("nodes").at(0).at("server"), masked);
  EXPECT_EQ(doc.at("notListed").at(0).at("url"), "http://admin:***@127.0.0.1:1/soap/VYLCommonWS");

  const auto text = Fleet({url, unlisted});
  EXPECT_EQ(text.out.find(secret), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  http://admin:***@127.0.0.1:1/soap/VYLCommonWS: "), std::string::npos)
      << text.out;
  const auto none = Fleet({unlisted});
  EXPECT_EQ(none.exitCode, ctl::ExitFailed);
  EXPECT_EQ(none.err.find(secret), std::string::npos) << none.err;
}

TEST_F(Qel8ctlFleet, EachPlantedFaultIsPinnedOnItsNode) {
  for (const TFleetPlantKind kind : sim::FleetPlantKinds()) {
    SCOPED_TRACE(sim::FleetPlantKindName(kind));
    const sim::TFleetSpec spec{.Nodes = 9, .Masters = 0, .Plants = {{kind, ""}}};
    const sim::TResolvedPlant plant = sim::ResolveFleetPlants(spec).front();
    sim::TCsSim server(sim::FleetConfig(spec));
    server.Start();

    const auto run = Fleet({server.URL(), "--json"});
    EXPECT_EQ(run.exitCode, ctl::ExitFailed) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_FALSE(doc.at("clean"));
    EXPECT_EQ(doc.at("checked"), 9);
    // Two nodes share a GUID: the finding is about both, the one planted and the one whose GUID it took.
    std::set<std::string> expected = {plant.Node};
    if (kind == TFleetPlantKind::DuplicateGUID) expected.insert(plant.GUIDOf);
    EXPECT_EQ(Blamed(doc), expected) << run.out;

    const std::string kindName = kind == TFleetPlantKind::StaleMVersion   ? "mapping-version"
                                 : kind == TFleetPlantKind::MissingMaster ? "master"
                                 : kind == TFleetPlantKind::MappingRow    ? "mapping-table"
                                 : kind == TFleetPlantKind::Unreachable   ? "unreachable"
                                                                          : "duplicate-guid";
    bool found = false;
    for (const json& finding : doc.at("findings")) {
      const auto nodes = finding.at("nodes").get<std::vector<std::string>>();
      found = found || (finding.at("kind") == kindName &&
                        std::find(nodes.begin(), nodes.end(), plant.Node) != nodes.end());
      if (finding.at("kind") == "mapping-table") {
        EXPECT_EQ(finding.at("table"), "MAPPING");
      }
    }
    EXPECT_TRUE(found) << run.out;

    if (kind == TFleetPlantKind::Unreachable) {
      // In the text the node's row says why, indented under it, and the summary counts it.
      const auto text = Fleet({server.URL()});
      EXPECT_EQ(text.exitCode, ctl::ExitFailed);
      EXPECT_NE(text.out.find("\n" + plant.Node + "   -       -         error\n    did not answer: "),
                std::string::npos)
          << text.out;
      EXPECT_NE(text.out.find("\nFindings across nodes:\n  error  unreachable  " + plant.Node),
                std::string::npos)
          << text.out;
      EXPECT_NE(text.out.find("\n9 nodes checked: 8 good, 0 warnings, 1 error; 1 finding across nodes\n"),
                std::string::npos)
          << text.out;
    }
  }
}

TEST_F(Qel8ctlFleet, AServerThatCannotBeListed) {
  sim::TCsSim dead(sim::FleetConfig({.Nodes = 1, .Masters = 0, .Plants = {}}));
  dead.Start();
  const std::string deadURL = dead.URL();
  dead.Stop();

  // No fleet at all: nothing to report, and the failed exchange fails the check.
  const auto none = Fleet({deadURL});
  EXPECT_EQ(none.exitCode, ctl::ExitFailed);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("qel8ctl fleet check: no node list from " + deadURL + ": "), std::string::npos)
      << none.err;
  EXPECT_NE(none.err.find("no fleet could be listed"), std::string::npos) << none.err;

  // One of two: the other is checked, and the one missing makes the check fail.
  sim::TCsSim live(sim::FleetConfig({.Nodes = 2, .Masters = 0, .Plants = {}}));
  live.Start();
  const auto some = Fleet({live.URL(), deadURL, "--json"});
  EXPECT_EQ(some.exitCode, ctl::ExitFailed);
  const json doc = json::parse(some.out);
  ASSERT_EQ(doc.at("notListed").size(), 1u);
  EXPECT_EQ(doc.at("notListed")[0].at("url"), deadURL);
  EXPECT_FALSE(doc.at("notListed")[0].at("reason").get<std::string>().empty());
  EXPECT_EQ(doc.at("checked"), 2);
  EXPECT_TRUE(Blamed(doc).empty());

  // No URL and none registered: the command line lacks one.
  const auto nothing = Fleet({});
  EXPECT_EQ(nothing.exitCode, ctl::ExitUsage);
  EXPECT_NE(nothing.err.find("expected a Common Server URL (none is registered in [CS] of "),
            std::string::npos)
      << nothing.err;
}

TEST_F(Qel8ctlFleet, CtrlCStopsTheCheckAndReportsWhatWasChecked) {
  sim::TSimConfig config = sim::FleetConfig({.Nodes = 12, .Masters = 0, .Plants = {}});
  config.Behaviour.DelayMs = 100;  // each table answer: the check takes far longer than the test waits
  sim::TCsSim server(config);
  server.Start();
  // Should the check end before the signal arrives, the signal must not end the test run.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old);

  auto run = std::async(std::launch::async, [&] {
    return Fleet({server.URL(), "--parallel", "1", "--json"});
  });
  // The handler is in place before the node list is asked for; wait for the first table read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server.Requests().size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(::getpid(), SIGINT);
  const TCtlRun result = run.get();
  sigaction(SIGINT, &old, nullptr);

  EXPECT_EQ(result.exitCode, ctl::ExitInterrupted) << result.err;
  const json doc = json::parse(result.out);
  EXPECT_TRUE(doc.at("cancelled"));
  EXPECT_FALSE(doc.at("clean"));
  EXPECT_EQ(doc.at("total"), 12);
  EXPECT_LT(doc.at("checked").get<int>(), 12);
  EXPECT_NE(result.err.find("qel8ctl fleet check: interrupted: "), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qel
