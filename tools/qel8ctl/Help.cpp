#include "Help.h"

#include <algorithm>
#include <string>

#include "ClientSetup.h"
#include "Messages.h"

namespace qel::ctl {
namespace {

constexpr std::size_t kWidth = 79;
constexpr std::size_t kTagColumn = 22;  // where the text of a command or option entry starts

constexpr std::string_view kDescription =
    "Command-line client of QEL8 manager: lists the replication nodes of Common Servers, checks one node or "
    "a whole fleet, loads, compares, saves and installs a node's settings, starts and stops replication, and "
    "looks inside settings files (*.VYL) and packets. Output is plain text for people; nodes, node load, "
    "node check, diff and fleet check also write JSON for scripts (--json).";

// The three codes every command keeps to; a command's help may say more about its own.
constexpr std::string_view kCommonExitStatus =
    "0\tsuccess: done, or nothing wrong found (warnings allowed)\n"
    "1\tfailure out there: a node refused or did not answer, an exchange with a Common Server failed, a "
    "check found an error, the settings compared differ, or the data handed over to be decoded is damaged\n"
    "2\tusage or local error: a wrong command line, a local file or folder that cannot be read or written, "
    "an INI file that cannot be used, or a fleet that could not be listed";

constexpr std::string_view kExamples =
    "qel8ctl nodes http://cs.example:8080/soap/VYLCommonWS\n"
    "qel8ctl node load http://cs.example:8080/soap/VYLCommonWS NODE-GUID --dir kazan\n"
    "qel8ctl node check --dir kazan\n"
    "qel8ctl diff http://cs.example:8080/soap/VYLCommonWS#NODE-GUID kazan\n"
    "qel8ctl fleet check --json > fleet.json";

// The columns a UTF-8 text takes on a terminal: one per character, so a translated help wraps as the English
// one does (the continuation bytes of a character take none).
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The lines of a text separated by '\n'.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// "CODE<TAB>meaning" lines as an "Exit status:" section. It comes before "Options:": help2man knows no such
// section and makes it a subsection of the one before it, and the description is the right one.
void PrintExitStatus(std::string_view lines, std::ostream& out) {
  out << "\n" << Tr("Exit status:") << "\n";
  for (const std::string_view line : Lines(lines)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      PrintWrapped(out, Tr(line), 2);
    } else {
      PrintWrapped(out, Tr(line.substr(tab + 1)), 8, line.substr(0, tab));
    }
  }
}

void PrintExamples(std::string_view lines, std::ostream& out) {
  if (lines.empty()) return;
  out << "\n" << Tr("Examples:") << "\n";
  // The prompt marks a line to type; help2man also keeps such lines as they are.
  for (const std::string_view line : Lines(lines)) out << "  $ " << line << "\n";
}

// "Usage: qel8ctl FORM" for the first form, "  or:  qel8ctl FORM" for the others.
void PrintSynopsis(std::string_view usage, std::ostream& out) {
  bool first = true;
  for (const std::string_view form : Lines(usage)) {
    out << (first ? Tr("Usage:") + " qel8ctl " : Tr("  or:  ") + "qel8ctl ") << form << "\n";
    first = false;
  }
}

// Tag of an option entry: "--dir DIR".
std::string OptionTag(const TOption& option) {
  std::string tag(option.Name);
  if (!option.Value.empty()) tag += " " + std::string(option.Value);
  return tag;
}

void PrintParagraphs(std::string_view text, std::ostream& out) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find("\n\n"), text.size());
    PrintWrapped(out, text.substr(0, end), 0);
    text.remove_prefix(std::min(end + 2, text.size()));
    if (!text.empty()) out << "\n";
  }
}

}  // namespace

