#include "store/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "StoreFixture.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

using TSettingsFile = test::TStoreTest;
namespace fs = std::filesystem;

size_t FilesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Fills a new settings file the way the pure mapping save does; the connection is closed on return.
void FillNewFile(const std::string& path) {
  T_SQLite_DB db;
  db.DB_SQLite_Path = path;
  ASSERT_EQ(db.SetConnect(false), 0);
  ASSERT_EQ(CreateMappingTables(db, SettingsLock().get()), 0);
  db.StartTransact(SettingsLock().get());
  db.ExecuteSQL("insert into INFO (PARAMETR, DESCRIPTION) values ('MVERSION', '7')", SettingsLock().get());
  db.StopTransact(SettingsLock().get());
}

TEST_F(TSettingsFile, ANewFileReplacesTheOldOneOnlyWhenComplete) {
  const std::string folder = FDir.Path() + "out/";
  fs::create_directory(folder);
  const std::string target = folder + "pure_map.vyl";
  test::WriteBytes(target, "the old settings");

  {
    TNewSettingsFile abandoned(target);
    EXPECT_EQ(fs::path(abandoned.WorkPath()).parent_path(), fs::path(target).parent_path());
    FillNewFile(abandoned.WorkPath());
    // No Commit: the save failed somewhere after writing began.
  }
  EXPECT_EQ(test::ReadBytes(target), "the old settings");
  EXPECT_EQ(FilesIn(folder), 1u);

  {
    TNewSettingsFile file(target);
    FillNewFile(file.WorkPath());
    file.Commit();
  }
  EXPECT_EQ(FilesIn(folder), 1u);
  TSQLiteConnection check(target);
  check.Connect();
  EXPECT_EQ(test::Rows(&check, "select count(*) from sqlite_master where type = 'table'"), "13\n");
  EXPECT_EQ(test::Rows(&check, "select PARAMETR, DESCRIPTION from INFO"), "MVERSION|7\n");
}

TEST_F(TSettingsFile, AFailedMoveKeepsWhatIsAtTheTarget) {
  // A folder stands where the file should go: the move fails and nothing at the target changes.
  const std::string target = FDir.File("taken.VYL");
  fs::create_directory(target);
  test::WriteBytes(target + "/keep.txt", "keep");
  {
    TNewSettingsFile file(target);
    FillNewFile(file.WorkPath());
    try {
      file.Commit();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Cannot write " + target + ": ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(test::ReadBytes(target + "/keep.txt"), "keep");
  EXPECT_EQ(FilesIn(FDir.Path()), 2u);  // the folder and the log folder; no work file is left behind
}

TEST_F(TSettingsFile, TablesAreReadAsTheNodeWindowLoadsThem) {
  const std::string path = FDir.File("read.VYL");
  FillNewFile(path);
  auto db = OpenAsNodeWindow(path);

  TMemDataWithXML info;
  info.ReadDataPacket(GetXMLDSFromDB(*db, "INFO"));
  EXPECT_EQ(info.FieldCount(), 4);  // RecId, ID, PARAMETR, DESCRIPTION
  EXPECT_EQ(info.RecordCount(), 1);
  EXPECT_EQ(info.CellText(0, info.FieldIndex("DESCRIPTION")), "7");

  // An empty table still gives its columns.
  TMemDataWithXML slaves;
  slaves.ReadDataPacket(GetXMLDSFromDB(*db, "SLAVES"));
  EXPECT_EQ(slaves.FieldCount(), 8);
  EXPECT_EQ(slaves.RecordCount(), 0);
  EXPECT_EQ(NewLog(), "");

  EXPECT_EQ(GetXMLDSFromDB(*db, "SRV_EXCHANGE2"), "");
  EXPECT_EQ(GetXMLDSFromDB(*db, "info"), "");  // the name must match exactly
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"[LOG] Table \"SRV_EXCHANGE2\" not found!",
                                                  "[LOG] Table \"info\" not found!"}));

  // A value its column's declared type cannot hold keeps the table readable, with a warning.
  db->ExecuteSQL("insert into VERSIONS (BASE) values ('x')", SettingsLock().get());
  const size_t before = NewLines().size();
  TMemDataWithXML versions;
  versions.ReadDataPacket(GetXMLDSFromDB(*db, "VERSIONS"));
  EXPECT_EQ(versions.Field(versions.FieldIndex("BASE")).DataType, TFieldType::ftString);
  EXPECT_EQ(versions.CellText(0, versions.FieldIndex("BASE")), "x");
  const auto lines = NewLines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines[before],
            "[WARNING] VERSIONS.BASE: row 1 holds a value that is no INTEGER; the column is read as string");

  const auto tables = ListTables(*db->qChangeTAB, SettingsLock().get());
  ASSERT_EQ(tables.size(), 13u);
  EXPECT_EQ(tables[1].Name, "INFO");
  EXPECT_EQ(tables[1].Rows, 1);
  EXPECT_EQ(tables[7].Name, "VERSIONS");
  EXPECT_EQ(tables[7].Rows, 1);
}

}  // namespace
}  // namespace qel
