// qel8ctl node install on a table folder loaded from the demo slave: load -> install -> save reaches the
// node, and a refused value or a wrong command line changes no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CmdNodeInstall.h"
#include "CsSim.h"
#include "DemoNodes.h"
#include "codec/XmlText.h"
#include "packets/MemDataWithXML.h"
#include "protocol/DataSetPacket.h"
#include "store/ScramblePassword.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using test::TCtlRun;

// The node the fixture loads and installs: the GUID given to node load, node save and --self-guid,
// and the GUID expected in the stored SLAVES row.
constexpr const char* kKazan = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";
// Given with --master-guid, and expected back as the GUID of the single MASTER_CONNECTIONS row the
// node stores.
constexpr const char* kMaster = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}";
// Written into ctl.ini as [Security] ScrambleKey, which every command here reads through --ini;
// the test builds the same key with TScrambleKey::FromSetting to unscramble the stored PASS.
constexpr const char* kKey = "{0123ABCD-4567-89EF-0123-456789ABCDEF}";

// Reads one cell as text by column name. A row at or past RecordCount is not read and gives "<no
// row>", so a missing row fails with a readable value: row 2 of a three-row INFO is read, while
// row 0 of an empty table gives "<no row>".
std::string Cell(const TMemData& table, int row, const char* column) {
  return row < table.RecordCount() ? table.CellText(row, table.FieldIndex(column)) : std::string("<no row>");
}

// Each test gets its own temporary folder, a simulator serving the demo nodes from its "demo"
// subfolder, and a "tables" folder already filled by node load of kKazan; Install edits that
// folder, and Files, File and Stored read the results back.
class Qel8ctlInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulator must be running before node load asks it for tables, and ctl.ini must exist
    // before load, since load gets the same --ini as every later command.
    FSim.Start();
    test::WriteBytes(FDir.File("ctl.ini"), std::string("[Security]\nScrambleKey=") + kKey + "\n");
    const auto load = test::RunCtl({"node", "load", FSim.URL(), kKazan, "--dir", Tables(), Ini()});
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-loaded
    // folder.
    ASSERT_EQ(load.exitCode, ctl::ExitOK) << load.out << load.err;
  }

  std::string Ini() const { return "--ini=" + FDir.File("ctl.ini"); }
  std::string Tables() const { return FDir.Path() + "tables"; }

  // "node install --dir <tables> --self-guid <Kazan>" followed by words, input on stdin.
  TCtlRun Install(std::vector<std::string> words, const std::string& input = {}) {
    // The fixed words go in front, so the caller's options follow them; "install" comes first
    // because RunNodeInstall is handed the words after "node".
    words.insert(words.begin(), {"install", "--dir", Tables(), "--self-guid", kKazan, Ini()});
    std::istringstream in(input);
    std::ostringstream out, err;
    // Calling RunNodeInstall directly with string streams lets a test feed the stdin that
    // --password-stdin reads, and check stdout and stderr apart.
    ctl::TCommandIO io{in, out, err};
    const int code = ctl::RunNodeInstall(words, io);
    return {code, out.str(), err.str()};
  }
  // Maps each file name in the tables folder to its exact bytes, so comparing two maps shows
  // whether a run created, removed or changed any file.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Tables()))
      files[entry.path().filename().string()] = test::ReadBytes(entry.path().string());
    return files;
  }
  // Parses tables/<table>.xml as install left it.
  std::unique_ptr<TMemDataWithXML> File(const std::string& table) const {
    auto out = std::make_unique<TMemDataWithXML>();
    out->LoadFromString(test::ReadBytes(Tables() + "/" + table + ".xml"));
    return out;
  }
  // Decodes the write the simulator stored for kKazan and sQEL_<table>; with no stored write, or a
  // request without exactly one data set, the table stays empty, so RecordCount checks fail
  // without dereferencing nothing.
  std::unique_ptr<TMemDataWithXML> Stored(const std::string& table) const {
    auto out = std::make_unique<TMemDataWithXML>();
    const auto request = FSim.StoredWrite(kKazan, "sQEL_" + table);
    if (!request) return out;
    pugi::xml_document doc;
    ParseXmlPacket(*request, doc);
    const auto sets = ListDataSets(doc.document_element());
    if (sets.size() == 1) out->LoadFromString(sets.front().Packet);
    return out;
  }

  // FDir is declared before FSim, so it is built first and FSim's initializer can use FDir.Path();
  // members are destroyed in reverse order, so the simulator goes before the folder.
  test::TTempDir FDir;
  sim::TCsSim FSim{sim::DemoConfig(FDir.Path() + "demo")};
};

