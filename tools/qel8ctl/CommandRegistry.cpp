#include "CommandRegistry.h"

#include <algorithm>
#include <exception>
#include <istream>
#include <ostream>

namespace qel::ctl {
namespace {

// Function-local so registrations from other files' static initialisers always find it constructed.
std::vector<TCommand>& Table() {
  static std::vector<TCommand> table;
  return table;
}

void PrintUsage(std::ostream& err) {
  err << "usage:\n";
  for (const auto& c : Commands()) PrintUsageLines(c.usage, err);
}

}  // namespace

void PrintUsageLines(std::string_view usage, std::ostream& out) {
  while (!usage.empty()) {
    const std::size_t end = std::min(usage.find('\n'), usage.size());
    out << "  qel8ctl " << usage.substr(0, end) << "\n";
    usage.remove_prefix(std::min(end + 1, usage.size()));
  }
}

bool RegisterCommand(const TCommand& command) {
  auto& table = Table();
  const bool known =
      std::any_of(table.begin(), table.end(), [&](const TCommand& c) { return c.name == command.name; });
  if (!known) table.push_back(command);
  return true;
}

std::vector<TCommand> Commands() {
  std::vector<TCommand> sorted = Table();
  std::sort(sorted.begin(), sorted.end(),
            [](const TCommand& a, const TCommand& b) { return a.name < b.name; });
  return sorted;
}

int RunCommandLine(const std::vector<std::string>& args, TCommandIO& io) {
  if (args.empty()) {
    PrintUsage(io.err);
    return ExitUsage;
  }
  if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    PrintUsage(io.out);
    return ExitOK;
  }
  for (const auto& c : Table()) {
    if (c.name != args[0]) continue;
    try {
      return c.run(std::vector<std::string>(args.begin() + 1, args.end()), io);
    } catch (const std::exception& e) {
      io.err << "qel8ctl " << args[0] << ": " << e.what() << "\n";
      return ExitFailed;
    }
  }
  io.err << "qel8ctl: unknown command \"" << args[0] << "\"\n";
  PrintUsage(io.err);
  return ExitUsage;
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
  std::erase_if(args, [name](const std::string& a) { return a == name; });
  return args.size() != before;
}

std::vector<std::string> PositionalArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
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
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    data.append(buffer, static_cast<std::size_t>(in.gcount()));
  return data;
}

}  // namespace qel::ctl
