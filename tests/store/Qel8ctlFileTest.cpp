/*
 * Runs qel8ctl's file, scramble and unscramble commands through RunCtl and checks each exit code,
 * standard output and standard error. The file commands are pointed at settings files made by the
 * store fixture or written directly through SQLite. Files are compared byte for byte before and
 * after a command, to show the command left them unchanged. The scramble tests feed standard input
 * and vary the ini file that may supply a key.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <sstream>

#include "CommandRegistry.h"
#include "StoreFixture.h"
#include "packets/MemDataWithXML.h"
#include "store/Schema.h"
#include "support/Qel8ctlRun.h"

namespace qel::ctl {
namespace {

using test::RunCtl;

using TQel8ctlFile = test::TStoreTest;

TEST_F(TQel8ctlFile, TablesAndDumpOfASettingsFile) {
  const std::string path = FDir.File("node.VYL");
  {
    auto db = NewSettingsFile("node.VYL");
    db->ExecuteSQL("insert into INFO (PARAMETR, DESCRIPTION) values ('SELF', 'MASTER'), ('MVERSION', '3')",
                   SettingsLock().get());
    db->ExecuteSQL("insert into SLAVES (NAME, STATE) values ('Узел', 1)", SettingsLock().get());
  }
  const std::string before = test::ReadBytes(path);

  // tables prints one tab-separated line per table with its row count. The listing comes as two
  // alphabetically ordered runs, and the whole text is compared at once.
  const auto tables = RunCtl({"file", "tables", path});
  EXPECT_EQ(tables.exitCode, ExitOK) << tables.err;
  EXPECT_EQ(
      tables.out,
      "GROUPS\t0\nINFO\t2\nLIST_GROUPS\t0\nLIST_MAPPING\t0\nMAPPING\t0\nQEL_"
      "TYPES\t0\nSLAVES\t1\nVERSIONS\t0\n"
      "DB_CONNECTIONS\t0\nMASTER_CONNECTIONS\t0\nREQUEST_HISTORY\t0\nREQUEST_STATE\t0\nSRV_EXCHANGE\t0\n");

  const auto dump = RunCtl({"file", "dump", path, "SLAVES"});
  EXPECT_EQ(dump.exitCode, ExitOK) << dump.err;
  TMemDataWithXML slaves;
  // dump writes a data packet that TMemDataWithXML reads back, and the packet keeps both the
  // Cyrillic name and the integer type of STATE.
  slaves.ReadDataPacket(dump.out);
  ASSERT_EQ(slaves.RecordCount(), 1);
  EXPECT_EQ(slaves.CellText(0, slaves.FieldIndex("NAME")), "Узел");
  EXPECT_EQ(slaves.Field(slaves.FieldIndex("STATE")).DataType, TFieldType::ftInteger);

  // Everything file does is local: a table the file lacks is a local error.
  const auto missing = RunCtl({"file", "dump", path, "SRV_EXCHANGE2"});
  EXPECT_EQ(missing.exitCode, ExitLocal);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "qel8ctl file dump: no table \"SRV_EXCHANGE2\" in " + path + "\n");

  // A table name from the command line is only ever a name.
  const auto injected = RunCtl({"file", "dump", path, "INFO; delete from INFO"});
  EXPECT_EQ(injected.exitCode, ExitLocal);
  // The file is byte-identical afterwards, so the text after the semicolon never ran.
  EXPECT_EQ(test::ReadBytes(path), before);
}

// Another tool switched the file to WAL mode and still has it open: its last rows are only in the -wal
// file. Listing, dumping and the node window's load read them, and the file stays in WAL mode.
TEST_F(TQel8ctlFile, FileInWalModeOfAnotherProgram) {
  const std::string path = FDir.File("wal.VYL");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // One exec string switches the file to WAL, creates every settings table and inserts two INFO
  // rows. While this connection stays open, those rows remain in the -wal file.
  std::string sql = "PRAGMA journal_mode=WAL;";
  for (const auto& t : SettingsTables()) sql += std::string(t.CreateSQL);
  sql += "insert into INFO (PARAMETR, DESCRIPTION) values ('SELF', 'MASTER'), ('MVERSION', '3');";
  ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(std::filesystem::exists(path + "-wal"));

  const auto tables = RunCtl({"file", "tables", path});
  EXPECT_EQ(tables.exitCode, ExitOK) << tables.err;
  EXPECT_NE(tables.out.find("\nINFO\t2\n"), std::string::npos) << tables.out;

  const auto dump = RunCtl({"file", "dump", path, "INFO"});
  ASSERT_EQ(dump.exitCode, ExitOK) << dump.err;
  TMemDataWithXML info;
  info.LoadFromString(dump.out);
  ASSERT_EQ(info.RecordCount(), 2);
  EXPECT_EQ(info.CellText(1, info.FieldIndex("PARAMETR")), "MVERSION");

  {
    auto db = OpenAsNodeWindow(path);
    TMemDataWithXML loaded;
    // GetXMLDSFromDB reads through the connection the node window uses, so it has to see the WAL
    // rows as well.
    loaded.LoadFromString(GetXMLDSFromDB(*db, "INFO"));
    EXPECT_EQ(loaded.RecordCount(), 2);
  }
  // The default connection is closed before the log is checked and before the other program's
  // connection closes.
  DefaultConnection().reset();
  EXPECT_EQ(NewLog().find("ERR"), std::string::npos) << NewLog();

  sqlite3_close(other);
  // Bytes 18 and 19 of the header are 2 in WAL mode.
  EXPECT_EQ(test::ReadBytes(path).substr(18, 2), std::string("\x02\x02"));
}

TEST_F(TQel8ctlFile, BadFilesAndCommandLines) {
  const std::string absent = FDir.File("absent.VYL");
  const auto noFile = RunCtl({"file", "tables", absent});
  EXPECT_EQ(noFile.exitCode, ExitLocal);
  // A missing file is reported and is never created.
  EXPECT_EQ(noFile.err, "qel8ctl file: no such file: " + absent + "\n");
  EXPECT_FALSE(std::filesystem::exists(absent));

  const std::string text = FDir.File("text.VYL");
  test::WriteBytes(text, std::string(2000, 'x'));
  const auto notDb = RunCtl({"file", "dump", text, "INFO"});
  EXPECT_EQ(notDb.exitCode, ExitLocal);
  EXPECT_EQ(notDb.err, "qel8ctl file: " + text + ": file is not a database\n");
  // The text file is neither rewritten nor truncated by the failed open.
  EXPECT_EQ(test::ReadBytes(text), std::string(2000, 'x'));

  // Each of these lacks a required argument, names an unknown subcommand, or passes the password
  // on the command line, and each exits with ExitUsage.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"file"},
                                               {"file", "tables"},
                                               {"file", "dump", text},
                                               {"file", "list", text},
                                               {"scramble", "secret"}}) {
    EXPECT_EQ(RunCtl(args).exitCode, ExitUsage) << args.back();
  }
}

TEST_F(TQel8ctlFile, ScrambleFromStandardInput) {
  // Pointing --ini at a file that does not exist makes the built-in key apply.
  const std::string noIni = "--ini=" + FDir.File("none.ini");
  const auto scrambled = RunCtl({"scramble", noIni}, "secret\n");
  EXPECT_EQ(scrambled.exitCode, ExitOK);
  EXPECT_EQ(scrambled.out, "CYgJegmICXoJfQmM\n");
  // A trailing CR LF is stripped before unscrambling, so the original text comes back.
  EXPECT_EQ(RunCtl({"unscramble", noIni}, "CYgJegmICXoJfQmM\r\n").out, "secret\n");
  // Empty input scrambles to an empty line.
  EXPECT_EQ(RunCtl({"scramble", noIni}, "").out, "\n");

  const std::string ini = FDir.File("keyed.ini");
  test::WriteBytes(ini, "[Security]\nScrambleKey={00000000-0000-0000-0000-000000000000}\n");
  // --ini also takes its value as the next argument. A ScrambleKey in the [Security] section
  // replaces the built-in key, so the same input gives a different result.
  EXPECT_EQ(RunCtl({"scramble", "--ini", ini}, "secret").out, "CBoIDAgaCAwIDwge\n");

  test::WriteBytes(ini, "[Security]\nScrambleKey=not-a-guid\n");
  const auto refused = RunCtl({"scramble", "--ini", ini}, "secret");
  // A ScrambleKey that is not GUID text triggers a warning on standard error, and the built-in
  // key's result is still printed.
  EXPECT_EQ(refused.out, "CYgJegmICXoJfQmM\n");
  EXPECT_EQ(refused.err,
            "qel8ctl: Security/ScrambleKey in " + ini + " is not a GUID text; the built-in key is used\n");

  const auto damaged = RunCtl({"unscramble", noIni}, "#not base64#");
  // Input that is not scrambled output fails with ExitFailed and prints nothing on standard
  // output.
  EXPECT_EQ(damaged.exitCode, ExitFailed);
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(damaged.err, "qel8ctl unscramble: the input is not a scrambled password\n");

  // One line is read, and only so far: a file handed over by mistake is refused, never scrambled whole.
  EXPECT_EQ(RunCtl({"scramble", noIni}, "secret\nsecond line\n").out, "CYgJegmICXoJfQmM\n");
  // Four MiB with no newline is over the single-line limit for both commands, so each exits with
  // ExitUsage before writing any output.
  const std::string huge(4 * 1024 * 1024, 'x');
  for (const char* command : {"scramble", "unscramble"}) {
    const auto tooLong = RunCtl({command, noIni}, huge);
    EXPECT_EQ(tooLong.exitCode, ExitUsage) << command;
    EXPECT_EQ(tooLong.out, "") << command;
    EXPECT_NE(tooLong.err.find("bytes (one line is read)"), std::string::npos) << tooLong.err;
  }
}

}  // namespace
}  // namespace qel::ctl
