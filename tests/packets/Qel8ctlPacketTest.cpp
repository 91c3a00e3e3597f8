/*
 * Tests the "packet show" and "packet check" commands of qel8ctl, run through RunCtl, which
 * captures the exit code, stdout and stderr. The fixture writes given bytes to files in the temp
 * directory and removes every file it wrote in TearDown. InfoPacket builds a two-row packet with
 * string, BCD and blob columns, which serves as both a plain and a nested input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRegistry.h"
#include "TableFixture.h"
#include "packets/DataPacket.h"
#include "support/Qel8ctlRun.h"

namespace qel::ctl {
namespace {

using test::RunCtl;

class Qel8ctlPacket : public ::testing::Test {
 protected:
  // Paths come only from the name, so two writes with the same name overwrite one file. Each path
  // is remembered for TearDown.
  std::string Write(const std::string& name, const std::string& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("qel8ctl-packet-" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    FPaths.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& p : FPaths) std::filesystem::remove(p);
  }
  std::vector<std::filesystem::path> FPaths;
};

std::string InfoPacket() {
  TMemDataWithXML t;
  test::DefineColumns(t, {{"PARAMETR", TFieldType::ftString, 50},
                          {"VALUE", TFieldType::ftString, 255},
                          {"SUM", TFieldType::ftBCD, 10, 2},
                          {"PIC", TFieldType::ftBlob}});
  // VALUE holds a CR LF pair, which show prints escaped. PIC holds three bytes, which show prints
  // as "<3 bytes>".
  test::AddRow(t, {{"PARAMETR", "MVERSION"}, {"VALUE", "Версия\r\n2"}, {"SUM", "1.5"}, {"PIC", "abc"}});
  // Only PARAMETR is set, so the other three cells print as <null>.
  test::AddRow(t, {{"PARAMETR", "X"}});
  return WriteDataPacket(t, true, false);
}

TEST_F(Qel8ctlPacket, ShowsColumnsWithKindsThenRows) {
  const auto run = RunCtl({"packet", "show", Write("info.xml", InfoPacket())});
  EXPECT_EQ(run.exitCode, ExitOK) << run.err;
  // A BCD column prints as fixed(precision,scale) and a blob as binary. Each row column is padded
  // to its widest cell.
  EXPECT_EQ(run.out,
            "columns: 4\n"
            "  PARAMETR  string(50)\n"
            "  VALUE  string(255)\n"
            "  SUM  fixed(10,2)\n"
            "  PIC  binary\n"
            "rows: 2\n"
            "  PARAMETR | VALUE       | SUM    | PIC\n"
            "  MVERSION | Версия\\r\\n2 | 1.5    | <3 bytes>\n"
            "  X        | <null>      | <null> | <null>\n");
}

TEST_F(Qel8ctlPacket, AnswerPacketShowsEachDataSet) {
  std::string packet = InfoPacket();
  // Drops everything before <DATAPACKET, including the XML declaration, so the packet can be
  // nested inside ANSWER.
  packet.erase(0, packet.find("<DATAPACKET"));
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANSWER><DATAOUT><DATASET name=\"INFO\">" + packet +
      "</DATASET><DATASET name=\"EMPTY\"/></DATAOUT></ANSWER>";
  const auto run = RunCtl({"packet", "show", Write("answer.xml", answer)});
  EXPECT_EQ(run.exitCode, ExitOK) << run.err;
  EXPECT_TRUE(run.out.starts_with("DATASET INFO\ncolumns: 4\n")) << run.out;
  // A DATASET with no DATAPACKET is reported as a line, not an error.
  EXPECT_NE(run.out.find("DATASET EMPTY\n  no DATAPACKET\n"), std::string::npos) << run.out;

  const auto check = RunCtl({"packet", "check", Write("answer2.xml", answer)});
  EXPECT_EQ(check.exitCode, ExitOK);
  // check prints one summary per named dataset and still exits OK for the empty one.
  EXPECT_EQ(check.out, "DATASET INFO: OK, 4 columns, 2 rows\n  no DATAPACKET\n");
}

TEST_F(Qel8ctlPacket, CheckReportsTheReadersErrorWithExitCode1) {
  // check also reads a packet stored in packed form.
  const auto packed = RunCtl({"packet", "check", Write("packed.txt", PackBlob(InfoPacket()))});
  EXPECT_EQ(packed.exitCode, ExitOK);
  EXPECT_EQ(packed.out, "OK, 4 columns, 2 rows\n");

  const auto bad =
      RunCtl({"packet", "check",
              Write("bad.xml",
                    "<DATAPACKET><METADATA><FIELDS><F attrname=\"A\" fieldtype=\"i9\"/></FIELDS></METADATA>"
                    "</DATAPACKET>")});
  EXPECT_EQ(bad.exitCode, ExitFailed);
  // A reader error gives ExitFailed and the reader's message after the command prefix.
  EXPECT_EQ(bad.err, "qel8ctl packet check: Invalid field type. (fieldtype=\"i9)\"\n");

  const auto wrongRoot = RunCtl({"packet", "show", Write("root.xml", "<OTHER/>")});
  EXPECT_EQ(wrongRoot.exitCode, ExitFailed);
  EXPECT_EQ(wrongRoot.err, "qel8ctl packet show: Mismatch in datapacket.\n");

  // A file that cannot be opened is a local error, a damaged packet a finding.
  const auto missing = RunCtl({"packet", "check", "/nonexistent/packet.xml"});
  EXPECT_EQ(missing.exitCode, ExitLocal);
  // A file that cannot be opened gives ExitLocal, not ExitFailed.
  EXPECT_EQ(missing.err, "qel8ctl packet check: Нет файла /nonexistent/packet.xml\n");

  const std::string empty = Write("empty.xml", "\r\n");
  const auto nothing = RunCtl({"packet", "check", empty});
  EXPECT_EQ(nothing.exitCode, ExitFailed);
  // A file holding only a line break counts as empty and fails.
  EXPECT_EQ(nothing.err, "qel8ctl packet check: " + empty + " is empty: no data packet\n");

  // An unknown subcommand or a missing file argument gives ExitUsage.
  EXPECT_EQ(RunCtl({"packet", "view", "x"}).exitCode, ExitUsage);
  EXPECT_EQ(RunCtl({"packet", "show"}).exitCode, ExitUsage);
}

}  // namespace
}  // namespace qel::ctl
