/*
 * Installs a node on a folder of table files from the command line. ParseArgs reads the arguments
 * itself, and RunNodeInstall checks them and reads the folder's tables. It fills TInstallFields
 * from those tables through EnterInstallTab, then applies the role, each field option and an
 * optional password from stdin, and calls InstallNode with the scramble key of the ini file.
 * FieldOptions ties each option to the member it overwrites and to the TInstallField that
 * InstallNode reports on a refusal, so OptionOf can name the option. All packets are built in
 * memory before any file is written.
 */
#include "CmdNodeInstall.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ClientSetup.h"
#include "TableDir.h"
#include "editor/Install.h"
#include "editor/NodeTables.h"
#include "logging/Log.h"
#include "packets/DataPacket.h"
#include "store/ScramblePassword.h"
#include "text/GuidText.h"

namespace qel::ctl {

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "qel8ctl node install: ";

// One option that overrides one field of the tab.
struct TFieldOption {
  std::string_view Name;
  // A pointer to a std::string member of TInstallFields, so one loop can assign any option's value
  // through fields.*Member.
  std::string TInstallFields::*Member;
  // The field InstallNode names when it refuses a value; OptionOf maps it back to Name.
  TInstallField Field;
};

const std::vector<TFieldOption>& FieldOptions() {
  // Each entry both lets ParseArgs accept the option with a value and lets RunNodeInstall copy
  // that value into its member; a new field option needs only one line here.
  static const std::vector<TFieldOption> options = {
      {"--name", &TInstallFields::ServerName, TInstallField::ifServerName},
      {"--packet-size", &TInstallFields::TransactCount, TInstallField::ifTransactCount},
      {"--master-name", &TInstallFields::MasterName, TInstallField::ifMasterName},
      {"--host", &TInstallFields::Host, TInstallField::ifHost},
      {"--port", &TInstallFields::Port, TInstallField::ifPort},
      {"--protocol", &TInstallFields::Protocol, TInstallField::ifProtocol},
      {"--attempts", &TInstallFields::AttemptsCount, TInstallField::ifAttemptsCount},
      {"--time-update", &TInstallFields::TimeUpdate, TInstallField::ifTimeUpdate},
      {"--master-tr", &TInstallFields::MasterTransact, TInstallField::ifMasterTransact},
      {"--slave-tr", &TInstallFields::SlaveTransact, TInstallField::ifSlaveTransact},
      {"--connection-name", &TInstallFields::ConnectionName, TInstallField::ifConnectionName},
      {"--user", &TInstallFields::User, TInstallField::ifUser},
      {"--pool-read", &TInstallFields::PoolRead, TInstallField::ifPoolRead},
      {"--pool-write", &TInstallFields::PoolWrite, TInstallField::ifPoolWrite},
      {"--con-str", &TInstallFields::Connection, TInstallField::ifConnection},
      {"--master-guid", &TInstallFields::MasterGUID, TInstallField::ifMasterGUID},
  };
  return options;
}

// Options that take a value besides the field options.
const std::vector<std::string_view>& OtherValueOptions() {
  // These take a value in ParseArgs but are read one by one in RunNodeInstall, not copied into
  // fields.
  static const std::vector<std::string_view> names = {"--dir", "--self-guid", "--role", "--ini"};
  return names;
}

// Takes no value: it is accepted only without "=", so "--password-stdin=x" is reported as an
// unknown option.
constexpr std::string_view kPasswordStdin = "--password-stdin";

// How a field is named on this command line.
std::string OptionOf(TInstallField field) {
  // Field options are looked up first; for example ifHost gives "--host", ifSelf gives "--role",
  // and a field with no option falls back to its tab label.
  for (const TFieldOption& option : FieldOptions()) {
    if (option.Field == field) return std::string(option.Name);
  }
  switch (field) {
    case TInstallField::ifSelf:
      return "--role";
    case TInstallField::ifSelfGUID:
      return "--self-guid";
    case TInstallField::ifPassword:
      return std::string(kPasswordStdin);
    default:
      return std::string(InstallFieldLabel(field));
  }
}

struct TInstallArgs {
  std::vector<std::string> Words;
  std::vector<std::pair<std::string, std::string>> Values;  // option, value, in command-line order
  bool PasswordStdin = false;
  std::string Problem;  // why the command line is wrong

