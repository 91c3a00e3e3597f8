/*
 * Tests TIniFile on real files in a temporary folder. Writes must change only the bytes of the
 * target line, keeping the line endings, byte-order mark, UTF-16 byte order, comments and unknown
 * lines. Reads match section and key names in any case, trim blanks, and take the last of
 * duplicate keys. A refused write throws a runtime_error that begins "Unable to write to <path>"
 * and leaves the file as it was. Writes go through a lock on "<path>.lock", so writers in two
 * processes both keep their keys. Finally, TQEL8Client::Init adds its instance GUID to a UTF-16
 * file without disturbing what is already there.
 */
#include "protocol/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fileio/FileLock.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "support/TempDir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// UTF-16 bytes of text, little- or big-endian, without adding a byte-order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  // Each UTF-16 code unit becomes two bytes, and only their order depends on bigEndian: 'A'
  // (0x0041) gives 0x41 0x00 little-endian and 0x00 0x41 big-endian.
  std::string out;
  for (const char16_t unit : text) {
    const auto low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

TEST(IniFile, WritingAKeyChangesOnlyItsLine) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    bool remove;                        // DeleteKey instead of WriteString
    std::string section, key, value;
    // The exact bytes expected in the file after the single write or delete.
    std::string after;
  };
  // Section and key names are matched in any case ("cs" finds "[CS]"), and of duplicate keys the
  // write lands on the last one, which is the one that reads. The s suffix keeps the embedded NUL
  // inside the std::string; a plain literal would end at it.
  const Case cases[] = {
      {"CR LF, comments, unknown lines and duplicates: the last duplicate is the one that reads",
       "; admin notes\r\n[CS]\r\nurl1 = http://a\r\njunk line\r\nURL1=http://b\r\n\r\n# "
       "colours\r\n[Color]\r\n"
       "Master=123\r\n",
       false, "cs", "Url1", "http://c",
       "; admin notes\r\n[CS]\r\nurl1 = http://a\r\njunk line\r\nURL1=http://c\r\n\r\n# "
       "colours\r\n[Color]\r\n"
       "Master=123\r\n"},
      {"blanks around the value stay", "[CS]\n  url1 =  old  \n", false, "CS", "url1", "new",
       "[CS]\n  url1 =  new  \n"},
      {"new key after the section's last entry, not after the comment that opens the next section",
       "[CS]\r\nurl1=a\r\n\r\n; colours\r\n[Color]\r\nMaster=1\r\n", false, "CS", "url2", "b",
       "[CS]\r\nurl1=a\r\nurl2=b\r\n\r\n; colours\r\n[Color]\r\nMaster=1\r\n"},
      {"new key in the last block of a section given twice",
       "[CS]\nurl1=a\n[Color]\nMaster=1\n[cs]\nurl2=b\n", false, "CS", "url3", "c",
       "[CS]\nurl1=a\n[Color]\nMaster=1\n[cs]\nurl2=b\nurl3=c\n"},
      {"new key in the last section of a file without a final line break", "[CS]\nurl1=a", false, "CS",
       "url2", "b", "[CS]\nurl1=a\nurl2=b"},
      {"new section after a last line without a line break", "[CS]\nurl1=a", false, "Cl_TYPE", "i_Guid", "G",
       "[CS]\nurl1=a\n[Cl_TYPE]\ni_Guid=G"},
      {"lone CR line breaks", "[CS]\rurl1=a\r", false, "CS", "url2", "b", "[CS]\rurl1=a\rurl2=b\r"},
      {"a NUL byte hides nothing after it", "[CS]\nurl1=a\0b\n[Cl_TYPE]\ni_Guid=OLD\n"s, false, "Cl_TYPE",
       "i_Guid", "NEW", "[CS]\nurl1=a\0b\n[Cl_TYPE]\ni_Guid=NEW\n"s},
      {"a \"[\" line without \"]\" ends the section before it", "[CS]\nurl1=a\n[Color\nurl2=b\n", false, "CS",
       "url2", "c", "[CS]\nurl1=a\nurl2=c\n[Color\nurl2=b\n"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[CS]\nurl1=a\n", false, "CS", "url1", "b",
       "\xEF\xBB\xBF[CS]\nurl1=b\n"},
      {"UTF-16 LE with byte-order mark",
       "\xFF\xFE"s + Utf16(u"[CS]\r\nurl1=http://узел\r\n[Cl_TYPE]\r\ni_Guid=\r\n", false), false, "Cl_TYPE",
       "i_Guid", "{G}",
       "\xFF\xFE"s + Utf16(u"[CS]\r\nurl1=http://узел\r\n[Cl_TYPE]\r\ni_Guid={G}\r\n", false)},
      {"UTF-16 BE with byte-order mark, new section", "\xFE\xFF"s + Utf16(u"[CS]\nurl1=a\n", true), false,
       "Cl_TYPE", "i_Guid", "{G}", "\xFE\xFF"s + Utf16(u"[CS]\nurl1=a\n[Cl_TYPE]\ni_Guid={G}\n", true)},
      {"no file", std::nullopt, false, "Cl_TYPE", "i_Guid", "{G}", "[Cl_TYPE]\ni_Guid={G}\n"},
      {"delete takes every line of the key and nothing else", "[CS]\r\nurl1=a\r\n; keep\r\nURL1=b\r\nurl2=c",
       true, "cs", "url1", "", "[CS]\r\n; keep\r\nurl2=c"},
      {"delete in a UTF-16 file", "\xFF\xFE"s + Utf16(u"[CS]\r\nurl1=a\r\nurl2=b\r\n", false), true, "CS",
       "url1", "", "\xFF\xFE"s + Utf16(u"[CS]\r\nurl2=b\r\n", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    const std::string path = dir.File("client.ini");
    // With before set to nullopt, no file is written, so WriteString has to create the file.
    if (c.before) test::WriteBytes(path, *c.before);
    TIniFile ini(path);
    if (c.remove)
      ini.DeleteKey(c.section, c.key);
    else
      ini.WriteString(c.section, c.key, c.value);
    // Only the file's bytes are compared, so any change to the line-ending or encoding handling
    // shows up here.
    EXPECT_EQ(test::ReadBytes(path), c.after);
    const std::string expected = c.remove ? "<none>" : c.value;
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), expected);
    EXPECT_EQ(TIniFile(path).ReadString(c.section, c.key, "<none>"), expected);
  }
}

