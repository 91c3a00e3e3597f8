// qel8ctl node check against the demo installation: a node through the stand-in Common Server, a table
// folder and a settings file; the report on out and the three exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CmdNodeCheck.h"
#include "CsSim.h"
#include "DemoNodes.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using test::TCtlRun;

// The master node is checked directly through the simulated Common Server, and its GUID also
// appears in the expected MASTER_CONNECTIONS finding.
constexpr const char* kMaster = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}";
// kKazan is only loaded into the table folder, by LoadKazan.
constexpr const char* kKazan = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";

// The six report lines end in CR LF, and only the Self type role differs between nodes.
std::string GoodReport(const std::string& role) {
  return "[GOOD] Count QEL tables - true\r\n[GOOD] Self type - " + role +
         "\r\n[GOOD] Transact count - 2048\r\n[GOOD] Table \"VERSIONS\" - true\r\n"
         "[GOOD] Table \"MASTER_CONNECTIONS\" - true\r\n[GOOD] Table \"DB_CONNECTIONS\" - true\r\n";
}

// FDir is declared before FSim, so the temporary folder exists when FSim's demo configuration is
// built inside it.
class Qel8ctlCheck : public ::testing::Test {
 protected:
  void SetUp() override { FSim.Start(); }

  std::string Ini() const { return "--ini=" + FDir.File("ctl.ini"); }
  std::string Tables() const { return FDir.Path() + "tables"; }
  std::string Table(const std::string& name) const { return Tables() + "/" + name + ".xml"; }

  // "node check" followed by words.
  TCtlRun Check(std::vector<std::string> words) {
    // "check" is put in front of the words, and RunNodeCheck is called directly with in-memory
    // streams, so the exit code, out and err can be compared exactly.
    words.insert(words.begin(), "check");
    std::istringstream in;
    std::ostringstream out, err;
    ctl::TCommandIO io{in, out, err};
    const int code = ctl::RunNodeCheck(words, io);
    return {code, out.str(), err.str()};
  }
  void LoadKazan() {
    // Runs the real "node load" command to write Kazan's tables into Tables(), and aborts the test
    // if that fails.
    const auto load = test::RunCtl({"node", "load", FSim.URL(), kKazan, "--dir", Tables(), Ini()});
    ASSERT_EQ(load.exitCode, ctl::ExitOK) << load.out << load.err;
  }
  void EditTable(const std::string& name, const std::function<void(TMemDataWithXML&)>& edit) {
    // Loads the table, puts its first record into edit mode and applies edit. Post must come after
    // the edit, or the change would not be in the packet that is written back.
    TMemDataWithXML table;
    table.LoadFromString(test::ReadBytes(Table(name)));
    table.First();
    table.Edit();
    edit(table);
    table.Post();
    test::WriteBytes(Table(name), WriteDataPacket(table, true, false, false));
  }

  test::TTempDir FDir;
  sim::TCsSim FSim{sim::DemoConfig(FDir.Path() + "demo")};
};

TEST_F(Qel8ctlCheck, CleanReportExitsZeroFromEachSource) {
  const auto node = Check({FSim.URL(), kMaster, Ini()});
  EXPECT_EQ(node.exitCode, ctl::ExitCheckClean) << node.err;
  EXPECT_EQ(node.out, GoodReport("MASTER"));

  const auto file = Check({FDir.Path() + "demo/SLAVE_Samara.VYL"});
  EXPECT_EQ(file.exitCode, ctl::ExitCheckClean) << file.err;
  EXPECT_EQ(file.out, GoodReport("SLAVE"));

  LoadKazan();
  // A closed database connection is a warning only.
  EditTable("DB_CONNECTIONS", [](TMemDataWithXML& t) { t.SetAsString("ACTIVE", "0"); });
  // A table folder with one closed connection still exits clean. Only a warning line marks it.
  const auto dir = Check({"--dir", Tables()});
  EXPECT_EQ(dir.exitCode, ctl::ExitCheckClean) << dir.err;
  EXPECT_NE(dir.out.find("[WARNING] Table \"DB_CONNECTIONS\" - Connection is closed!"), std::string::npos)
      << dir.out;
}

