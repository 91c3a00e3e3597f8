// The command table of qel8ctl. Each command lives in its own file and adds itself with one QEL8CTL_COMMAND
// line that also carries its help; main() only hands the command line to RunCommandLine, which answers
// --help and --version, checks the options and runs the command. Single-threaded.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ctl {

// Exit codes shared by every command.
inline constexpr int ExitOK = 0;
// Something out there said no: a node refused or did not answer, an exchange failed, a check found an
// error, the compared settings differ, the data handed over to be decoded is damaged. Details on err.
inline constexpr int ExitFailed = 1;
// The command line was wrong (what was expected and the usage on err), or a local error: a file or folder
// that cannot be read or written, an INI file that cannot be used, a fleet that could not be listed.
inline constexpr int ExitUsage = 2;
inline constexpr int ExitLocal = ExitUsage;
// The user interrupted the command (Ctrl-C): 128 + SIGINT, as shells report it.
inline constexpr int ExitInterrupted = 130;

struct TCommandIO {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// args are the words after the command name. Returns an exit code; may throw (RunCommandLine catches).
using TCommandFn = int (*)(const std::vector<std::string>& args, TCommandIO& io);

// One option a command accepts: what the command line check lets through and what its help lists.
struct TOption {
  std::string_view Name;   // "--dir"
  std::string_view Value;  // what its value is called ("DIR"); empty for an option without a value
  std::string_view Text;   // one line for the help
};

// Every field has a default so a command gives only what it has (designated initialisers).
struct TCommand {
  std::string_view Name{};         // "nodes", or "node load" for a subcommand of a group
  std::string_view Summary{};      // one line for the command list of qel8ctl --help
  std::string_view Usage{};        // one line per form, without the program name
  std::string_view Description{};  // what COMMAND --help says it does; paragraphs separated by "\n\n"
  std::vector<TOption> Options{};  // every option it accepts; any other "--word" is a usage error
  std::string_view ExitStatus{};   // "CODE<TAB>meaning" lines for its help; empty: the three common codes
  std::string_view Examples{};     // command lines for its help, one a line; may be empty
  TCommandFn Run = nullptr;
};

// Adds a command; returns true so it can initialise a file-scope constant. A duplicate name is ignored.
bool RegisterCommand(const TCommand& command);

// Every registered command, sorted by name.
std::vector<TCommand> Commands();

// The command of that name; nullptr when there is none.
const TCommand* FindCommand(std::string_view name);

// Writes each form of a usage text (forms separated by line breaks) as its own "  qel8ctl ..." line.
void PrintUsageLines(std::string_view usage, std::ostream& out);

// Runs a command line: "--help", "help [COMMAND]" and "COMMAND --help" print help on out and give ExitOK,
// "--version" prints "qel8ctl <version>"; otherwise the command named by the first word (or the first two,
// for a group such as "node load") runs with the rest, after its options are checked; the options without a
// value are handed over after the other words, so PositionalArgs never takes a word for such an option's
// value. A missing or unknown command or subcommand, an unknown option or an option without its value gives
// ExitUsage with the reason and the usage on err. An exception from a command is reported on err and gives
// ExitFailed. Never throws.
int RunCommandLine(const std::vector<std::string>& args, TCommandIO& io);

// Reports a wrong command line of the command named command: "qel8ctl <command>: <problem>", its usage and
// where its help is, on io.err. Returns ExitUsage.
int UsageError(TCommandIO& io, std::string_view command, const std::string& problem);

// Whether words holds exactly one word for each entry of expected (a description such as "a Common Server
// URL"); otherwise what is wrong: "expected <the first one missing>" or "unexpected argument "<the first
// extra one>"".
std::optional<std::string> CheckWords(const std::vector<std::string>& words,
                                      std::initializer_list<std::string_view> expected);

// Value of "--name value" or "--name=value"; nullopt when absent. Repeated options: the last one wins.
std::optional<std::string> FindOption(const std::vector<std::string>& args, std::string_view name);

// Removes every "--name" word (an option without a value) from args; whether there was one. Take flags out
// before PositionalArgs, which would read the next word as the flag's value.
bool TakeFlag(std::vector<std::string>& args, std::string_view name);

// The words that are neither options nor option values ("--name value" takes two words, "--name=value" one).
std::vector<std::string> PositionalArgs(const std::vector<std::string>& args);

// Reads the stream to its end, byte for byte.
std::string ReadAll(std::istream& in);

// The longest secret ReadSecretLine takes: far above any real password, small enough that a file or a pipe
// handed over by mistake is refused at once instead of being read and stored.
inline constexpr std::size_t MaxSecretLineBytes = 4096;

// The first line of in without its line end (LF or CR LF); what follows it is left unread. nullopt when the
// line is longer than limit bytes: nothing past limit + 1 bytes is read.
std::optional<std::string> ReadSecretLine(std::istream& in, std::size_t limit = MaxSecretLineBytes);

}  // namespace qel::ctl

#define QEL8CTL_CONCAT_(a, b) a##b
#define QEL8CTL_CONCAT(a, b) QEL8CTL_CONCAT_(a, b)
// Registers a command at start-up, given as the braced fields of a TCommand:
//   QEL8CTL_COMMAND({.Name = "encode", .Summary = "...", .Usage = "encode --mode base64|lz|zlib", ...});
#define QEL8CTL_COMMAND(...)                                                        \
  [[maybe_unused]] static const bool QEL8CTL_CONCAT(qel8ctlRegistered_, __LINE__) = \
      ::qel::ctl::RegisterCommand(::qel::ctl::TCommand __VA_ARGS__)