void PrintWrapped(std::ostream& out, std::string_view text, std::size_t indent, std::string_view tag) {
  std::string line;
  if (!tag.empty()) {
    line = "  " + std::string(tag);
    if (line.size() + 2 > indent) {
      out << line << "\n";
      line.clear();
    }
  }
  line.resize(indent, ' ');
  bool empty = true;  // no word on the line yet
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    if (!empty && Columns(line) + 1 + Columns(word) > kWidth) {
      out << line << "\n";
      line.assign(indent, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  out << line << "\n";
}

void PrintToolHelp(std::ostream& out) {
  // Every form in the usage block: help2man makes it the man page's SYNOPSIS, where a tool with commands
  // lists them all.
  const std::string orForm = Tr("  or:  ") + "qel8ctl ";
  out << Tr("Usage:") << " qel8ctl " << Tr("COMMAND [ARGUMENT]... [OPTION]...") << "\n";
  const auto commands = Commands();
  for (const TCommand& c : commands) {
    for (const std::string_view form : Lines(c.Usage)) out << orForm << form << "\n";
  }
  out << orForm << Tr("COMMAND --help") << "\n" << orForm << "--version\n";
  PrintWrapped(out, Tr(kDescription), 0);
  out << "\n" << Tr("Commands:") << "\n";
  for (const TCommand& c : commands) PrintWrapped(out, Tr(c.Summary), kTagColumn, c.Name);
  PrintExitStatus(std::string(kCommonExitStatus) + "\n130\tfleet check interrupted with Ctrl-C", out);
  out << "\n" << Tr("Options:") << "\n";
  PrintWrapped(out, Tr(IniOption.Text), kTagColumn, OptionTag(IniOption));
  PrintWrapped(
      out,
      Tr("output for scripts: one JSON document on stdout (nodes, node load, node check, diff, fleet "
         "check)"),
      kTagColumn, "--json");
  PrintWrapped(out, Tr("show this help; after a command, that command's forms and options"), kTagColumn,
               "-h, --help");
  PrintWrapped(out, Tr("show the version"), kTagColumn, "--version");
  out << "\n" << Tr("Files:") << "\n";
  PrintWrapped(out,
               Tr("the client settings file (" + std::string(DefaultIniText) +
                  "), or the one --ini names: [CS] the registered Common Servers (what fleet check checks "
                  "when given no URL), [CONNECTION] time-outs, ParallelReads, NodeDeadline, MaxAnswerMB, "
                  "MaxTableFileMB and CAFile, "
                  "[CS_CONNECTION] Compression, [Security] ScrambleKey, [Snapshots] Folder and Keep"),
               kTagColumn, "qel8ctl.ini");
  PrintWrapped(out,
               Tr("the log of each run, in Logs/ beside the program, or in $XDG_STATE_HOME/qel8manager/Logs/ "
                  "(default ~/.local/state/qel8manager/Logs/) when that folder cannot be written; failure "
                  "messages name the file"),
               kTagColumn, "log_qel8ctl_*.txt");
  PrintExamples(kExamples, out);
  out << "\n" << Tr("Run 'qel8ctl COMMAND --help' for the forms and options of one command.") << "\n";
}

void PrintCommandHelp(const TCommand& command, std::ostream& out) {
  PrintSynopsis(command.Usage, out);
  PrintParagraphs(Tr(command.Description.empty() ? command.Summary : command.Description), out);
  PrintExitStatus(command.ExitStatus.empty() ? kCommonExitStatus : command.ExitStatus, out);
  out << "\n" << Tr("Options:") << "\n";
  for (const TOption& option : command.Options)
    PrintWrapped(out, Tr(option.Text), kTagColumn, OptionTag(option));
  PrintWrapped(out, Tr("show this help"), kTagColumn, "-h, --help");
  PrintExamples(command.Examples, out);
}

void PrintGroupHelp(std::string_view group, const std::vector<TCommand>& members, std::ostream& out) {
  bool first = true;
  for (const TCommand& c : members) {
    for (const std::string_view form : Lines(c.Usage)) {
      out << (first ? Tr("Usage:") + " qel8ctl " : Tr("  or:  ") + "qel8ctl ") << form << "\n";
      first = false;
    }
  }
  out << "\n" << Tr("Subcommands of") << " " << group << ":\n";
  for (const TCommand& c : members) PrintWrapped(out, Tr(c.Summary), kTagColumn, c.Name);
  PrintExitStatus(kCommonExitStatus, out);
  out << "\n"
      << TrWith("Run 'qel8ctl GROUP SUBCOMMAND --help' for the options of one of them.", "GROUP", group)
      << "\n";
}

void PrintShortUsage(std::ostream& out) {
  out << Tr("usage:") << "\n";
  for (const TCommand& c : Commands()) PrintUsageLines(c.Usage, out);
  out << Tr("Try 'qel8ctl --help' for more information.") << "\n";
}

void PrintVersion(std::ostream& out) {
  out << "qel8ctl " << QEL_VERSION << "\n";
}

}  // namespace qel::ctl
