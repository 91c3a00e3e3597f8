/*
 * Tests the node start and stop commands against the fixture's simulated server. With no server
 * started, a start comes back unanswered, and the log gains one GetCSAnswer action line and ends
 * with the CS warning. After StartDemo, a stop sends one sQEL_STOP read with no DATAIN to the
 * master's GUID and logs the answer under the name it was given.
 */
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/NodeCommand.h"

namespace qel {
namespace {

using test::TEditorTest;

TEST_F(TEditorTest, StartWithTheServerDownLogsTheFailureAndTheWarning) {
  const TNodeCommandResult result = StartNode(Link(), "MASTER_Moscow");
  EXPECT_FALSE(result.Answered);
  const auto lines = NewLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(CountLines("> Action: GetCSAnswer"), 1);
  EXPECT_EQ(lines.back(), "[WRN] CS server not available");
}

TEST_F(TEditorTest, StopSendsTheCommandAndNamesTheEditedServerName) {
  auto& sim = StartDemo();
  const TNodeCommandResult result = StopNode(Link(), "Moscow (edited)");
  EXPECT_TRUE(result.Answered);
  EXPECT_EQ(result.Message, "Replication stopped");
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].StructureName, "sQEL_STOP");
  EXPECT_EQ(requests[0].Action, caRead);
  EXPECT_EQ(requests[0].FSGUID, test::MasterGUID);
  EXPECT_EQ(requests[0].Packet.find("DATAIN"), std::string::npos);
  EXPECT_EQ(CountLines("Moscow (edited) answer: message - Replication stopped"), 1);

  // An answer that is no status reaches the caller as an error.
  sim.SetNodeBehaviour(test::MasterGUID, test::Behaviour([](auto& b) { b.Garbage = true; }));
  EXPECT_ANY_THROW(StartNode(Link(), "x"));
}

}  // namespace
}  // namespace qel
