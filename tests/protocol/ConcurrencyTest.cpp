// The Common Server client shared by threads: a worker and the UI thread may both call it, and the UI thread
// cancels a worker's exchange. Built for the thread sanitizer as well as for the normal suite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CsSim.h"
#include "logging/Log.h"
#include "protocol/HttpTransport.h"
#include "protocol/QEL8Client.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

constexpr int kNodes = 3;

std::string NodeGuid(int i) {
  return "{A000000" + std::to_string(i) + "-0000-0000-0000-000000000000}";
}

// Each node answers its INFO read with a text of its own, so an answer handed to the wrong caller shows.
std::string InfoOf(int i) {
  return "<P><DATAOUT>INFO of node " + std::to_string(i) + "</DATAOUT></P>";
}

sim::TSimConfig Nodes() {
  sim::TSimConfig config;
  for (int i = 0; i < kNodes; ++i) {
    sim::TSimNode node;
    node.Name = "NODE_" + std::to_string(i);
    node.GUID = NodeGuid(i);
    node.Tables["sQEL_INFO"] = InfoOf(i);
    config.Nodes.push_back(node);
  }
  return config;
}

class ClientConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogIn("log_Concurrency", FDir.Path());
    FClient.SetIGUID("{11111111-2222-3333-4444-555555555555}");
    FClient.SetTimeouts(10000, 10000, 10000);
    FSim.Start();
  }
  void TearDown() override {
    FSim.Stop();
    DoneLog();
  }

  test::TTempDir FDir;
  TQEL8Client FClient;
  sim::TCsSim FSim{Nodes()};
};

TEST_F(ClientConcurrency, NodeListsAndTableReadsFromTwoThreadsEachGetTheirOwnAnswers) {
  constexpr int kRounds = 12;
  std::atomic<bool> go{false};
  std::vector<std::string> listFailures;
  std::thread lister([&] {
    while (!go.load()) std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
      TNodeList nodes;
      std::unique_ptr<TServerAnswer> answer;
      std::string failure;
      if (FClient.LoadList(FSim.URL(), answer, nodes, nullptr, &failure) != 0 ||
          static_cast<int>(nodes.size()) != kNodes || answer == nullptr)
        listFailures.push_back("round " + std::to_string(round) + ": " + std::to_string(nodes.size()) +
                               " nodes, " + failure);
    }
  });
  go.store(true);
  std::vector<std::string> readFailures;
  for (int round = 0; round < kRounds; ++round) {
    const int node = round % kNodes;
    try {
      const std::string packet = FClient.SendRequest(FSim.URL(), "sQEL_INFO", caRead, NodeGuid(node));
      if (packet != InfoOf(node)) readFailures.push_back("node " + std::to_string(node) + ": " + packet);
    } catch (const std::exception& e) {
      readFailures.push_back("node " + std::to_string(node) + ": " + e.what());
    }
  }
  lister.join();
  EXPECT_TRUE(listFailures.empty()) << listFailures.front();
  EXPECT_TRUE(readFailures.empty()) << readFailures.front();

  int lists = 0;
  int reads = 0;
  for (const auto& r : FSim.Requests()) {
    lists += r.StructureName == NodeListStructure ? 1 : 0;
    reads += r.StructureName == "sQEL_INFO" ? 1 : 0;
  }
  EXPECT_EQ(lists, kRounds);
  EXPECT_EQ(reads, kRounds);
}

// The cancel flag is set by another thread only once the server holds the request, so it reaches a call
// that is waiting for its answer, not one that has not been sent yet.
TEST_F(ClientConcurrency, CancelFromAnotherThreadAbandonsTheWaitingCall) {
  sim::TSimBehaviour slow;
  slow.DelayMs = 2000;
  FSim.SetBehaviour(slow);
  auto cancelOnceSeen = [&](std::atomic<bool>& cancel, std::size_t requests) {
    return std::thread([&cancel, requests, this] {
      while (FSim.Requests().size() < requests) std::this_thread::sleep_for(5ms);
      cancel.store(true);
    });
  };

  std::atomic<bool> cancelRead{false};
  std::thread canceller = cancelOnceSeen(cancelRead, 1);
  try {
    FClient.SendRequest(FSim.URL(), "sQEL_INFO", caRead, NodeGuid(0), &cancelRead);
    ADD_FAILURE() << "the read was answered although it was cancelled";
  } catch (const ETransportError& e) {
    EXPECT_EQ(e.Failure, TTransportFailure::tfCancelled) << e.what();
  }
  canceller.join();

  std::atomic<bool> cancelList{false};
  canceller = cancelOnceSeen(cancelList, 2);
  TNodeList nodes;
  std::unique_ptr<TServerAnswer> answer;
  std::string failure;
  EXPECT_EQ(FClient.LoadList(FSim.URL(), answer, nodes, &cancelList, &failure), 1);
  canceller.join();
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(failure, "Request to " + FSim.URL() + " cancelled");
}

}  // namespace
}  // namespace qel
