/*
 * Keeps the table of commands registered at start-up and dispatches a command line to one of them.
 * RunCommandLine tries the first two words as a command name, then the first word, and otherwise
 * treats the word as a group or an unknown command. Run then answers help words, checks options
 * with CheckOptions, moves flags last with FlagsLast and calls the command, turning exceptions
 * into ExitFailed. RegisterCommand fills the table from static initialisers, and FindCommand
 * returns pointers into it, which stay valid only while nothing more is registered. The remaining
 * functions are helpers commands use to parse their words and report usage errors.
 */
#include "CommandRegistry.h"

#include <algorithm>
#include <exception>
#include <istream>
#include <ostream>

#include "Help.h"
#include "Messages.h"

namespace qel::ctl {
namespace {

// The last line of a usage error; COMMAND stands for the command or group the line names.
constexpr std::string_view kTryCommandHelp = "Try 'qel8ctl COMMAND --help' for more information.";

// Function-local so registrations from other files' static initialisers always find it constructed.
std::vector<TCommand>& Table() {
  static std::vector<TCommand> table;
  return table;
}

bool IsHelpWord(std::string_view word) {
  return word == "--help" || word == "-h";
}

// The commands of a group ("node" for "node load", ...); empty when name is no group.
std::vector<TCommand> GroupMembers(std::string_view group) {
  // The name must be the group followed by a space, so "node" matches "node load" but not "nodes".
  // Members come in name order because Commands() is sorted.
  std::vector<TCommand> members;
  for (const TCommand& c : Commands()) {
    if (c.Name.size() > group.size() && c.Name.substr(0, group.size()) == group &&
        c.Name[group.size()] == ' ')
      members.push_back(c);
  }
  return members;
}

// The subcommand words of a group, "load, save, ...".
std::string SubcommandList(const std::vector<TCommand>& members) {
  std::string list;
  for (const TCommand& c : members) {
    if (!list.empty()) list += ", ";
    // Every member holds a space, as GroupMembers guarantees, so "node load" gives "load".
    list += c.Name.substr(c.Name.find(' ') + 1);
  }
  return list;
}

int GroupError(TCommandIO& io, std::string_view group, const std::vector<TCommand>& members,
               const std::string& problem) {
  // Prints the problem with the subcommand list, then each member's usage forms and the help hint,
  // all on err. Always ExitUsage.
  io.err << "qel8ctl " << group << ": " << problem << " (" << SubcommandList(members) << ")\n"
         << Tr("usage:") << "\n";
  for (const TCommand& c : members) PrintUsageLines(c.Usage, io.err);
  io.err << TrWith(kTryCommandHelp, "COMMAND", group) << "\n";
  return ExitUsage;
}

int UnknownCommand(TCommandIO& io, const std::string& word) {
  io.err << "qel8ctl: unknown command \"" << word << "\"\n";
  PrintShortUsage(io.err);
  return ExitUsage;
}

// "help", "help COMMAND", "help GROUP SUBCOMMAND".
int RunHelp(const std::vector<std::string>& topic, TCommandIO& io) {
  if (topic.empty()) {
    PrintToolHelp(io.out);
    return ExitOK;
  }
  // The two-word name is tried first, so "help node load" finds the subcommand. Words after a
  // found command are ignored: "help nodes extra" prints the help of nodes.
  if (topic.size() >= 2) {
    if (const TCommand* c = FindCommand(topic[0] + " " + topic[1])) {
      PrintCommandHelp(*c, io.out);
      return ExitOK;
    }
  }
  if (const TCommand* c = FindCommand(topic[0])) {
    PrintCommandHelp(*c, io.out);
    return ExitOK;
  }
  // A word naming neither a command nor a group ends as an unknown command on err with ExitUsage.
  const auto members = GroupMembers(topic[0]);
  if (!members.empty()) {
    PrintGroupHelp(topic[0], members, io.out);
    return ExitOK;
  }
  return UnknownCommand(io, topic[0]);
}

const TOption* OptionOf(const TCommand& command, std::string_view name) {
  const auto option = std::find_if(command.Options.begin(), command.Options.end(),
                                   [&](const TOption& o) { return o.Name == name; });
  return option == command.Options.end() ? nullptr : &*option;
}

// Whether word is an option of command that takes the next word as its value.
bool TakesNextWord(const TCommand& command, const std::string& word) {
  // "--name=value" carries its own value, and flags, unknown options and words without "--" take
  // none, so all of these give false.
  if (word.rfind("--", 0) != 0 || word.find('=') != std::string::npos) return false;
  const TOption* option = OptionOf(command, word);
  return option != nullptr && !option->Value.empty();
}

// Lets through only the options command accepts, each with its value when it takes one.
std::optional<std::string> CheckOptions(const TCommand& command, const std::vector<std::string>& args) {
  // Only words starting with "--" are checked, so "-x" passes as a positional word. A valued
  // option's next word is skipped unchecked. Examples: "--json=1" gives "--json takes no value",
  // and a trailing "--ini" gives "--ini needs a value (FILE)".
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.rfind("--", 0) != 0) continue;
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const TOption* option = OptionOf(command, name);
    if (option == nullptr) return "unknown option " + name;
    if (option->Value.empty()) {
      if (equals != std::string::npos) return name + " takes no value";
    } else if (equals == std::string::npos) {
      if (i + 1 >= args.size()) return name + " needs a value (" + std::string(option->Value) + ")";
      ++i;
    }
  }
  return std::nullopt;
}

