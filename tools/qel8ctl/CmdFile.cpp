// qel8ctl file tables / file dump / scramble / unscramble: settings files and stored passwords from the
// command line. Files are opened read-only; passwords come on stdin, never on the command line.
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "CommandRegistry.h"
#include "logging/Log.h"
#include "store/Schema.h"
#include "store/ScramblePassword.h"
#include "store/SettingsFile.h"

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

int RunFile(const std::vector<std::string>& args, TCommandIO& io) {
  const auto words = PositionalArgs(args);
  const bool tables = words.size() == 2 && words[0] == "tables";
  const bool dump = words.size() == 3 && words[0] == "dump";
  if (!tables && !dump) return ExitUsage;
  const std::string& path = words[1];
  try {
    auto connection = OpenForReading(path, io);
    if (!connection) return ExitFailed;
    TSettingsLock lock;
    TSQLiteQuery query(connection.get());
    if (tables) {
      for (const auto& t : ListTables(query, &lock)) io.out << t.Name << "\t" << t.Rows << "\n";
    } else {
      const auto packet = ReadTablePacket(query, &lock, words[2]);
      if (!packet) {
        io.err << "qel8ctl file dump: no table \"" << words[2] << "\" in " << path << "\n";
        return ExitFailed;
      }
      io.out << *packet;
    }
  } catch (const std::exception& e) {
    io.err << "qel8ctl file: " << path << ": " << e.what() << "\n";
    return ExitFailed;
  }
  io.out.flush();
  return io.out ? ExitOK : ExitFailed;
}

// The key of --ini, or of qel8ctl.ini beside the tool; a refused key is reported and the built-in one used,
// as the program itself does.
TScrambleKey KeyOf(const std::vector<std::string>& args, TCommandIO& io) {
  const std::string ini = FindOption(args, "--ini").value_or(ExecutableFolder() + "qel8ctl.ini");
  const auto text = TScrambleKey::SettingInIniFile(ini);
  if (text && !text->empty() && !IsGuidText(*text))
    io.err << "qel8ctl: Security/ScrambleKey in " << ini << " is not a GUID text; the built-in key is used\n";
  return text ? TScrambleKey::FromSetting(*text) : TScrambleKey::Default();
}

// The text on stdin without the one line break that echo or a terminal adds.
std::string InputText(TCommandIO& io) {
  std::string text = ReadAll(io.in);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

int RunScramble(const std::vector<std::string>& args, TCommandIO& io, bool decode) {
  if (!PositionalArgs(args).empty()) return ExitUsage;
  const TScrambleKey key = KeyOf(args, io);
  const std::string text = InputText(io);
  const std::string result = ScramblePassword(text, decode, key);
  if (decode && result.empty() && !text.empty()) {
    io.err << "qel8ctl unscramble: the input is not a scrambled password\n";
    return ExitFailed;
  }
  io.out << result << "\n";
  io.out.flush();
  return io.out ? ExitOK : ExitFailed;
}

int RunScrambleCmd(const std::vector<std::string>& args, TCommandIO& io) {
  return RunScramble(args, io, false);
}
int RunUnscrambleCmd(const std::vector<std::string>& args, TCommandIO& io) {
  return RunScramble(args, io, true);
}

}  // namespace

QEL8CTL_COMMAND("file",
                "file tables FILE.VYL        (tables and row counts)\n"
                "file dump FILE.VYL TABLE    (the table as a data packet)",
                RunFile);
QEL8CTL_COMMAND("scramble", "scramble [--ini FILE]   (password on stdin, stored form on stdout)",
                RunScrambleCmd);
QEL8CTL_COMMAND("unscramble", "unscramble [--ini FILE] (stored form on stdin, password on stdout)",
                RunUnscrambleCmd);

}  // namespace qel::ctl
