// Every writer that replaces a user's file keeps the file's mode and a symbolic link, and a failure on the
// way leaves the old bytes and no work file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fileio/SysCalls.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"
#include "packets/TableFixture.h"
#include "protocol/IniFile.h"
#include "store/SettingsFile.h"
#include "support/FileTree.h"
#include "support/TempDir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::ModeOf;
using test::Tree;

// Returns the first column of the first row as text, or "<error>" when open, prepare or step
// fails; read-only opening never creates a missing file.
std::string SqlValue(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out = "<error>";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  // The handle is closed even after a failed open, since sqlite3_open_v2 can hand one back then.
  sqlite3_close(db);
  return out;
}

// One way of replacing a user's file, with the old bytes it starts from, a read-back check in its
// own format and its own error wording.
struct TWriter {
  const char* name;
  std::string oldBytes;
  std::function<void(const std::string& path)> write;
  // What the replaced file must hold (read back the writer's own way).
  std::function<void(const std::string& path)> check;
  // The error for a failed fsync and for a failed rename, with <P> for the path.
  std::string fsyncError, renameError;
};

std::vector<TWriter> Writers() {
  return {
      {"INI key", "[CS]\r\nurl1=a\r\n",
       [](const std::string& path) { TIniFile(path).WriteString("CS", "url2", "b"); },
       [](const std::string& path) {
         EXPECT_EQ(test::ReadBytes(path), "[CS]\r\nurl1=a\r\nurl2=b\r\n");
         // Reading with "cs" and "URL2" checks that section and key lookups ignore case.
         EXPECT_EQ(TIniFile(path).ReadString("cs", "URL2", ""), "b");
       },
       "Unable to write to <P>", "Unable to write to <P>"},
      {"new settings file", "the old settings",
       [](const std::string& path) {
         TNewSettingsFile file(path);
         sqlite3* db = nullptr;
         // The database is built in the work file, and Commit then moves it over the old settings.
         ASSERT_EQ(sqlite3_open(file.WorkPath().c_str(), &db), SQLITE_OK);
         const int rc = sqlite3_exec(db, "create table INFO (ID); insert into INFO values ('7')", nullptr,
                                     nullptr, nullptr);
         sqlite3_close(db);
         ASSERT_EQ(rc, SQLITE_OK);
         file.Commit();
       },
       [](const std::string& path) { EXPECT_EQ(SqlValue(path, "select ID from INFO"), "7"); },
       "Cannot write <P>: Input/output error", "Cannot write <P>: Invalid cross-device link"},
      {"SaveToFile", "the old packet",
       [](const std::string& path) {
         TMemDataWithXML table;
         test::DefineColumns(table, {{"NAME", TFieldType::ftString, 10}});
         test::AddRow(table, {{"NAME", "saved"}});
         table.SaveToFile(path, false);
       },
       [](const std::string& path) {
         TMemDataWithXML back;
         back.LoadFromFile(path);
         ASSERT_EQ(back.RecordCount(), 1);
         EXPECT_EQ(back.CellText(0, back.FieldIndex("NAME")), "saved");
       },
       "cannot write <P>: Input/output error", "cannot replace <P>: Invalid cross-device link"},
  };
}

// The user's file is private and reached either directly or through a relative link into another folder.
struct TLayout {
  const char* name;
  std::string given;  // the path the writer is given
  std::string real;   // the file behind it
};
const TLayout kLayouts[] = {{"private file", "user.file", "user.file"},
                            {"link to a private file", "user.file", "keep/user.file"}};

void Prepare(const std::string& dir, const TLayout& layout, const std::string& bytes) {
  if (layout.given != layout.real) {
    fs::create_directory(dir + "keep");
    // The relative target "keep/user.file" is taken from dir, where the link is made.
    fs::create_symlink(layout.real, dir + layout.given);
  }
  test::WriteBytes(dir + layout.real, bytes);
  ASSERT_EQ(::chmod((dir + layout.real).c_str(), 0600), 0);
}

TEST(ReplacingWriters, KeepModeAndLink) {
  for (const auto& writer : Writers()) {
    for (const auto& layout : kLayouts) {
      SCOPED_TRACE(std::string(writer.name) + ", " + layout.name);
      test::TTempDir dir;
      Prepare(dir.Path(), layout, writer.oldBytes);
      const auto before = Tree(dir.Path());

      writer.write(dir.File(layout.given));

      auto after = Tree(dir.Path());
      // The real file must have changed; putting the old bytes back in the copy then shows that
      // nothing else in the folder changed.
      EXPECT_NE(after[layout.real], writer.oldBytes);
      after[layout.real] = writer.oldBytes;
      EXPECT_EQ(after, before);  // the same names, the link unchanged, no work file left
      EXPECT_EQ(ModeOf(dir.File(layout.real)), 0600u);
      writer.check(dir.File(layout.given));
    }
  }
}

TEST(ReplacingWriters, AFailureKeepsTheOldBytesAndLeavesNoWorkFile) {
  struct TFault {
    TSysCall call;
    int err;
  };
  // Only the first fsync or rename fails, once for every writer and layout.
  const TFault faults[] = {{TSysCall::scFsync, EIO}, {TSysCall::scRename, EXDEV}};
  for (const auto& writer : Writers()) {
    for (const auto& fault : faults) {
      for (const auto& layout : kLayouts) {
        std::string expected = fault.call == TSysCall::scFsync ? writer.fsyncError : writer.renameError;
        SCOPED_TRACE(std::string(writer.name) + ", " + layout.name + ": " + expected);
        test::TTempDir dir;
        Prepare(dir.Path(), layout, writer.oldBytes);
        const auto before = Tree(dir.Path());
        const std::string path = dir.File(layout.given);
        expected.replace(expected.find("<P>"), 3, path);

        TSysCallFault broken(fault.call, 1, fault.err);
        try {
          writer.write(path);
          ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()), expected);
        }
        EXPECT_TRUE(broken.Fired());
        // After a failure the folder must match the snapshot: old bytes, the link as it was and no
        // work file.
        EXPECT_EQ(Tree(dir.Path()), before);
        EXPECT_EQ(ModeOf(dir.File(layout.real)), 0600u);
      }
    }
  }
}

TEST(ReplacingWriters, ATableThatCannotBeWrittenKeepsTheOldFile) {
  test::TTempDir dir;
  const std::string path = dir.File("table.xml");
  test::WriteBytes(path, "the old packet");
  TMemDataWithXML closed;  // no columns, never opened: there is no packet to write
  // An EDatabaseError fails the test, since the first matching clause wins; only another
  // runtime_error carrying the closed-dataset message passes.
  try {
    closed.SaveToFile(path, false);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError&) {
    ADD_FAILURE() << "raised again as a plain error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot perform this operation on a closed dataset");
  }
  // The failed save leaves the old packet and no other file.
  EXPECT_EQ(Tree(dir.Path()), (std::map<std::string, std::string>{{"table.xml", "the old packet"}}));
}

}  // namespace
}  // namespace qel