  // The last occurrence wins: "--name A --name B" gives B; an option never given gives an empty
  // optional.
  std::optional<std::string> Value(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [option, value] : Values) {
      if (option == name) found = value;
    }
    return found;
  }
};

// Reads the command line here rather than through PositionalArgs: --password-stdin takes no value, and an
// unknown option (a misspelt field) must not pass unnoticed.
TInstallArgs ParseArgs(const std::vector<std::string>& args) {
  TInstallArgs parsed;
  // An option is known only if it is a field option or in OtherValueOptions, so any other "--"
  // word, such as a misspelt field, ends parsing with a problem.
  const auto takesValue = [](std::string_view name) {
    const auto& fields = FieldOptions();
    const auto& others = OtherValueOptions();
    return std::any_of(fields.begin(), fields.end(), [&](const TFieldOption& o) { return o.Name == name; }) ||
           std::find(others.begin(), others.end(), name) != others.end();
  };
  // Parsing stops at the first problem, so only that one is reported.
  for (std::size_t i = 0; i < args.size() && parsed.Problem.empty(); ++i) {
    const std::string& word = args[i];
    // A word not starting with "--" is positional, a single-dash word included.
    if (word.rfind("--", 0) != 0) {
      parsed.Words.push_back(word);
      continue;
    }
    // "--name=Kazan" splits at the first "=", "--name=" gives an empty value, and "--name Kazan"
    // takes the next word.
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (name == kPasswordStdin && equals == std::string::npos) {
      parsed.PasswordStdin = true;
    } else if (name == "--password") {
      parsed.Problem =
          "the password is never taken from the command line: give it on stdin with --password-stdin";
    } else if (!takesValue(name)) {
      parsed.Problem = "unknown option " + name;
    } else if (equals != std::string::npos) {
      parsed.Values.emplace_back(name, word.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value whatever it holds, so "--name --host" sets the name to
      // "--host".
      parsed.Values.emplace_back(name, args[++i]);
    } else {
      parsed.Problem = name + " needs a value";
    }
  }
  return parsed;
}

const std::string kName = "node install";

// The key of --ini, or of qel8ctl.ini beside the tool; a refused key is logged and the built-in one used, as
// the program itself does.
TScrambleKey KeyOf(const TInstallArgs& args) {
  const auto ini = args.Value("--ini");
  return TScrambleKey::FromIniFile(ini ? *ini : DefaultIniPath());
}

}  // namespace

