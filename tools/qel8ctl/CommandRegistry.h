// The command table of qel8ctl. Each command group lives in its own file and adds itself with one
// QEL8CTL_COMMAND line; main() only hands the command line to RunCommandLine. Single-threaded.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ctl {

// Exit codes shared by every command.
inline constexpr int ExitOK = 0;
inline constexpr int ExitFailed = 1;  // the input was damaged or the work failed; details on err
inline constexpr int ExitUsage = 2;   // the command line was wrong; usage on err

struct TCommandIO {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// args are the words after the command name. Returns an exit code; never throws.
using TCommandFn = int (*)(const std::vector<std::string>& args, TCommandIO& io);

struct TCommand {
  std::string_view name;
  std::string_view usage;  // one line per form, without the program name
  TCommandFn run;
};

// Adds a command; returns true so it can initialise a file-scope constant. A duplicate name is ignored.
bool RegisterCommand(const TCommand& command);

// Every registered command, sorted by name.
std::vector<TCommand> Commands();

// Writes each form of a usage text (forms separated by line breaks) as its own "  qel8ctl ..." line.
void PrintUsageLines(std::string_view usage, std::ostream& out);

// Runs args[0] with the rest; unknown or missing command names print the usage and give ExitUsage.
int RunCommandLine(const std::vector<std::string>& args, TCommandIO& io);

// Value of "--name value" or "--name=value"; nullopt when absent. Repeated options: the last one wins.
std::optional<std::string> FindOption(const std::vector<std::string>& args, std::string_view name);

// Removes every "--name" word (an option without a value) from args; whether there was one. Take flags out
// before PositionalArgs, which would read the next word as the flag's value.
bool TakeFlag(std::vector<std::string>& args, std::string_view name);

// The words that are neither options nor option values ("--name value" takes two words, "--name=value" one).
std::vector<std::string> PositionalArgs(const std::vector<std::string>& args);

// Reads the stream to its end, byte for byte.
std::string ReadAll(std::istream& in);

}  // namespace qel::ctl

#define QEL8CTL_CONCAT_(a, b) a##b
#define QEL8CTL_CONCAT(a, b) QEL8CTL_CONCAT_(a, b)
// Registers a command at start-up: QEL8CTL_COMMAND("encode", "encode --mode base64|lz|zlib", RunEncode);
#define QEL8CTL_COMMAND(name, usage, fn)                                            \
  [[maybe_unused]] static const bool QEL8CTL_CONCAT(qel8ctlRegistered_, __LINE__) = \
      ::qel::ctl::RegisterCommand({name, usage, fn})
