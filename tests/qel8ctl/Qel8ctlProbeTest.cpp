/*
 * Runs the qel8ctl probe command against a simulated master and checks the exit code and output
 * for each case: online, rejected parameters, stopped, and unparsable or missing arguments. Exit 0
 * means the master answered, 1 a failure reported on standard output, and 2 a command-line error.
 */
#include <gtest/gtest.h>

#include <string>

#include "CsSim.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using test::RunCtl;

TEST(Qel8ctlProbeTest, PrintsTheMasterTestsMessageAndExitsZeroOnlyWhenOnline) {
  sim::TSimConfig config;
  // Port 0 lets the simulator take any free port, and GreetingPort() then reports the real one,
  // which is checked to be non-zero below.
  config.GreetingPort = 0;
  sim::TCsSim master(config);
  master.Start();
  const std::string port = std::to_string(master.GreetingPort());
  ASSERT_NE(port, "0");

  // The host is padded with spaces, so probe must trim it before it connects.
  auto run = RunCtl({"probe", " 127.0.0.1 ", port});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Master Server online\n");

  run = RunCtl({"probe", "127.0.0.1", "65535"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Invalid Host parameters\n");

  // Stopping the master frees the same port, so the next probe fails because nothing is listening
  // there.
  master.Stop();
  run = RunCtl({"probe", "127.0.0.1", port});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Server not available\n");

  run = RunCtl({"probe", "127.0.0.1", "port"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  // Only the first line of the error text is compared.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "qel8ctl probe: 'port' is not a valid integer value");
  EXPECT_EQ(RunCtl({"probe", "127.0.0.1"}).exitCode, 2);
}

TEST(Qel8ctlProbeTest, StandInGreetsWithTheLineItsConfigurationNames) {
  test::TTempDir dir;
  // A master whose configured greeting differs from the expected one is reported in the same way
  // as a stopped one.
  test::WriteBytes(dir.File("sim.ini"), "[server]\ngreeting_port=0\ngreeting=Busy\n");
  sim::TCsSim master(sim::LoadSimConfig(dir.File("sim.ini")));
  master.Start();
  const auto run = RunCtl({"probe", "127.0.0.1", std::to_string(master.GreetingPort())});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Server not available\n");
}

}  // namespace
}  // namespace qel
