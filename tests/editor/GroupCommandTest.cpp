#include "editor/GroupCommand.h"

#include <gtest/gtest.h>

#include <thread>

#include "EditorFixture.h"
#include "codec/XmlText.h"
#include "protocol/HttpTransport.h"
#include "protocol/SoapEnvelope.h"

namespace qel {
namespace {

using test::TEditorTest;
using K = TGroupOutcomeKind;

TNodeList DemoTargets() {
  TNodeList targets;
  for (const auto& [name, guid] :
       std::vector<std::pair<std::string, std::string>>{{"MASTER_Moscow", test::MasterGUID},
                                                        {"SLAVE_Kazan", test::KazanGUID},
                                                        {"SLAVE_Samara", test::SamaraGUID}}) {
    auto record = std::make_shared<TQEL_ServiceData>();
    record->FSName = name;
    record->FSGUID = guid;
    targets.emplace_back(name, record);
  }
  return targets;
}

std::vector<std::string> Texts(TQEL_STRUTURES command, const std::vector<TGroupOutcome>& outcomes) {
  std::vector<std::string> out;
  for (const auto& o : outcomes) out.push_back(GroupOutcomeText(command, o));
  return out;
}

TEST_F(TEditorTest, GroupOutcomesNameEveryNodeAndEveryFailure) {
  auto& sim = StartDemo();
  sim.SetNodeBehaviour(test::KazanGUID, test::Behaviour([](auto& b) { b.Fault = "Node is locked"; }));
  sim.SetNodeBehaviour(test::SamaraGUID, test::Behaviour([](auto& b) {
                         b.StatusCode = 7;
                         b.StatusMessage = "Already running";
                       }));
  std::vector<std::pair<size_t, K>> changes;
  const auto outcomes =
      RunGroupCommand(FClient, sim.URL(), sQEL_START, DemoTargets(), nullptr, &FCancel,
                      [&](size_t i, const TGroupOutcome& o) { changes.emplace_back(i, o.Kind); });
  EXPECT_EQ(
      Texts(sQEL_START, outcomes),
      (std::vector<std::string>{"MASTER_Moscow: started", "SLAVE_Kazan: failed — SOAP fault: Node is locked",
                                "SLAVE_Samara: answered code 7 — Already running"}));
  EXPECT_EQ(GroupSummary(sQEL_START, outcomes), "1 started, 1 answered with a non-zero code, 1 failed");
  EXPECT_EQ(changes, (std::vector<std::pair<size_t, K>>{{0, K::gkSending},
                                                        {0, K::gkAnswered},
                                                        {1, K::gkSending},
                                                        {1, K::gkFailed},
                                                        {2, K::gkSending},
                                                        {2, K::gkAnswered}}));
  // The Part's error record, unchanged, then the line that names the node.
  const auto lines = NewLines();
  const auto record = std::find(lines.begin(), lines.end(), "> Module: GroupForm");
  ASSERT_GE(std::distance(record, lines.end()), 5);
  EXPECT_EQ(*(record + 1), "> Action: \"Get CS Answer\"");
  EXPECT_EQ(*(record + 3), "> Message: Node is locked");
  EXPECT_EQ(*(record + 4), "[ERR] Start of SLAVE_Kazan failed: SOAP fault: Node is locked");
  EXPECT_EQ(CountLines("cancelled"), 0);
}

TEST_F(TEditorTest, StopAfterTheCurrentNodeAwaitsItsAnswerAndNamesTheRest) {
  auto& sim = StartDemo();
  sim.SetNodeBehaviour(test::MasterGUID, test::Behaviour([](auto& b) { b.DelayMs = 300; }));
  std::atomic<bool> stop{false};
  const auto outcomes = RunGroupCommand(FClient, sim.URL(), sQEL_STOP, DemoTargets(), &stop, &FCancel,
                                        [&](size_t, const TGroupOutcome& o) {
                                          if (o.Kind == K::gkSending) stop = true;
                                        });
  EXPECT_EQ(Texts(sQEL_STOP, outcomes),
            (std::vector<std::string>{"MASTER_Moscow: stopped", "SLAVE_Kazan: not sent (cancelled)",
                                      "SLAVE_Samara: not sent (cancelled)"}));
  EXPECT_EQ(GroupSummary(sQEL_STOP, outcomes), "1 stopped, 2 not sent");
  EXPECT_EQ(sim.Requests().size(), 1u);
  EXPECT_EQ(NewLines().back(), "[WRN] Stop cancelled: not sent to SLAVE_Kazan, SLAVE_Samara");
}

TEST_F(TEditorTest, AbandonedAnswerIsNoFailureOfTheNode) {
  auto& sim = StartDemo();
  sim.SetNodeBehaviour(test::KazanGUID, test::Behaviour([](auto& b) { b.DelayMs = 1000; }));
  std::thread canceller;
  const auto outcomes = RunGroupCommand(FClient, sim.URL(), sQEL_START, DemoTargets(), nullptr, &FCancel,
                                        [&](size_t i, const TGroupOutcome& o) {
                                          if (i != 1 || o.Kind != K::gkSending) return;
                                          // Give up once Kazan's request is at the server.
                                          canceller = std::thread([&] {
                                            while (sim.Requests().size() < 2)
                                              std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                            FCancel = true;
                                          });
                                        });
  canceller.join();
  EXPECT_EQ(outcomes[0].Kind, K::gkAnswered);
  EXPECT_EQ(outcomes[1].Kind, K::gkAbandoned);
  EXPECT_EQ(outcomes[2].Kind, K::gkNotSent);
  EXPECT_EQ(GroupSummary(sQEL_START, outcomes), "1 started, 1 without answer (cancelled), 1 not sent");
  EXPECT_EQ(CountLines("[ERR]"), 0);
  EXPECT_EQ(NewLines().back(),
            "[WRN] Start cancelled: no answer awaited from SLAVE_Kazan; not sent to SLAVE_Samara");
}

TEST_F(TEditorTest, FailureReasonsAreShortAndSayWhy) {
  // The real wording of a Common Server that is down.
  const auto down = RunGroupCommand(FClient, "http://127.0.0.1:1/soap/VYLCommonWS", sQEL_STOP,
                                    TNodeList{DemoTargets()[0]}, nullptr, &FCancel);
  EXPECT_EQ(GroupOutcomeText(sQEL_STOP, down.at(0)), "MASTER_Moscow: failed — connection refused");
  EXPECT_EQ(NewLines().back(), "[ERR] Stop of MASTER_Moscow failed: connection refused");

  const auto reason = [](auto error) { return FailureReason(std::make_exception_ptr(error)); };
  using F = TTransportFailure;
  EXPECT_EQ(
      reason(ETransportError(F::tfConnect, "Connection to http://h:1/x failed: Could not resolve host: h")),
      "host not found");
  EXPECT_EQ(
      reason(ETransportError(F::tfConnect, "Connection to http://h:1/x failed: Network is unreachable")),
      "no connection: Network is unreachable");
  EXPECT_EQ(reason(ETransportError(F::tfReceiveTimeout, "Receive time-out after 5000 ms")),
            "receive time-out after 5000 ms");
  EXPECT_EQ(reason(ETransportError(F::tfHttpStatus, "HTTP error 502 from http://h:1/x", 502)),
            "HTTP status 502");
  EXPECT_EQ(reason(ESoapFault("Server", "Node is locked")), "SOAP fault: Node is locked");
  EXPECT_EQ(reason(EXmlError("unexpected end")), "undecodable answer: unexpected end");
  EXPECT_EQ(reason(42), "internal application error");
}

}  // namespace
}  // namespace qel
