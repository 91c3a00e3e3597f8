/*
 * Tests ReplaceFileContents and TFileReplacement from outside. Each test builds files and links in
 * a temporary folder, replaces one path, then compares the whole folder (Tree) and file modes with
 * a snapshot taken before, so any extra or missing name fails. TSysCallFault makes the nth call of
 * one system call fail with a chosen errno, and EFileReplaceError reports which step failed, the
 * errno and a message naming the path the caller gave. Work files sit beside the real target as
 * ".<name>.<tag>.tmp"; a later write removes those that no writer holds an flock on.
 */
#include "fileio/FileReplacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fileio/SysCalls.h"
#include "support/FileTree.h"
#include "support/TempDir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::ModeOf;
using test::Tree;

// Chmod after writing sets the exact mode whatever the umask; a failed ASSERT here ends only this
// helper, not the calling test.
void WriteWithMode(const std::string& path, const std::string& bytes, mode_t mode) {
  test::WriteBytes(path, bytes);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Sets the umask for one test; new files get 0666 & ~mask.
class TUmask {
 public:
  // umask returns the previous mask, which the destructor puts back, so other tests see the umask
  // they started with.
  explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
  ~TUmask() { ::umask(FOld); }

 private:
  mode_t FOld;
};

TEST(FileReplacement, KeepsModeAndWritesThroughLinks) {
  // With mask 027 a new file gets 0666 & ~027 = 0640, the mode expected below for the dangling
  // link and the new file, while existing files keep their own modes.
  const TUmask mask(027);
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> setup;
    std::string write;  // the path given to ReplaceFileContents
    std::string real;   // the file that must hold the new bytes
    mode_t mode;
  };
  const Case cases[] = {
      {"private file", [](const std::string& d) { WriteWithMode(d + "client.ini", "old", 0600); },
       "client.ini", "client.ini", 0600},
      {"setgid program mode", [](const std::string& d) { WriteWithMode(d + "run.sh", "old", 02750); },
       "run.sh", "run.sh", 02750},
      {"relative link",
       [](const std::string& d) {
         fs::create_directory(d + "real");
         WriteWithMode(d + "real/client.ini", "old", 0600);
         // The link's relative target is taken from the link's folder, so the bytes must land in
         // real/client.ini, not in a client.ini beside it.
         fs::create_symlink("real/client.ini", d + "client.ini");
       },
       "client.ini", "real/client.ini", 0600},
      {"absolute link to a relative link",
       [](const std::string& d) {
         WriteWithMode(d + "target.ini", "old", 0604);
         fs::create_symlink("target.ini", d + "middle.ini");
         // The absolute link points to a second, relative link, so two links have to be followed
         // to reach target.ini.
         fs::create_symlink(d + "middle.ini", d + "client.ini");
       },
       "client.ini", "target.ini", 0604},
      {"dangling link", [](const std::string& d) { fs::create_symlink("made.ini", d + "client.ini"); },
       "client.ini", "made.ini", 0640},
      {"new file", [](const std::string&) {}, "client.ini", "client.ini", 0640},
  };
  // Each case gets a fresh folder, so files from one case cannot affect the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    c.setup(dir.Path());
    // The snapshot is taken after setup, so only the real file's contents may differ afterwards; a
    // leftover work file shows up as an extra name.
    auto expected = Tree(dir.Path());
    expected[c.real] = "new contents\r\n";

    ReplaceFileContents(dir.File(c.write), "new contents\r\n");

    EXPECT_EQ(Tree(dir.Path()), expected);  // links unchanged, nothing else created
    EXPECT_EQ(ModeOf(dir.File(c.real)), c.mode);
  }
}

TEST(FileReplacement, ReplacesALinkItselfWhenAskedTo) {
  test::TTempDir dir;
  const std::string outside = dir.File("outside.txt"), link = dir.File("MAPPING.xml");
  WriteWithMode(outside, "keep", 0644);
  fs::create_symlink(outside, link);
  // lpReplace puts a regular file where the link was, instead of writing through it to
  // outside.txt.
  ReplaceFileContents(link, "table", TLinkPolicy::lpReplace);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadBytes(link), "table");
  EXPECT_EQ(test::ReadBytes(outside), "keep");
  // A dangling link is replaced too, and nothing is created where it pointed.
  const std::string dangling = dir.File("INFO.xml");
  fs::create_symlink(dir.File("nowhere/INFO.xml"), dangling);
  ReplaceFileContents(dangling, "info", TLinkPolicy::lpReplace);
  EXPECT_EQ(test::ReadBytes(dangling), "info");
  // Writing through this dangling link would have needed the missing folder; with lpReplace
  // nothing is made there.
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
}