// The words with the options that take no value moved to the end, in their order: PositionalArgs reads the
// word after an option as its value, and must not take an argument for the value of a flag.
std::vector<std::string> FlagsLast(const TCommand& command, const std::vector<std::string>& args) {
  // Example: "--json URL" becomes "URL --json", so PositionalArgs no longer skips URL as the
  // flag's value. A valued option keeps its value right behind it.
  std::vector<std::string> words, flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const TOption* option = args[i].rfind("--", 0) == 0 ? OptionOf(command, args[i]) : nullptr;
    if (option != nullptr && option->Value.empty()) {
      flags.push_back(args[i]);
      continue;
    }
    words.push_back(args[i]);
    if (TakesNextWord(command, args[i]) && i + 1 < args.size()) words.push_back(args[++i]);
  }
  words.insert(words.end(), flags.begin(), flags.end());
  return words;
}

int Run(const TCommand& command, const std::vector<std::string>& args, TCommandIO& io) {
  // The scan runs before CheckOptions, so "-h" or "--help" prints the help even when other options
  // are wrong. A help word standing as an option's value does not.
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A value may look like a help word ("--name -h"); anywhere else it asks for help.
    if (TakesNextWord(command, args[i])) {
      ++i;
    } else if (IsHelpWord(args[i])) {
      PrintCommandHelp(command, io.out);
      return ExitOK;
    }
  }
  if (const auto problem = CheckOptions(command, args)) return UsageError(io, command.Name, *problem);
  try {
    // std::exception messages get the command's prefix, and anything else gets a generic line.
    // Both end in ExitFailed.
    return command.Run(FlagsLast(command, args), io);
  } catch (const std::exception& e) {
    io.err << "qel8ctl " << command.Name << ": " << e.what() << "\n";
  } catch (...) {
    io.err << "qel8ctl " << command.Name << ": internal application error\n";
  }
  return ExitFailed;
}

}  // namespace

void PrintUsageLines(std::string_view usage, std::ostream& out) {
  while (!usage.empty()) {
    // find gives npos on the last form and min clamps it. The clamped remove_prefix means a
    // trailing line break prints no empty form: "a\n" prints one line.
    const std::size_t end = std::min(usage.find('\n'), usage.size());
    out << "  qel8ctl " << usage.substr(0, end) << "\n";
    usage.remove_prefix(std::min(end + 1, usage.size()));
  }
}

bool RegisterCommand(const TCommand& command) {
  auto& table = Table();
  const bool known =
      std::any_of(table.begin(), table.end(), [&](const TCommand& c) { return c.Name == command.Name; });
  // The first registration of a name is kept. Across files, which one comes first follows the
  // unspecified order of static initialisation.
  if (!known) table.push_back(command);
  return true;
}

std::vector<TCommand> Commands() {
  // Sorts a copy; the table itself keeps registration order, and FindCommand searches it directly.
  std::vector<TCommand> sorted = Table();
  std::sort(sorted.begin(), sorted.end(),
            [](const TCommand& a, const TCommand& b) { return a.Name < b.Name; });
  return sorted;
}