TEST_F(Qel8ctlInstall, InstalledFolderSavesToTheNode) {
  const auto before = Files();
  const auto run =
      Install({"--name", "Kazan shop", "--master-name", "Moscow master", "--master-guid", kMaster, "--host",
               "10.1.2.3", "--packet-size", "4096", "--password-stdin", "--pool-read", "6"},
              "Pa55-Secret!\n");
  ASSERT_EQ(run.exitCode, ctl::ExitOK) << run.err;
  EXPECT_NE(run.out.find("role\tSLAVE\n"), std::string::npos) << run.out;
  // The password from stdin must never be echoed in the report.
  EXPECT_EQ(run.out.find("Pa55"), std::string::npos);

  const auto after = Files();
  // These three tables must keep the exact bytes node load wrote.
  for (const char* untouched : {"MAPPING.xml", "GROUPS.xml", "QEL_TYPES.xml"})
    EXPECT_EQ(after.at(untouched), before.at(untouched)) << untouched;
  const auto info = File("INFO");
  // The --packet-size value ends up in the DESCRIPTION of the third INFO row.
  EXPECT_EQ(Cell(*info, 2, "DESCRIPTION"), "4096");
  const auto connections = File("DB_CONNECTIONS");
  // PASS is kept scrambled; passing it through ScramblePassword with the ctl.ini key must give the
  // stdin line without its newline.
  EXPECT_EQ(ScramblePassword(Cell(*connections, 0, "PASS"), true, TScrambleKey::FromSetting(kKey)),
            "Pa55-Secret!");
  // --pool-read lands in POOL_CREATE_PACKET.
  EXPECT_EQ(Cell(*connections, 0, "POOL_CREATE_PACKET"), "6");

  const auto save =
      test::RunCtl({"node", "save", FSim.URL(), kKazan, "--dir", Tables(), "--no-snapshot", Ini()});
  ASSERT_EQ(save.exitCode, ctl::ExitOK) << save.err;
  const auto masters = Stored("MASTER_CONNECTIONS");
  ASSERT_EQ(masters->RecordCount(), 1);
  EXPECT_EQ(Cell(*masters, 0, "GUID"), kMaster);
  EXPECT_EQ(Cell(*masters, 0, "NAME"), "Moscow master");
  EXPECT_EQ(Cell(*masters, 0, "HOST"), "10.1.2.3");
  const auto slaves = Stored("SLAVES");
  ASSERT_EQ(slaves->RecordCount(), 1);
  EXPECT_EQ(Cell(*slaves, 0, "GUID"), kKazan);
  EXPECT_EQ(Cell(*slaves, 0, "NAME"), "Kazan shop");
  // The stored VERSIONS row must point at the GUID of the connection row install wrote, so the
  // saved tables stay linked.
  EXPECT_EQ(Cell(*Stored("VERSIONS"), 0, "GUID_DB_CONNECT"), Cell(*connections, 0, "GUID"));
}