TEST(IniFile, ReadsNamesValuesAndEncodings) {
  test::TTempDir dir;
  const std::string path = dir.File("client.ini");
  // Lines here cover each case: a key before any section, which reads under section ""; a section
  // line with blanks and trailing text; a padded key and value; a value with quotes or " ;"; a
  // commented key; a line with no key; a line with no '='; a duplicate URL1; a key on the same
  // line as "[Color]"; and a second block of a section written in lower case.
  test::WriteBytes(path,
                   "top=before any section\n"
                   "[ CS ] trailing text\n"
                   "  url1 = http://a  \n"
                   "url2=\"quoted\"\n"
                   "url3=x ;not a comment\n"
                   ";url4=commented\n"
                   "=no key\n"
                   "no equals sign\n"
                   "URL1=http://b\n"
                   "[Color]Master=1\n"
                   "Slave=2\n"
                   "[cs]\n"
                   "url5=\n");
  TIniFile ini(path);
  const std::pair<std::pair<const char*, const char*>, const char*> reads[] = {
      {{"", "top"}, "before any section"}, {{"cs", "URL1"}, "http://b"},
      {{"CS", "url2"}, "\"quoted\""},      {{"CS", "url3"}, "x ;not a comment"},
      {{"CS", "url4"}, "<none>"},          {{"Color", "Master"}, "<none>"},
      {{"color", "slave"}, "2"},           {{"CS", "url5"}, ""},
  };
  for (const auto& [where, value] : reads)
    EXPECT_EQ(ini.ReadString(where.first, where.second, "<none>"), value)
        << where.first << "/" << where.second;
  // Key names from both CS blocks come back once each, in the order first seen and as first
  // spelled. url1 appears once despite URL1, and the commented url4 is left out.
  EXPECT_EQ(ini.ReadSection("Cs"), (std::vector<std::string>{"url1", "url2", "url3", "url5"}));

  // The same content is written in both UTF-16 byte orders, each with its own byte-order mark.
  for (const bool bigEndian : {false, true}) {
    test::WriteBytes(
        path,
        (bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s) +
            Utf16(u"[CS]\r\nurl1=http://узел:8080/\r\n[CONNECTION]\r\nConnectTimeout=$10\r\n", bigEndian));
    TIniFile utf16(path);
    EXPECT_EQ(utf16.ReadString("CS", "url1", ""), "http://узел:8080/") << bigEndian;
    // The "$" prefix makes the value hexadecimal: $10 is read as 16.
    EXPECT_EQ(utf16.ReadInteger("CONNECTION", "ConnectTimeout", 0), 16) << bigEndian;
  }
}

