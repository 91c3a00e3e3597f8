// --json of nodes, node load and node check against the demo installation: each document parses and holds
// what the text output says, and nothing else reaches stdout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using nlohmann::json;
using test::RunCtl;
using test::TCtlRun;

// The three demo nodes, in the order nodes lists them.
constexpr const char* kMaster = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}";
constexpr const char* kKazan = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";
constexpr const char* kSamara = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A03}";

// Each command gets --ini naming a ctl.ini in the temporary folder, which this fixture never
// writes.
class Qel8ctlJson : public ::testing::Test {
 protected:
  void SetUp() override { FSim.Start(); }

  TCtlRun Ctl(std::vector<std::string> words) {
    // --ini is appended after every word of the command.
    words.push_back("--ini=" + FDir.File("ctl.ini"));
    return RunCtl(words);
  }
  std::string Tables() const { return FDir.Path() + "tables"; }

  test::TTempDir FDir;
  sim::TCsSim FSim{sim::DemoConfig(FDir.Path() + "demo")};
};

TEST_F(Qel8ctlJson, NodesIsAnArrayOfTheListedNodes) {
  // A flag before the URL must not swallow it.
  const auto run = Ctl({"nodes", "--json", FSim.URL()});
  ASSERT_EQ(run.exitCode, ctl::ExitOK) << run.err;
  // json::parse throws on anything but one JSON document, so any extra text on stdout fails the
  // test.
  const json doc = json::parse(run.out);
  ASSERT_TRUE(doc.is_array());
  std::vector<std::string> names, guids;
  for (const json& node : doc) {
    names.push_back(node.at("name"));
    guids.push_back(node.at("guid"));
    EXPECT_EQ(node.at("type"), "QEL8 replication node");
    EXPECT_EQ(node.at("url"), "http://qel-" + names.back() + ".retail.local:60006");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"MASTER_Moscow", "SLAVE_Kazan", "SLAVE_Samara"}));
  EXPECT_EQ(guids, (std::vector<std::string>{kMaster, kKazan, kSamara}));
}

TEST_F(Qel8ctlJson, NodeLoadGivesEveryTableWithItsColumnsAndRows) {
  const auto run = Ctl({"node", "load", FSim.URL(), kKazan, "--json"});
  ASSERT_EQ(run.exitCode, ctl::ExitOK) << run.err;
  // Without --dir nothing is written, and "dir" is null in the document.
  EXPECT_FALSE(std::filesystem::exists(Tables()));  // no --dir: nothing written
  const json doc = json::parse(run.out);
  EXPECT_EQ(doc.at("guid"), kKazan);
  EXPECT_TRUE(doc.at("dir").is_null());
  EXPECT_EQ(doc.at("failed"), 0);
  ASSERT_EQ(doc.at("tables").size(), 15u);
  const json& info = doc.at("tables")[0];
  EXPECT_EQ(info.at("name"), "INFO");
  EXPECT_EQ(info.at("status"), "loaded");
  std::vector<std::string> columns;
  for (const json& c : info.at("columns")) columns.push_back(c.at("name"));
  // Rows are arrays in column order, so a column's position among "columns" indexes every row.
  const auto parameter = std::find(columns.begin(), columns.end(), "PARAMETR") - columns.begin();
  const auto description = std::find(columns.begin(), columns.end(), "DESCRIPTION") - columns.begin();
  ASSERT_LT(static_cast<std::size_t>(description), columns.size());
  ASSERT_EQ(info.at("rows").size(), 3u);
  std::map<std::string, std::string> values;
  // Maps each PARAMETR value to its DESCRIPTION, so INFO rows can be looked up by name.
  for (const json& row : info.at("rows")) values[row.at(parameter)] = row.at(description);
  EXPECT_EQ(values.at("SELF"), "SLAVE");
  EXPECT_EQ(values.at("TRANSACT_COUNT"), "2048");

  // With a folder as well: the same tables, each with the file it went to, and the files hold those rows.
  const auto both = Ctl({"node", "load", FSim.URL(), kKazan, "--dir", Tables(), "--json"});
  ASSERT_EQ(both.exitCode, ctl::ExitOK) << both.err;
  const json withDir = json::parse(both.out);
  for (const json& table : withDir.at("tables")) {
    SCOPED_TRACE(table.at("name").get<std::string>());
    const std::string file = table.at("file");
    // With --dir, each table names its file as <dir>/<name>.xml.
    EXPECT_EQ(file, Tables() + "/" + table.at("name").get<std::string>() + ".xml");
    // A table answered without data is written as an empty file and has no rows to compare.
    if (table.at("status") == "no-data") {
      EXPECT_EQ(test::ReadBytes(file), "");
      continue;
    }
    TMemDataWithXML written;
    written.LoadFromString(test::ReadBytes(file));
    // The file holds as many rows as the document lists for that table.
    EXPECT_EQ(static_cast<std::size_t>(written.RecordCount()), table.at("rows").size());
  }
}