// A password item in the node's CON_STR is taken out, said once with where it came from, and the
// installation goes on; the same for one given with --con-str.
TEST_F(Qel8ctlInstall, APasswordItemInTheConnectionStringIsTakenOut) {
  // Puts a password item into the first DB_CONNECTIONS row's CON_STR and writes the file back, so
  // install reads it from the folder.
  const std::string withPassword = "Provider=SQLOLEDB.1;PWD=Pa55-Secret!;Data Source=db";
  const std::string clean = "Provider=SQLOLEDB.1;Data Source=db";
  auto connections = File("DB_CONNECTIONS");
  ASSERT_GT(connections->RecordCount(), 0);
  connections->First();
  connections->Edit();
  connections->SetAsString("CON_STR", withPassword);
  connections->Post();
  connections->SaveToFile(Tables() + "/DB_CONNECTIONS.xml", false);

  // No --password-stdin is given, so the message ends by pointing to it.
  const auto run = Install({"--name", "Kazan"});
  ASSERT_EQ(run.exitCode, ctl::ExitOK) << run.err;
  const std::string line =
      "qel8ctl node install: the password item was taken out of DB_CONNECTIONS.CON_STR read from " +
      Tables() + ": CON_STR keeps no password; give it with --password-stdin\n";
  EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
  // find equals rfind only when the phrase occurs at most once; with the check above, it occurs
  // exactly once.
  EXPECT_EQ(run.err.find("the password item"), run.err.rfind("the password item")) << "said once";
  EXPECT_EQ(run.err.find("--con-str \"\""), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Pa55"), std::string::npos);
  // The stored CON_STR is the same string with the PWD item and its separator taken out.
  EXPECT_EQ(Cell(*File("DB_CONNECTIONS"), 0, "CON_STR"), clean);

  // After the first run the file's CON_STR is already clean, so the only password item now comes
  // from the option, and the message names --con-str as its source.
  const auto typed = Install({"--name", "Kazan", "--con-str", withPassword});
  ASSERT_EQ(typed.exitCode, ctl::ExitOK) << typed.err;
  EXPECT_NE(typed.err.find("the password item was taken out of --con-str: "), std::string::npos) << typed.err;
  EXPECT_EQ(typed.err.find("Pa55"), std::string::npos);
  EXPECT_EQ(Cell(*File("DB_CONNECTIONS"), 0, "CON_STR"), clean);
}

// Each case must be refused before any write; the whole folder is compared with the one state
// taken before the loop.
TEST_F(Qel8ctlInstall, ARefusedValueOrAWrongCommandLineChangesNoFile) {
  const auto before = Files();
  const struct {
    std::vector<std::string> words;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"--port", "abc"},
       ctl::ExitUsage,
       "qel8ctl node install: --port \"abc\" is refused by MASTER_CONNECTIONS.PORT ('abc' is not a valid "
       "integer "
       "value); no file changed\n"},
      {{"--name", "Kazan", "--pool-write", "many"}, ctl::ExitUsage, "--pool-write \"many\" is refused"},
      // The columns' value rules: table, row, column, value and rule.
      {{"--port", "70000"},
       ctl::ExitUsage,
       "qel8ctl node install: --port: MASTER_CONNECTIONS, row 1, column PORT: \"70000\" is not a TCP port (1 "
       "to "
       "65535); no file changed\n"},
      {{"--host", std::string(300, 'h')},
       ctl::ExitUsage,
       "--host: MASTER_CONNECTIONS, row 1, column HOST: \"" + std::string(60, 'h') +
           "\"... (300 characters) is longer than 50 characters (300); no file changed\n"},
      {{"--password", "Pa55-Secret!"}, ctl::ExitUsage, "give it on stdin with --password-stdin"},
      {{"--role", "master"}, ctl::ExitUsage, "--role takes MASTER or SLAVE, not master"},
      {{"--pool_read", "3"}, ctl::ExitUsage, "unknown option --pool_read"},
  };
  // The expected text is matched as a substring; e.g. a 300-character --host is quoted as its
  // first 60 characters, then "...", its length and the 50-character limit.
  for (const auto& c : cases) {
    // Tags failures with the case's first word; both --port cases share the tag "--port".
    SCOPED_TRACE(c.words.front());
    const auto run = Install(c.words);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Pa55"), std::string::npos);
    EXPECT_EQ(Files(), before);
  }
}

// Only the first line of stdin is the password, and a line too long for one is refused before the rest of
// the input is read: a file piped in by mistake is neither stored nor held in memory.
TEST_F(Qel8ctlInstall, PasswordIsTheFirstLineOfStdinAndBounded) {
  const auto before = Files();
  // 5000 bytes is past the 4096-byte limit, so the run is refused and no file changes.
  const auto tooLong = Install({"--name", "Kazan", "--password-stdin"}, std::string(5000, 'p') + "\n");
  EXPECT_EQ(tooLong.exitCode, ctl::ExitUsage);
  EXPECT_NE(tooLong.err.find("the password on stdin is longer than 4096 bytes"), std::string::npos)
      << tooLong.err;
  EXPECT_EQ(Files(), before);

  // The CR before the LF is dropped, and the second line is not part of the password.
  const auto run = Install({"--name", "Kazan", "--password-stdin"}, "Pa55-Secret!\r\nnot the password\n");
  ASSERT_EQ(run.exitCode, ctl::ExitOK) << run.err;
  EXPECT_EQ(ScramblePassword(Cell(*File("DB_CONNECTIONS"), 0, "PASS"), true, TScrambleKey::FromSetting(kKey)),
            "Pa55-Secret!");
}

}  // namespace
}  // namespace qel