TEST_F(Qel8ctlCheck, ErrorLineExitsOne) {
  LoadKazan();
  EditTable("MASTER_CONNECTIONS", [](TMemDataWithXML& t) { t.SetAsString("PROTOCOL", "TCP/IP"); });
  const auto protocol = Check({"--dir", Tables()});
  // The changed protocol turns only MASTER_CONNECTIONS into an ERROR line, and any ERROR gives
  // ExitCheckFindings.
  EXPECT_EQ(protocol.exitCode, ctl::ExitCheckFindings) << protocol.err;
  EXPECT_EQ(
      protocol.out,
      "[GOOD] Count QEL tables - true\r\n[GOOD] Self type - SLAVE\r\n[GOOD] Transact count - 2048\r\n"
      "[GOOD] Table \"VERSIONS\" - true\r\n[ERROR] Table \"MASTER_CONNECTIONS\" - Protocol ERROR! GUID - "
      "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}\r\n[GOOD] Table \"DB_CONNECTIONS\" - true\r\n");

  // A value from the node is quoted in its finding: it cannot retitle the terminal or forge a report line.
  EditTable("MASTER_CONNECTIONS", [](TMemDataWithXML& t) {
    // The GUID is followed by a terminal title sequence, CR LF and a line that imitates a GOOD
    // finding.
    t.SetAsString("GUID", "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}\x1b]0;owned\x07\r\n[GOOD] forged");
  });
  const auto hostile = Check({"--dir", Tables()});
  EXPECT_EQ(hostile.out.find('\x1b'), std::string::npos) << hostile.out;
  EXPECT_EQ(hostile.out.find("\r\n[GOOD] forged"), std::string::npos) << hostile.out;
  // The whole value is quoted, and ESC, BEL, CR and LF appear as the escapes \033, \a, \r and \n.
  EXPECT_NE(
      hostile.out.find("Protocol ERROR! GUID - \"{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}\\033]0;owned\\a\\r\\n"
                       "[GOOD] forged\"\r\n"),
      std::string::npos)
      << hostile.out;

  // A missing table file: the folder's note goes to err, the report alone to out.
  std::filesystem::remove(Table("SLAVES"));
  // Without SLAVES.xml, the table count fails and no other check is reported.
  const auto missing = Check({"--dir", Tables()});
  EXPECT_EQ(missing.exitCode, ctl::ExitCheckFindings);
  EXPECT_EQ(missing.out, "[ERROR] Count QEL tables - ERROR\r\n");
  EXPECT_NE(missing.err.find("SLAVES\tskipped: no SLAVES.xml"), std::string::npos) << missing.err;
}

// A node that cannot deliver its tables is a failure out there (1); local tables that cannot be read are a
// local error (2). Neither gets a report.
TEST_F(Qel8ctlCheck, TablesThatCannotBeReadExitWithoutAReport) {
  LoadKazan();
  struct TCase {
    const char* name;
    std::function<std::vector<std::string>()> words;
    std::string err;
    int exitCode;
  };
  const std::vector<TCase> cases = {
      {"no Common Server",
       [&] {
         // No Common Server answers at this address, so none of the 13 required tables can be
         // read.
         return std::vector<std::string>{"http://127.0.0.1:1/soap/VYLCommonWS", kKazan, Ini()};
       },
       "13 of 13 required tables could not be read", ctl::ExitCheckNodeUnread},
      {"no such settings file", [&] { return std::vector<std::string>{FDir.File("none.VYL")}; },
       "no such file: " + FDir.File("none.VYL"), ctl::ExitCheckUnreadable},
      {"a damaged table file",
       [&] {
         test::WriteBytes(Table("GROUPS"), "<DATAPACKET");
         return std::vector<std::string>{"--dir", Tables()};
       },
       Table("GROUPS") + ": ", ctl::ExitCheckUnreadable},
      {"INFO without a data packet",
       [&] {
         // The previous case damaged GROUPS and the cases share one folder, so Kazan's tables are
         // loaded again before INFO is emptied.
         LoadKazan();
         test::WriteBytes(Table("INFO"), "");
         return std::vector<std::string>{"--dir", Tables()};
       },
       "the check stopped: INFO: Cannot perform this operation on a closed dataset",
       ctl::ExitCheckUnreadable},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // words() runs inside the loop, so each case changes the files just before its own check.
    const auto run = Check(c.words());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // An extra word after the folder is a usage error.
  EXPECT_EQ(Check({"--dir", Tables(), "extra"}).exitCode, ctl::ExitUsage);
}

}  // namespace
}  // namespace qel