TEST_F(Qel8ctlJson, NodeLoadNamesAFailedTable) {
  sim::TSimBehaviour refused;
  refused.StatusCode = 7;
  refused.StatusMessage = "Locked";
  // Status 7 "Locked" is set on MAPPING only; the other tables load as usual.
  FSim.SetTableBehaviour(kKazan, "MAPPING", refused);
  const auto run = Ctl({"node", "load", FSim.URL(), kKazan, "--json"});
  EXPECT_EQ(run.exitCode, ctl::ExitFailed);
  const json doc = json::parse(run.out);
  EXPECT_EQ(doc.at("failed"), 1);
  for (const json& table : doc.at("tables")) {
    if (table.at("name") != "MAPPING") continue;
    EXPECT_EQ(table.at("status"), "failed");
    EXPECT_EQ(table.at("reason"), "the answer holds no data packet for MAPPING");
    // A failed table carries a reason and no rows.
    EXPECT_FALSE(table.contains("rows"));
  }
}

TEST_F(Qel8ctlJson, NodeCheckGivesEachLineWithItsLevel) {
  const auto clean = Ctl({"node", "check", FSim.URL(), kMaster, "--json"});
  ASSERT_EQ(clean.exitCode, ctl::ExitOK) << clean.err;
  const json good = json::parse(clean.out);
  EXPECT_TRUE(good.at("clean"));
  EXPECT_EQ(good.at("errors"), 0);
  ASSERT_EQ(good.at("lines").size(), 6u);
  // The second line is the self-type line, compared as a whole object with its level and its text.
  EXPECT_EQ(good.at("lines")[1], (json{{"level", "good"}, {"text", "[GOOD] Self type - MASTER"}}));

  // Kazan's tables go to a folder, so the check below runs on local files with no URL.
  ASSERT_EQ(Ctl({"node", "load", FSim.URL(), kKazan, "--dir", Tables()}).exitCode, ctl::ExitOK);
  const std::string path = Tables() + "/MASTER_CONNECTIONS.xml";
  TMemDataWithXML table;
  table.LoadFromString(test::ReadBytes(path));
  table.First();
  table.Edit();
  table.SetAsString("PROTOCOL", "TCP/IP");
  table.Post();
  // Writes the edited table back over the loaded file as a data packet.
  test::WriteBytes(path, WriteDataPacket(table, true, false, false));

  const auto bad = Ctl({"node", "check", "--dir", Tables(), "--json"});
  EXPECT_EQ(bad.exitCode, ctl::ExitFailed);
  const json doc = json::parse(bad.out);
  EXPECT_FALSE(doc.at("clean"));
  EXPECT_EQ(doc.at("errors"), 1);
  EXPECT_EQ(doc.at("warnings"), 0);
  std::vector<std::string> errors;
  for (const json& line : doc.at("lines"))
    if (line.at("level") == "error") errors.push_back(line.at("text"));
  ASSERT_EQ(errors.size(), 1u);
  // rfind from position 0 only matches at the start, so the error line must begin with this text.
  EXPECT_EQ(errors[0].rfind("[ERROR] Table \"MASTER_CONNECTIONS\" - Protocol ERROR!", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace qel