// The work files beside path, by name.
std::vector<std::string> WorkFiles(const std::string& folder, const std::string& base) {
  // Names of the form ".<base>.*.tmp", sorted so comparisons do not depend on directory order. For
  // base "k.VYL", ".k.VYL.notours.tmp" matches and ".q.VYL.00000000abcd.tmp" does not.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("." + base + ".") && name.ends_with(".tmp")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplacement, TheNextWriteRemovesTheWorkFilesOfKilledWritersOnly) {
  test::TTempDir dir;
  const std::string path = dir.File("k.VYL");
  test::WriteBytes(path, "old");
  // A writer killed while filling its work file.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child kills itself right after writing, so no destructor or cleanup runs and its work file
  // stays behind, as after a crash.
  if (pid == 0) {
    TFileReplacement killed(path);
    killed.Write("half a settings file");
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Exactly one work file must be left by the killed writer.
  ASSERT_EQ(WorkFiles(dir.Path(), "k.VYL").size(), 1u);
  // One left by a writer of an older build, which took no lock; another file's work file; a live writer.
  test::WriteBytes(dir.File(".k.VYL.00000000abcd.tmp"), "older");
  test::WriteBytes(dir.File(".q.VYL.00000000abcd.tmp"), "another file's");
  test::WriteBytes(dir.File(".k.VYL.notours.tmp"), "not a work name");
  // An open descriptor holding LOCK_EX stands for a writer still filling its work file; the write
  // must leave this file alone.
  const int held = ::open(dir.File(".k.VYL.0000000000ff.tmp").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ReplaceFileContents(path, "new");
  EXPECT_EQ(test::ReadBytes(path), "new");
  EXPECT_EQ(WorkFiles(dir.Path(), "k.VYL"),
            (std::vector<std::string>{".k.VYL.0000000000ff.tmp", ".k.VYL.notours.tmp"}));
  EXPECT_TRUE(fs::exists(dir.File(".q.VYL.00000000abcd.tmp")));

  // Once its writer is gone, the next write takes it too.
  ::close(held);
  ReplaceFileContents(path, "newer");
  EXPECT_EQ(WorkFiles(dir.Path(), "k.VYL"), (std::vector<std::string>{".k.VYL.notours.tmp"}));
}

TEST(FileReplacement, KeepsOwnerAndGroup) {
  // Only root can chown a file to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  test::TTempDir dir;
  const std::string path = dir.File("shared.VYL");
  WriteWithMode(path, "old", 0640);
  // Any uid and gid other than the test's own will do; they need not exist.
  ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);

  ReplaceFileContents(path, "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test::ReadBytes(path), "new");

  // Someone else's file that cannot be given back to its owner is not taken over.
  TSysCallFault fault(TSysCall::scFchown, 1, EPERM);
  try {
    ReplaceFileContents(path, "taken");
    ADD_FAILURE() << "no error";
  } catch (const EFileReplaceError& e) {
    EXPECT_EQ(e.Step(), TReplaceStep::rsOwner);
    EXPECT_EQ(std::string(e.what()), "cannot keep the owner of " + path + ": Operation not permitted");
  }
  // The file keeps the contents from the write before, and no work file is left.
  EXPECT_EQ(Tree(dir.Path()), (std::map<std::string, std::string>{{"shared.VYL", "new"}}));
}

TEST(FileReplacement, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> setup;
    std::string write;
    TReplaceStep step;
    std::string message;  // after the path given
  };
  std::vector<Case> cases = {
      {"folder at the path",
       [](const std::string& d) {
         fs::create_directory(d + "client.ini");
         test::WriteBytes(d + "client.ini/keep", "keep");
       },
       "client.ini", TReplaceStep::rsRename, ": Is a directory"},
      {"missing folder", [](const std::string&) {}, "no-folder/client.ini", TReplaceStep::rsCreate,
       ": No such file or directory"},
      {"link loop",
       [](const std::string& d) {
         fs::create_symlink("b.ini", d + "a.ini");
         fs::create_symlink("a.ini", d + "b.ini");
       },
       "a.ini", TReplaceStep::rsResolve, ": Too many levels of symbolic links"},
  };
  // Root may write any file, so a write-protected file is only refused to other users.
  if (::geteuid() != 0) {
    cases.push_back({"write-protected file",
                     [](const std::string& d) { WriteWithMode(d + "ro.ini", "old", 0444); }, "ro.ini",
                     TReplaceStep::rsAccess, ": Permission denied"});
  }
  // Each message is the step's prefix, then the path as given, then ": " and the system's error
  // text.
  const std::map<TReplaceStep, std::string> wording = {
      {TReplaceStep::rsRename, "cannot replace "},
      {TReplaceStep::rsCreate, "cannot create a file beside "},
      {TReplaceStep::rsResolve, "cannot write "},
      {TReplaceStep::rsAccess, "cannot write "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    c.setup(dir.Path());
    const auto before = Tree(dir.Path());
    try {
      ReplaceFileContents(dir.File(c.write), "new");
      ADD_FAILURE() << "no error";
    } catch (const EFileReplaceError& e) {
      EXPECT_EQ(e.Step(), c.step);
      EXPECT_EQ(std::string(e.what()), wording.at(c.step) + dir.File(c.write) + c.message);
    }
    // A refusal must leave the folder exactly as setup made it.
    EXPECT_EQ(Tree(dir.Path()), before);
  }
}

TEST(FileReplacement, AFailedCallLeavesTheOldFileAndNoWorkFile) {
  struct Case {
    TSysCall call;
    int nth;
    int err;
    TReplaceStep step;
    std::string message;  // with <P> for the path
    bool replaced;        // the new contents are in place despite the error
  };
  // nth counts calls of that one system call during the write. The first open creates the work
  // file and the second opens the folder after the rename, so a failure there leaves the new
  // contents in place.
  const Case cases[] = {
      {TSysCall::scOpen, 1, ENOSPC, TReplaceStep::rsCreate,
       "cannot create a file beside <P>: No space left on device", false},
      {TSysCall::scFchmod, 1, EIO, TReplaceStep::rsMode, "cannot keep the mode of <P>: Input/output error",
       false},
      {TSysCall::scWrite, 1, ENOSPC, TReplaceStep::rsWrite, "cannot write <P>: No space left on device",
       false},
      {TSysCall::scFsync, 1, EIO, TReplaceStep::rsWrite, "cannot write <P>: Input/output error", false},
      {TSysCall::scRename, 1, EXDEV, TReplaceStep::rsRename, "cannot replace <P>: Invalid cross-device link",
       false},
      // Opening and flushing the folder come after the move.
      {TSysCall::scOpen, 2, EMFILE, TReplaceStep::rsSyncFolder,
       "cannot flush the folder of <P>: Too many open files", true},
      {TSysCall::scFsync, 2, EIO, TReplaceStep::rsSyncFolder,
       "cannot flush the folder of <P>: Input/output error", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    test::TTempDir dir;
    fs::create_directory(dir.File("real"));
    WriteWithMode(dir.File("real/client.ini"), "old", 0600);
    fs::create_symlink("real/client.ini", dir.File("client.ini"));
    const std::string path = dir.File("client.ini");
    auto expected = Tree(dir.Path());
    // Folder-flush failures come after the rename, so the new bytes are already in the target even
    // though an error is raised.
    if (c.replaced) expected["real/client.ini"] = "new";

    TSysCallFault fault(c.call, c.nth, c.err);
    try {
      ReplaceFileContents(path, "new");
      ADD_FAILURE() << "no error";
    } catch (const EFileReplaceError& e) {
      EXPECT_EQ(e.Step(), c.step);
      EXPECT_EQ(e.Error(), c.err);
      std::string message = c.message;
      // <P> becomes the link path handed to ReplaceFileContents, not the resolved file.
      message.replace(message.find("<P>"), 3, path);
      EXPECT_EQ(std::string(e.what()), message);
    }
    // Fired proves the fault was actually hit; a case whose call never ran would otherwise pass
    // with no error checked.
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(Tree(dir.Path()), expected);
    // The target keeps 0600 whether or not the new contents went in.
    EXPECT_EQ(ModeOf(dir.File("real/client.ini")), 0600u);
  }
}

TEST(FileReplacement, AWorkFileFilledFromOutsideIsCommittedOrRemoved) {
  test::TTempDir dir;
  fs::create_directory(dir.File("real"));
  WriteWithMode(dir.File("real/node.VYL"), "old", 0600);
  fs::create_symlink("real/node.VYL", dir.File("node.VYL"));
  const auto before = Tree(dir.Path());

  {
    TFileReplacement abandoned(dir.File("node.VYL"));
    // The work file lives in the target's folder (real/), not the link's, so the final rename
    // stays within one folder.
    EXPECT_EQ(fs::path(abandoned.WorkPath()).parent_path(),
              fs::path(dir.File("real/node.VYL")).parent_path());
    EXPECT_EQ(abandoned.TargetPath(), dir.Path() + "real/node.VYL");
    // The work file already has the target's mode before any bytes go into it.
    EXPECT_EQ(ModeOf(abandoned.WorkPath()), 0600u);
    test::WriteBytes(abandoned.WorkPath(), "half");
  }
  // Leaving the scope without Commit removes the work file, even though it was filled from
  // outside.
  EXPECT_EQ(Tree(dir.Path()), before);

  TFileReplacement file(dir.File("node.VYL"));
  test::WriteBytes(file.WorkPath(), "filled by another writer");
  // Commit moves in whatever the work file holds, so bytes written by another writer become the
  // file.
  file.Commit();
  auto expected = before;
  expected["real/node.VYL"] = "filled by another writer";
  EXPECT_EQ(Tree(dir.Path()), expected);
}

}  // namespace
}  // namespace qel
