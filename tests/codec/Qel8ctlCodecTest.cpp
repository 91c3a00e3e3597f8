/*
 * Runs the qel8ctl command line through RunCtl, which returns its exit code, standard output and
 * standard error. The tests check the encode, decode and packet commands end to end: exact wire
 * text, binary round trips, and the messages and exit codes for damaged input, deep XML and usage
 * mistakes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CodecTestUtil.h"
#include "CommandRegistry.h"
#include "support/Qel8ctlRun.h"
#include "support/TempDir.h"

namespace qel::ctl {
namespace {

using test::RunCtl;

TEST(Qel8ctlCodec, EncodesAndDecodesBinarySafely) {
  const auto encoded = RunCtl({"encode", "--mode", "lz"}, "A");
  EXPECT_EQ(encoded.exitCode, ExitOK);
  EXPECT_EQ(encoded.out, "QQAC");
  // Both "--mode lz" and "--mode=lz" are accepted, and decode ignores the trailing newline of
  // piped text.
  EXPECT_EQ(RunCtl({"decode", "--mode=lz"}, "QQAC\n").out, "A");

  // Trailing NUL bytes check that output is not cut at the first zero byte.
  const std::string binary = test::RandomBytes(5000, 1) + std::string(3, '\0');
  for (const char* mode : {"base64", "lz", "zlib"}) {
    const auto wire = RunCtl({"encode", "--mode", mode}, binary);
    const auto back = RunCtl({"decode", "--mode", mode}, wire.out);
    EXPECT_EQ(back.exitCode, ExitOK) << mode;
    EXPECT_TRUE(back.out == binary) << mode;
    EXPECT_EQ(back.err, "") << mode;
  }
}

TEST(Qel8ctlCodec, DamagedInputFailsWithAMessage) {
  // The first ten bytes of the LZW code of TOBEORNOTTOBEORTOBEORNOT.
  const auto cut = RunCtl({"decode", "--mode", "lz"}, "VJ4IKfJEipMnVA==");
  EXPECT_EQ(cut.exitCode, ExitFailed);
  // What was decoded before the damage is still written to standard output, and the message gives
  // its length.
  EXPECT_EQ(cut.out, "TOBEORNO");
  EXPECT_EQ(cut.err, "qel8ctl decode: LZW data damaged or cut short after 8 bytes\n");

  const auto zlib = RunCtl({"decode", "--mode", "zlib"}, "QUFBQUFB");
  EXPECT_EQ(zlib.exitCode, ExitFailed);
  EXPECT_EQ(zlib.out, "");
  EXPECT_EQ(zlib.err, "qel8ctl decode: zlib: damaged stream (incorrect header check)\n");
}

TEST(Qel8ctlCodec, PacketNestedTooDeepFailsWithAMessage) {
  std::string nested;
  // 35000 nested ROW elements inside the packet's own elements, far past the 256-level limit.
  for (int i = 0; i < 35000; ++i) nested += "<ROW>";
  for (int i = 0; i < 35000; ++i) nested += "</ROW>";
  test::TTempDir dir;
  const std::string file = dir.File("deep.xml");
  test::WriteBytes(
      file, "<?xml version=\"1.0\"?><P><DATAOUT><DATASET name=\"MAPPING\"><DATAPACKET><ROWDATA>" + nested +
                "</ROWDATA></DATAPACKET></DATASET></DATAOUT></P>");
  for (const char* verb : {"show", "check"}) {
    const auto run = RunCtl({"packet", verb, file});
    EXPECT_EQ(run.exitCode, ExitFailed) << verb;
    EXPECT_EQ(run.err, std::string("qel8ctl packet ") + verb + ": XML nesting deeper than 256 levels\n");
  }
}

TEST(Qel8ctlCodec, CommandLineMistakesShowUsage) {
  const struct {
    std::vector<std::string> args;
    std::string errStart;
  } cases[] = {
      {{}, "usage:\n"},
      {{"frobnicate"}, "qel8ctl: unknown command \"frobnicate\"\nusage:\n"},
      {{"encode"}, "qel8ctl encode: --mode must be base64, lz or zlib\n"},
      {{"decode", "--mode", "gzip"}, "qel8ctl decode: --mode must be base64, lz or zlib\n"},
  };
  for (const auto& c : cases) {
    const auto r = RunCtl(c.args, "x");
    EXPECT_EQ(r.exitCode, ExitUsage);
    // Only the start of standard error is compared, since usage text follows the first line.
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart);
    EXPECT_EQ(r.out, "");
  }
  const auto help = RunCtl({"help"}, "");
  EXPECT_EQ(help.exitCode, ExitOK);
  EXPECT_NE(help.out.find("qel8ctl decode --mode base64|lz|zlib"), std::string::npos);
  EXPECT_NE(help.out.find("qel8ctl encode --mode base64|lz|zlib"), std::string::npos);
}

}  // namespace
}  // namespace qel::ctl