int RunNodeInstall(const std::vector<std::string>& args, TCommandIO& io) {
  const TInstallArgs parsed = ParseArgs(args);
  if (!parsed.Problem.empty()) return UsageError(io, kName, parsed.Problem);
  const auto dir = parsed.Value("--dir");
  const auto selfGuid = parsed.Value("--self-guid");
  if (parsed.Words.empty() || parsed.Words[0] != "install")
    return UsageError(io, kName, "expected the word install");
  if (parsed.Words.size() > 1)
    return UsageError(io, kName, "unexpected argument \"" + parsed.Words[1] + "\"");
  // The checks run in this order, and the first one that fails is the only one reported.
  if (!dir || dir->empty())
    return UsageError(io, kName, "expected --dir DIR (the folder of table files to install)");
  if (!selfGuid) return UsageError(io, kName, "expected --self-guid GUID (the node's own GUID)");
  if (!IsGUIDString(*selfGuid))
    return UsageError(io, kName, "--self-guid " + *selfGuid + " is not a GUID text");
  // The role defaults to SLAVE and must match MASTER or SLAVE exactly, case included.
  const std::string role = parsed.Value("--role").value_or("SLAVE");
  if (role != "MASTER" && role != "SLAVE")
    return UsageError(io, kName, "--role takes MASTER or SLAVE, not " + role);

  // Logging starts only after the command line passed every check.
  InitLog("log_qel8ctl");
  TNodeTables tables;
  if (!ReadTableDir(*dir, tables, io, kPrefix)) {
    io.err << kPrefix << "nothing changed\n";
    return ExitLocal;
  }
  // The missing names are gathered before EnterInstallTab and used only for its failure message.
  std::vector<std::string> missing;
  for (const std::string& name : RequiredTables()) {
    if (tables.FindTable(name) == nullptr) missing.push_back(name);
  }

  TInstallFields fields;
  // SelfGUID is set before EnterInstallTab is called.
  fields.SelfGUID = *selfGuid;
  if (!EnterInstallTab(tables, fields)) {
    io.err << kPrefix << *dir << " lacks required tables:";
    for (const std::string& name : missing) io.err << " " << name;
    io.err << "; nothing changed\n";
    return ExitLocal;
  }
  // ChooseRole runs before the field options, so an option given on the command line overwrites
  // any member it set.
  ChooseRole(fields, role);
  for (const TFieldOption& option : FieldOptions()) {
    if (const auto value = parsed.Value(option.Name)) fields.*option.Member = *value;
  }
  // Only a note: the install goes on with an empty server name.
  if (!parsed.Value("--name")) io.err << kPrefix << "no --name given: the server name is empty\n";
  if (parsed.PasswordStdin) {
    // An empty optional means the line was longer than MaxSecretLineBytes; the command stops
    // before any write.
    auto password = ReadSecretLine(io.in);
    if (!password) {
      io.err << kPrefix << "the password on stdin is longer than " << MaxSecretLineBytes
             << " bytes (one line is read); no file changed\n";
      return ExitUsage;
    }
    fields.Password = std::move(*password);
  }

  // Nothing has been written yet, so every refusal below leaves the folder as it was.
  const TInstallResult result = InstallNode(tables, fields, KeyOf(parsed));
  if (!result.Ok) {
    io.err << kPrefix;
    // The password itself is never echoed; a refused value such as --port "abc" prints as --port
    // "abc" is refused by its target, with the reason in brackets.
    if (result.Field == TInstallField::ifPassword) {
      io.err << "the password from stdin is refused by " << result.Target;
    } else if (result.Field != TInstallField::ifNone && !result.Detail.empty()) {
      io.err << OptionOf(result.Field) << ": " << result.Detail;
    } else if (result.Field != TInstallField::ifNone) {
      io.err << OptionOf(result.Field) << " \"" << result.Value << "\" is refused by " << result.Target
             << " (" << result.Reason << ")";
    } else {
      io.err << result.Message;
    }
    io.err << "; no file changed\n";
    return ExitUsage;
  }

  // The note names --con-str when it was given, otherwise the CON_STR value read from the folder.
  if (result.PasswordRemoved) {
    io.err << kPrefix << "the password item was taken out of "
           << (parsed.Value("--con-str") ? std::string("--con-str")
                                         : "DB_CONNECTIONS.CON_STR read from " + *dir)
           << ": CON_STR keeps no password; give it with --password-stdin\n";
  }

  // Every packet is made before the first file is replaced, so a table that cannot be written as a packet
  // leaves the folder as it was.
  std::vector<std::pair<std::string, std::string>> packets;
  // Only these tables are written, and only those present and active; any other file in the folder
  // is left untouched.
  for (const char* name : {"INFO", "REQUEST_HISTORY", "REQUEST_STATE", "SRV_EXCHANGE", "MASTER_CONNECTIONS",
                           "SLAVES", "DB_CONNECTIONS", "VERSIONS"}) {
    TMemDataWithXML* table = tables.FindTable(name);
    if (table == nullptr || !table->Active()) continue;
    packets.emplace_back(name, WriteDataPacket(*table, true, false, false));
  }
  // If a write fails, the files before it are already replaced: when the third write fails, the
  // first two file names are listed.
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const auto& [name, packet] = packets[i];
    try {
      WriteFileWhole(fs::path(*dir) / TableFileName(name), packet);
    } catch (const std::exception& e) {
      io.err << kPrefix << e.what() << "; ";
      if (i == 0) {
        io.err << "no file changed\n";
      } else {
        io.err << "written before it:";
        for (std::size_t j = 0; j < i; ++j) io.err << " " << TableFileName(packets[j].first);
        io.err << "\n";
      }
      return ExitLocal;
    }
    // The table is present, since only found tables were turned into packets.
    const int rows = tables.FindTable(name)->RecordCount();
    io.out << name << "\t" << rows << (rows == 1 ? " row\n" : " rows\n");
  }
  io.out << "role\t" << fields.Self << "\nSQL GUID\t" << fields.ConnectGUID << "\n";
  io.out.flush();
  // The stream state after the flush decides the exit, so a failed write to out gives ExitLocal.
  return io.out ? ExitOK : ExitLocal;
}