const TCommand* FindCommand(std::string_view name) {
  for (const TCommand& c : Table()) {
    if (c.Name == name) return &c;
  }
  return nullptr;
}

int RunCommandLine(const std::vector<std::string>& args, TCommandIO& io) {
  try {
    if (args.empty()) {
      PrintShortUsage(io.err);
      return ExitUsage;
    }
    const std::string& first = args[0];
    // Everything after the help word is the topic, so "-h nodes" prints the help of nodes.
    if (IsHelpWord(first) || first == "help") return RunHelp({args.begin() + 1, args.end()}, io);
    if (first == "--version") {
      PrintVersion(io.out);
      return ExitOK;
    }
    // "node load x" runs "node load" with "x" before the single word "node" is tried.
    if (args.size() >= 2) {
      if (const TCommand* c = FindCommand(first + " " + args[1]))
        return Run(*c, {args.begin() + 2, args.end()}, io);
    }
    if (const TCommand* c = FindCommand(first)) return Run(*c, {args.begin() + 1, args.end()}, io);
    const auto members = GroupMembers(first);
    if (members.empty()) return UnknownCommand(io, first);
    if (args.size() >= 2 && IsHelpWord(args[1])) {
      PrintGroupHelp(first, members, io.out);
      return ExitOK;
    }
    // "node" alone or followed by an option word gives "expected a subcommand". "node foo" names
    // foo as unknown.
    if (args.size() < 2 || args[1].rfind("-", 0) == 0)
      return GroupError(io, first, members, "expected a subcommand");
    return GroupError(io, first, members, "unknown subcommand \"" + args[1] + "\"");
  } catch (...) {
    // Only writing the help or the usage can get here (a full disk, say); nothing useful is left to say.
    return ExitFailed;
  }
}

int UsageError(TCommandIO& io, std::string_view command, const std::string& problem) {
  io.err << "qel8ctl " << command << ": " << problem << "\n" << Tr("usage:") << "\n";
  // A name not in the table, such as a group, gets no usage lines, only the problem and the help
  // hint.
  if (const TCommand* c = FindCommand(command)) PrintUsageLines(c->Usage, io.err);
  io.err << TrWith(kTryCommandHelp, "COMMAND", command) << "\n";
  return ExitUsage;
}

std::optional<std::string> CheckWords(const std::vector<std::string>& words,
                                      std::initializer_list<std::string_view> expected) {
  // With expected {"a Common Server URL", "a node GUID"} and one word, expected.begin()[1] gives
  // "expected a node GUID".
  if (words.size() < expected.size()) return "expected " + std::string(expected.begin()[words.size()]);
  if (words.size() > expected.size()) return "unexpected argument \"" + words[expected.size()] + "\"";
  return std::nullopt;
}

std::optional<std::string> FindOption(const std::vector<std::string>& args, std::string_view name) {
  std::optional<std::string> value;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == name && i + 1 < args.size()) {
      value = args[++i];
    } else if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
      value = std::string(a.substr(name.size() + 1));
    }
  }
  return value;
}

bool TakeFlag(std::vector<std::string>& args, std::string_view name) {
  const auto before = args.size();
  // Only exact matches are removed; "--json=1" stays.
  std::erase_if(args, [name](const std::string& a) { return a == name; });
  return args.size() != before;
}

std::vector<std::string> PositionalArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Any "--" word without '=' skips the next word, even a flag's next word, which is why
    // TakeFlag and FlagsLast exist.
    if (args[i].rfind("--", 0) == 0) {
      if (args[i].find('=') == std::string::npos) ++i;
      continue;
    }
    out.push_back(args[i]);
  }
  return out;
}

std::string ReadAll(std::istream& in) {
  std::string data;
  char buffer[1 << 16];
  // The last read is short and fails, but gcount still holds its bytes, so they are appended. The
  // following read yields zero and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    data.append(buffer, static_cast<std::size_t>(in.gcount()));
  return data;
}

std::optional<std::string> ReadSecretLine(std::istream& in, std::size_t limit) {
  std::string line;
  char c = 0;
  while (in.get(c) && c != '\n') {
    // The check runs before each append, so a CR counts toward limit. With a limit of 4096, a
    // 4096-byte line ending in CR LF is refused while LF alone passes. An empty or ended stream
    // gives the bytes read so far, possibly an empty string.
    if (line.size() == limit) return std::nullopt;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace qel::ctl
