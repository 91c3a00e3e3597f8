// qel8ctl file tables / file dump / scramble / unscramble: settings files and stored passwords from the
// command line. Files are opened read-only; passwords come on stdin, never on the command line.
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ClientSetup.h"
#include "CommandRegistry.h"
#include "logging/Log.h"
#include "store/Schema.h"
#include "store/ScramblePassword.h"
#include "store/SettingsFile.h"
#include "text/GuidText.h"

namespace qel::ctl {
namespace {

// A settings file opened for reading only: a diagnostic must neither create a missing file nor touch one.
std::unique_ptr<TSQLiteConnection> OpenForReading(const std::string& path, TCommandIO& io) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    io.err << "qel8ctl file: no such file: " << path << "\n";
    return nullptr;
  }
  auto connection = std::make_unique<TSQLiteConnection>(path, true);
  connection->Connect();
  TuneConnection(*connection);
  return connection;
}

// Every failure here is local: the file is missing, is no settings file, or lacks the table.
int RunFileCommand(const std::vector<std::string>& args, TCommandIO& io, bool dump) {
  const std::string name = dump ? "file dump" : "file tables";
  const auto words = PositionalArgs(args);
  const auto problem =
      dump ? CheckWords(words, {"a settings file (FILE.VYL)", "a table name (such as MAPPING)"})
           : CheckWords(words, {"a settings file (FILE.VYL)"});
  if (problem) return UsageError(io, name, *problem);
  const std::string& path = words[0];
  try {
    auto connection = OpenForReading(path, io);
    if (!connection) return ExitLocal;
    TSettingsLock lock;
    TSQLiteQuery query(connection.get());
    if (!dump) {
      for (const auto& t : ListTables(query, &lock)) io.out << t.Name << "\t" << t.Rows << "\n";
    } else {
      const auto packet = ReadTablePacket(query, &lock, words[1]);
      if (!packet) {
        io.err << "qel8ctl file dump: no table \"" << words[1] << "\" in " << path << "\n";
        return ExitLocal;
      }
      io.out << *packet;
    }
  } catch (const std::exception& e) {
    io.err << "qel8ctl file: " << path << ": " << e.what() << "\n";
    return ExitLocal;
  }
  io.out.flush();
  return io.out ? ExitOK : ExitLocal;
}

int RunTables(const std::vector<std::string>& args, TCommandIO& io) {
  return RunFileCommand(args, io, false);
}
int RunDump(const std::vector<std::string>& args, TCommandIO& io) {
  return RunFileCommand(args, io, true);
}

// The key of --ini, or of qel8ctl.ini beside the tool; a refused key is reported and the built-in one used,
// as the program itself does.
TScrambleKey KeyOf(const std::vector<std::string>& args, TCommandIO& io) {
  const std::string ini = IniPathOf(args);
  const auto text = TScrambleKey::SettingInIniFile(ini);
  if (text && !text->empty() && !IsGUIDString(*text, TGuidCase::gcUpper))
    io.err << "qel8ctl: Security/ScrambleKey in " << ini << " is not a GUID text; the built-in key is used\n";
  return text ? TScrambleKey::FromSetting(*text) : TScrambleKey::Default();
}

// A scrambled password is longer than its text (a few bytes of its own per character at most).
constexpr std::size_t kMaxScrambledBytes = 8 * MaxSecretLineBytes;

int RunScramble(const std::vector<std::string>& args, TCommandIO& io, bool decode) {
  if (const auto problem = CheckWords(PositionalArgs(args), {}))
    return UsageError(io, decode ? "unscramble" : "scramble", *problem + " (the text comes on stdin)");
  const TScrambleKey key = KeyOf(args, io);
  // One line, bounded: a file or a device handed over by mistake is refused, not read to its end.
  const std::size_t limit = decode ? kMaxScrambledBytes : MaxSecretLineBytes;
  const auto line = ReadSecretLine(io.in, limit);
  if (!line) {
    io.err << "qel8ctl " << (decode ? "unscramble" : "scramble") << ": the text on stdin is longer than "
           << limit << " bytes (one line is read)\n";
    return ExitUsage;
  }
  const std::string& text = *line;
  const std::string result = ScramblePassword(text, decode, key);
  if (decode && result.empty() && !text.empty()) {
    io.err << "qel8ctl unscramble: the input is not a scrambled password\n";
    return ExitFailed;
  }
  io.out << result << "\n";
  io.out.flush();
  return io.out ? ExitOK : ExitLocal;
}

int RunScrambleCmd(const std::vector<std::string>& args, TCommandIO& io) {
  return RunScramble(args, io, false);
}
int RunUnscrambleCmd(const std::vector<std::string>& args, TCommandIO& io) {
  return RunScramble(args, io, true);
}

}  // namespace

constexpr std::string_view kFileExit =
    "0\tdone\n"
    "2\tusage or local error: no such file, not a settings file, or no such table";

QEL8CTL_COMMAND({
    .Name = "file tables",
    .Summary = "the tables of a settings file with their row counts",
    .Usage = "file tables FILE.VYL",
    .Description = "Lists the tables of a settings file and their row counts, one tab-separated line each. "
                   "The file is opened read-only: a missing file is not created, and one in use by another "
                   "program (WAL mode included) is read as it stands.",
    .ExitStatus = kFileExit,
    .Run = RunTables,
});
QEL8CTL_COMMAND({
    .Name = "file dump",
    .Summary = "one table of a settings file as a data packet",
    .Usage = "file dump FILE.VYL TABLE",
    .Description = "Writes one table of a settings file as a data packet on stdout. The file is opened "
                   "read-only.",
    .ExitStatus = kFileExit,
    .Run = RunDump,
});
QEL8CTL_COMMAND({
    .Name = "scramble",
    .Summary = "a password on stdin to its stored (scrambled) form",
    .Usage = "scramble [--ini FILE]",
    .Description = "Reads a password from stdin (its first line, at most 4096 bytes; the line end is "
                   "dropped) and writes the form a "
                   "settings file stores, scrambled with the [Security] ScrambleKey of the INI file or the "
                   "built-in key. The password never appears on the command line.",
    .Options = {IniOption},
    .ExitStatus = "0\tdone\n"
                  "2\tusage or local error",
    .Run = RunScrambleCmd,
});
QEL8CTL_COMMAND({
    .Name = "unscramble",
    .Summary = "a stored (scrambled) password on stdin back to its text",
    .Usage = "unscramble [--ini FILE]",
    .Description = "Reads the stored form of a password from stdin (its first line, at most 32768 bytes) and "
                   "writes the password, with the same key as scramble.",
    .Options = {IniOption},
    .ExitStatus = "0\tdone\n"
                  "1\tthe input is not a scrambled password\n"
                  "2\tusage or local error",
    .Run = RunUnscrambleCmd,
});

}  // namespace qel::ctl