namespace {

int RunInstallCommand(const std::vector<std::string>& args, TCommandIO& io) {
  // RunNodeInstall requires install as its first word, so the wrapper puts it in front of the
  // arguments.
  std::vector<std::string> words = {"install"};
  words.insert(words.end(), args.begin(), args.end());
  return RunNodeInstall(words, io);
}

}  // namespace

QEL8CTL_COMMAND({
    .Name = "node install",
    .Summary = "install a node on a folder of table files, as the Install tab does",
    .Usage = "node install --dir DIR --self-guid GUID [--role MASTER|SLAVE] [--name NAME] [--password-stdin] "
             "[FIELD-OPTION VALUE]... [--ini FILE]",
    .Description =
        "Fills the Install tab's fields from the tables in DIR (a folder node load wrote), applies the "
        "options, installs the node as the tab does and rewrites the table files that changed, one line per "
        "file with its rows, then the role and the new SQL GUID. Send the folder with node save "
        "afterwards.\n\n"
        "Every value is checked before any file changes: a refused one changes nothing and names its option. "
        "The database password is taken only from stdin (--password-stdin), never from the command line.",
    .Options = {{"--dir", "DIR", "the folder of table files to install"},
                {"--self-guid", "GUID", "the node's own GUID"},
                {"--role", "MASTER|SLAVE", "the node's role (default SLAVE)"},
                {"--name", "NAME", "the server name (empty when not given)"},
                {"--password-stdin", "",
                 "read the database password from stdin (its first line, at most 4096 bytes)"},
                {"--password", "TEXT", "refused: a password on the command line shows in the process list"},
                {"--packet-size", "N", "the payload packet size (INFO TRANSACT_COUNT, default 2048)"},
                {"--master-name", "NAME", "the master connection's name"},
                {"--host", "HOST", "the master's host"},
                {"--port", "PORT", "the master's port (default 60006)"},
                {"--protocol", "TEXT", "the master connection's protocol (default TCP\\IP)"},
                {"--attempts", "N", "connection attempts (default 5)"},
                {"--time-update", "SECONDS", "the update interval (default 30)"},
                {"--master-tr", "N", "the master's transaction setting (default 0)"},
                {"--slave-tr", "N", "the slave's transaction setting (default 0)"},
                {"--connection-name", "NAME", "the database connection's name"},
                {"--user", "USER", "the database user"},
                {"--pool-read", "N", "the database read pool size"},
                {"--pool-write", "N", "the database write pool size"},
                {"--con-str", "TEXT", "the database connection string"},
                {"--master-guid", "GUID", "the master's GUID"},
                IniOption},
    .ExitStatus = "0\tinstalled, the changed table files rewritten\n"
                  "2\tusage or local error: a wrong command line, a refused value, a folder that cannot be "
                  "read or a file that cannot be written (no file changed unless said)",
    .Examples = "printf '%s\\n' \"$DB_PASSWORD\" | qel8ctl node install --dir kazan --self-guid NODE-GUID "
                "--name Kazan --master-guid MASTER-GUID --host 10.1.2.3 --password-stdin",
    .Run = RunInstallCommand,
});

}  // namespace qel::ctl
