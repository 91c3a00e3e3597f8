/*
 * Tests how the program picks its config and log folders. ChooseDataFolders is checked on its own
 * against a table of program folders, writability and XDG environments, and ProcessXdgEnv against
 * the real environment, which TEnvVar changes for one scope at a time. The FolderWritable probe is
 * checked for leaving no file behind and for seeing a read-only folder; root drops to an
 * unprivileged user in a forked child for that check. DataFoldersFor is checked for creating
 * fallback folders with mode 0700, and DefaultIniPath for placing the INI file beside the test
 * program.
 */
#include "logging/DataFolders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "logging/Log.h"
#include "support/TempDir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// One row of the chooser table: the program folder, whether it is writable, the environment given,
// and the Config and Logs paths expected, each ending in a slash.
struct TChoiceCase {
  const char* what;
  std::string exeFolder;
  bool writable;
  TXdgEnv env;
  std::string config;
  std::string logs;
};

TEST(DataFolders, ChoiceFollowsWritabilityAndXdgRules) {
  // Reading the cases, the three fields are the home folder, the XDG config base and the XDG state
  // base.
  const TXdgEnv full{"/home/u", "/x/cfg", "/x/state"};
  const TXdgEnv none{"/home/u", "", ""};
  const TChoiceCase cases[] = {
      {"writable folder wins over XDG", "/opt/q/", true, full, "/opt/q/", "/opt/q/Logs/"},
      {"folder without its slash", "/opt/q", true, full, "/opt/q/", "/opt/q/Logs/"},
      {"XDG variables set", "/usr/bin/", false, full, "/x/cfg/qel8manager/", "/x/state/qel8manager/Logs/"},
      {"XDG variables with trailing slashes",
       "/usr/bin/",
       false,
       {"/home/u", "/x/cfg/", "/x/state/"},
       "/x/cfg/qel8manager/",
       "/x/state/qel8manager/Logs/"},
      {"XDG unset or empty", "/usr/bin/", false, none, "/home/u/.config/qel8manager/",
       "/home/u/.local/state/qel8manager/Logs/"},
      {"relative XDG is ignored",
       "/usr/bin/",
       false,
       {"/home/u/", "cfg", "./state"},
       "/home/u/.config/qel8manager/",
       "/home/u/.local/state/qel8manager/Logs/"},
      {"no HOME, XDG set",
       "/usr/bin/",
       false,
       {"", "/x/cfg", "/x/state"},
       "/x/cfg/qel8manager/",
       "/x/state/qel8manager/Logs/"},
      {"no HOME, one XDG variable",
       "/usr/bin/",
       false,
       {"", "", "/x/state"},
       "/usr/bin/",
       "/x/state/qel8manager/Logs/"},
      {"no HOME, no XDG: nowhere else to go",
       "/usr/bin/",
       false,
       {"", "", ""},
       "/usr/bin/",
       "/usr/bin/Logs/"},
      {"relative HOME is no home", "/usr/bin/", false, {"home/u", "", ""}, "/usr/bin/", "/usr/bin/Logs/"},
  };
  // Each folder falls back on its own: with no HOME and only a state base, Logs goes under that
  // base while Config stays in the program folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TDataFolders got = ChooseDataFolders(c.exeFolder, c.writable, c.env);
    EXPECT_EQ(got.Config, c.config);
    EXPECT_EQ(got.Logs, c.logs);
    // Fallback depends only on writability, so it stays true even when both folders end up in the
    // program folder because there is nowhere else to go.
    EXPECT_EQ(got.Fallback, !c.writable);
  }
}