TEST(IniFile, RefusedWritesLeaveTheFileAlone) {
  test::TTempDir dir;
  // Something that cannot be read is never written over, whoever runs the test.
  const std::string folder = dir.File("folder.ini");
  // The ini path is taken by a directory that holds a file of its own, so a write must not replace
  // it.
  fs::create_directory(folder);
  test::WriteBytes(folder + "/keep", "keep");
  const std::string fifo = dir.File("fifo.ini");
  // A FIFO at the ini path: opening it for reading would block if no writer were present.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {folder, fifo}) {
    TIniFile ini(path);  // a FIFO must not block the read
    // A path that cannot be read as a file yields no keys rather than an error.
    EXPECT_EQ(ini.ReadSection("CS"), std::vector<std::string>{});
    for (const bool remove : {false, true}) {
      try {
        if (remove)
          ini.DeleteKey("CS", "url1");
        else
          ini.WriteString("CS", "url1", "http://a");
        ADD_FAILURE() << path << " written";
      } catch (const std::runtime_error& e) {
        // Both WriteString and DeleteKey must refuse the path with the bare message, with no
        // suffix.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
      }
    }
  }
  // The directory's contents survive, and the FIFO is still a FIFO and has not been replaced by a
  // regular file.
  EXPECT_EQ(test::ReadBytes(folder + "/keep"), "keep");
  EXPECT_TRUE(fs::is_fifo(fifo));

  // Names and values that would read back as something else.
  const std::string path = dir.File("client.ini");
  test::WriteBytes(path, "[CS]\nurl1=a\n");
  TIniFile ini(path);
  // Each value, key or section name would change what the file reads back as. The line break in
  // the value would add a section and a key, a key holding '=' or starting with ';' would read
  // differently, and a section name holding ']' would close its line early. Each is refused with
  // the reason added after the path.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"CS", "url2", "http://x\n[Security]\nScrambleKey=y"}, ": the value of url2 holds a line break"},
      {{"CS", "url=2", "x"}, ": the key name \"url=2\" does not fit a key line"},
      {{"CS", ";url2", "x"}, ": the key name \";url2\" does not fit a key line"},
      {{"CS]", "url2", "x"}, ": the section name \"CS]\" does not fit a section line"},
  };
  for (const auto& [args, message] : refused) {
    try {
      ini.WriteString(args[0], args[1], args[2]);
      ADD_FAILURE() << args[1] << " written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + message);
    }
  }
  // None of the refused writes changed a byte.
  EXPECT_EQ(test::ReadBytes(path), "[CS]\nurl1=a\n");
}