// Sets an environment variable (nullopt: unsets it) for the scope.
class TEnvVar {
 public:
  // Keeps the old value before changing it so the destructor can put it back; a variable that was
  // unset keeps FOld empty and is unset again.
  TEnvVar(const char* name, std::optional<std::string> value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    Set(value);
  }
  ~TEnvVar() { Set(FOld); }
  // Copying is refused so that two objects can never restore the same variable.
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(FName, value->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  const char* FName;
  std::optional<std::string> FOld;
};

// Inside the block an empty XDG_CONFIG_HOME must count as unset, just like the XDG_STATE_HOME that
// really is unset.
TEST(DataFolders, ProcessEnvironmentTreatsEmptyAsUnsetAndFindsHomeWithoutHOME) {
  {
    TEnvVar home("HOME", "/home/u");
    TEnvVar config("XDG_CONFIG_HOME", "");
    TEnvVar state("XDG_STATE_HOME", std::nullopt);
    const TDataFolders got = ChooseDataFolders("/usr/bin", false, ProcessXdgEnv());
    EXPECT_EQ(got.Config, "/home/u/.config/qel8manager/");
    EXPECT_EQ(got.Logs, "/home/u/.local/state/qel8manager/Logs/");
  }
  // With HOME unset for the rest of the test, the home folder is expected to come from the
  // password entry of the real user id.
  TEnvVar home("HOME", std::nullopt);
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(ProcessXdgEnv().Home, account->pw_dir);
}

bool Empty(const std::string& folder) {
  return fs::is_empty(folder);
}

TEST(DataFolders, ProbeLeavesNoTraceAndSkipsAnotherProbesFile) {
  test::TTempDir dir;
  EXPECT_TRUE(FolderWritable(dir.Path()));
  EXPECT_TRUE(Empty(dir.Path()));
  // A probe name already taken (another process, or a leftover) is neither an answer nor ours to remove.
  const std::string taken = dir.File(".qel8-write-probe-" + std::to_string(::getpid()) + "-0");
  test::WriteBytes(taken, "x");
  EXPECT_TRUE(FolderWritable(dir.Path()));
  EXPECT_EQ(test::ReadBytes(taken), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  // A folder that does not exist reports as not writable.
  EXPECT_FALSE(FolderWritable(dir.File("missing")));
}

// Root writes into a read-only folder regardless of its mode bits, so the read-only case runs in a child
// process as the unprivileged "nobody" (65534) when the tests run as root. Exit code: 0 when the probe said
// what the modes mean, 1 when it did not, 2 when the user could not be switched.
int ProbeAsUnprivileged(const std::string& readOnly, const std::string& writable) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Only root has to change user. Any other user already lacks write access to a 0555 folder.
    if (::geteuid() == 0) {
      const gid_t nobody = 65534;
      // Groups are dropped first, then the gid and then the uid: once the uid is no longer root
      // the process can no longer change its groups or its gid.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0)
        ::_exit(2);
    }
    // Empty(writable) also checks that the probe removed its file from the writable folder.
    const bool right = !FolderWritable(readOnly) && FolderWritable(writable) && Empty(writable);
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  // Returns -1 when fork fails, the wait fails or the child was ended by a signal, so the test's
  // expectation of 0 fails.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(DataFolders, ProbeSeesAReadOnlyFolder) {
  test::TTempDir dir;
  const std::string readOnly = dir.File("ro");
  const std::string writable = dir.File("rw");
  fs::create_directory(readOnly);
  fs::create_directory(writable);
  // Reachable and (for rw) writable by the unprivileged user the child may become.
  ::chmod(dir.Path().c_str(), 0755);
  ::chmod(readOnly.c_str(), 0555);
  ::chmod(writable.c_str(), 0777);
  EXPECT_EQ(ProbeAsUnprivileged(readOnly, writable), 0);
}

// The program folder does not exist, so it cannot be written and the XDG bases set inside the temp
// folder are used.
TEST(DataFolders, FallbackCreatesPrivateFolders) {
  test::TTempDir dir;
  TEnvVar config("XDG_CONFIG_HOME", dir.File("cfg"));
  TEnvVar state("XDG_STATE_HOME", dir.File("deep/state"));
  const TDataFolders got = DataFoldersFor(dir.File("no-such-program-folder"));
  EXPECT_TRUE(got.Fallback);
  EXPECT_EQ(got.Config, dir.File("cfg/qel8manager/"));
  EXPECT_EQ(got.Logs, dir.File("deep/state/qel8manager/Logs/"));
  // Folders in between, such as "deep", are checked too. Every folder the call creates must be a
  // directory that only its owner can use.
  for (const std::string made : {"cfg", "cfg/qel8manager", "deep", "deep/state/qel8manager/Logs"}) {
    SCOPED_TRACE(made);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(made).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(DataFolders, DefaultIniPathIsBesideAWritableProgram) {
  // The test program's own folder is the build output, which the build could write.
  EXPECT_EQ(DefaultIniPath("qel8ctl.ini"), ExecutableFolder() + "qel8ctl.ini");
}

}  // namespace
}  // namespace qel