TEST(IniFile, WritersInTwoProcessesKeepEachOthersKeys) {
  test::TTempDir dir;
  const std::string path = dir.File("client.ini");
  test::WriteBytes(path, "[CONNECTION]\nSendTimeout=5000\n");
  constexpr int kKeys = 200;
  std::vector<pid_t> writers;
  for (const char* who : {"a", "b"}) {
    // Two child processes each write 200 keys, opening a new TIniFile for every key, so their
    // read-modify-write cycles interleave.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, _exit ends the process without running atexit handlers or test-framework
    // teardown. The exit status, 0 or 1, tells the parent whether any write threw.
    if (pid == 0) {
      int status = 0;
      try {
        for (int i = 0; i < kKeys; ++i) TIniFile(path).WriteString("Keys", who + std::to_string(i), "v");
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    writers.push_back(pid);
  }
  for (const pid_t pid : writers) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }
  const TIniFile ini(path);
  // 400 keys means neither writer overwrote a key the other had just added. This needs the lock to
  // cover the whole read-modify-write cycle.
  EXPECT_EQ(ini.ReadSection("Keys").size(), 2u * kKeys);
  // The key that existed before either writer started survives both.
  EXPECT_EQ(ini.ReadString("CONNECTION", "SendTimeout", ""), "5000");
}

TEST(IniFile, AWriteThatCannotHaveTheLockSaysSo) {
  test::TTempDir dir;
  const std::string path = dir.File("client.ini");
  test::WriteBytes(path, "[CS]\nurl1=a\n");
  TIniFile ini(path);
  {
    // The test holds the lock file itself, as another writer would, so the write below cannot take
    // it.
    const TFileLock held(path + ".lock", std::chrono::milliseconds(0));
    try {
      ini.WriteString("CS", "url2", "b");
      ADD_FAILURE() << "written past the lock";
    } catch (const std::runtime_error& e) {
      // The message names the lock file and the 5000 ms figure after the path.
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ": cannot lock " + path +
                                           ".lock: another process has held it for 5000 ms");
    }
  }
  EXPECT_EQ(test::ReadBytes(path), "[CS]\nurl1=a\n");
  // Once held goes out of scope at the closing brace, the same ini object can write again.
  ini.WriteString("CS", "url2", "b");
  EXPECT_EQ(TIniFile(path).ReadString("CS", "url2", ""), "b");
}

TEST(IniFile, ClientStartKeepsTheServersOfAUtf16File) {
  test::TTempDir dir;
  InitLogIn("log_Client", dir.Path() + "Logs");
  const std::string path = dir.File("qel8manager.ini");
  const std::string before =
      "\xFF\xFE"s + Utf16(u"; кластер\r\n[CS]\r\nurl1=http://a/soap\r\nurl2=http://b/soap\r\n", false);
  test::WriteBytes(path, before);

  TQEL8Client first;
  // Init reads the server URLs from the UTF-16 file. It also generates an instance GUID and stores
  // it under a new [Cl_TYPE] section.
  EXPECT_EQ(first.Init(path), 0);
  EXPECT_EQ(first.CSURLs(), (TArrayOfURL{"http://a/soap", "http://b/soap"}));
  const std::string firstGuid = first.IGUID();
  // Copying char by char into a u16string is right only because the GUID text is ASCII.
  const std::u16string guid(firstGuid.begin(), firstGuid.end());  // ASCII
  // The new section is appended in UTF-16 LE with CR LF after the untouched original bytes,
  // comment included.
  EXPECT_EQ(test::ReadBytes(path), before + Utf16(u"[Cl_TYPE]\r\ni_Guid=" + guid + u"\r\n", false));

  TQEL8Client second;
  EXPECT_EQ(second.Init(path), 0);
  // A second client finds the stored GUID and reuses it instead of generating a new one.
  EXPECT_EQ(second.IGUID(), first.IGUID());
  DoneLog();
}

}  // namespace
}  // namespace qel
