// qel8ctl's help, version and usage errors, checked against the command table itself so a new command
// cannot ship without them, and the bash completion checked against the same table.
#include <gtest/gtest.h>

#include <libintl.h>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRegistry.h"
#include "Help.h"
#include "JsonOutput.h"
#include "Messages.h"
#include "support/Qel8ctlRun.h"

namespace qel {
namespace {

using test::RunCtl;

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string FirstForm(const ctl::TCommand& c) {
  return std::string(c.Usage.substr(0, c.Usage.find('\n')));
}

TEST(Qel8ctlHelp, ToolHelpListsEveryCommandTheExitCodesAndTheFiles) {
  const auto help = RunCtl({"--help"});
  EXPECT_EQ(help.exitCode, ctl::ExitOK);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: qel8ctl COMMAND", 0), 0u) << help.out;
  for (const ctl::TCommand& c : ctl::Commands()) {
    SCOPED_TRACE(std::string(c.Name));
    EXPECT_FALSE(c.Summary.empty());
    EXPECT_NE(help.out.find("\n  " + std::string(c.Name) + " "), std::string::npos);
    EXPECT_NE(help.out.find("  or:  qel8ctl " + FirstForm(c) + "\n"), std::string::npos);
  }
  for (const char* text : {"\nExit status:\n  0 ", "\n  1 ", "\n  2 ", "\n  130 ", "\nFiles:\n  qel8ctl.ini ",
                           "log_qel8ctl_", "\nExamples:\n  $ qel8ctl "})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  EXPECT_EQ(RunCtl({"help"}).out, help.out);
  EXPECT_EQ(RunCtl({"-h"}).out, help.out);

  const auto version = RunCtl({"--version"});
  EXPECT_EQ(version.exitCode, ctl::ExitOK);
  EXPECT_EQ(version.out, std::string("qel8ctl ") + QEL_VERSION + "\n");
}

TEST(Qel8ctlHelp, EachCommandsHelpGivesItsFormsAndEveryOption) {
  for (const ctl::TCommand& c : ctl::Commands()) {
    SCOPED_TRACE(std::string(c.Name));
    auto words = Words(c.Name);
    words.push_back("--help");
    const auto help = RunCtl(words);
    EXPECT_EQ(help.exitCode, ctl::ExitOK);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: qel8ctl " + FirstForm(c) + "\n", 0), 0u) << help.out;
    for (const ctl::TOption& option : c.Options)
      EXPECT_NE(help.out.find("\n  " + std::string(option.Name)), std::string::npos) << option.Name;
    EXPECT_NE(help.out.find("\nExit status:\n  0 "), std::string::npos);
    // "help COMMAND" and "-h" anywhere give the same.
    words.pop_back();
    words.insert(words.begin(), "help");
    EXPECT_EQ(RunCtl(words).out, help.out);
  }
  // The value of an option is not a request for help.
  const auto value = RunCtl({"node", "install", "--dir", "/nonexistent-dir", "--self-guid", "-h"});
  EXPECT_EQ(value.exitCode, ctl::ExitUsage);
  EXPECT_NE(value.err.find("--self-guid -h is not a GUID text"), std::string::npos) << value.err;

  const auto group = RunCtl({"node", "--help"});
  EXPECT_EQ(group.exitCode, ctl::ExitOK);
  EXPECT_NE(group.out.find("\n  node install "), std::string::npos) << group.out;
}

TEST(Qel8ctlHelp, AWrongCommandLineSaysWhatWasExpectedAndExitsTwo) {
  const struct {
    std::vector<std::string> args;
    std::string firstLine;
    std::string usageOf;  // the command whose forms follow
  } cases[] = {
      {{"nodes"}, "qel8ctl nodes: expected a Common Server URL", "nodes"},
      {{"nodes", "http://a", "http://b"}, "qel8ctl nodes: unexpected argument \"http://b\"", "nodes"},
      {{"nodes", "--jsn", "http://a"}, "qel8ctl nodes: unknown option --jsn", "nodes"},
      {{"nodes", "http://a", "--json=yes"}, "qel8ctl nodes: --json takes no value", "nodes"},
      {{"start", "http://a"}, "qel8ctl start: expected a node GUID", "start"},
      {{"node", "load", "http://a", "{G}"},
       "qel8ctl node load: expected --dir DIR (the folder for the table files) or --json",
       "node load"},
      {{"node", "save", "http://a", "{G}", "--dir"},
       "qel8ctl node save: --dir needs a value (DIR)",
       "node save"},
      {{"fleet", "check", "--parallel", "65"},
       "qel8ctl fleet check: --parallel takes a whole number from 1 to 64, not \"65\"",
       "fleet check"},
      {{"fleet", "check", "--parallel", "4x"},
       "qel8ctl fleet check: --parallel takes a whole number from 1 to 64, not \"4x\"",
       "fleet check"},
      {{"diff", "a"}, "qel8ctl diff: expected a second set of settings to compare (B)", "diff"},
      {{"file", "dump", "x.VYL"}, "qel8ctl file dump: expected a table name (such as MAPPING)", "file dump"},
      {{"node"},
       "qel8ctl node: expected a subcommand (check, export, install, load, pure-mapping, save, snapshots)",
       "node load"},
      {{"fleet", "chek"}, "qel8ctl fleet: unknown subcommand \"chek\" (check)", "fleet check"},
      {{"frobnicate"}, "qel8ctl: unknown command \"frobnicate\"", "nodes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstLine);
    const auto run = RunCtl(c.args);
    EXPECT_EQ(run.exitCode, ctl::ExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
    EXPECT_NE(run.err.find("\nusage:\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\n  qel8ctl " + FirstForm(*ctl::FindCommand(c.usageOf)) + "\n"),
              std::string::npos)
        << run.err;
  }
}

// Bytes that are not UTF-8 (a legacy code page in a node name, a foreign file's cell) are replaced, never
// thrown on: the document still parses.
TEST(Qel8ctlHelp, JsonOutputReplacesBytesThatAreNotUtf8) {
  std::ostringstream out;
  ctl::PrintJson({{"name", "Kazan \xCA\xE0\xE7\xE0\xED\xFF"}, {"ok", "Казань"}}, out);
  const auto doc = nlohmann::json::parse(out.str());
  EXPECT_EQ(doc["name"].get<std::string>().rfind("Kazan \xEF\xBF\xBD", 0), 0u);
  EXPECT_EQ(doc["ok"], "Казань");
}

// What bash offers after "qel8ctl WORDS" ending in cur.
std::string Complete(const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& w : words) array += " '" + w + "'";
  const std::string script = "source '" QEL8CTL_COMPLETION "' && COMP_WORDS=(qel8ctl" + array +
                             ") && COMP_CWORD=" + std::to_string(words.size()) +
                             " && _qel8ctl && printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::string command = "bash -c \"";
  for (const char ch : script)
    command +=
        (ch == '"' || ch == '$' || ch == '\\' || ch == '`') ? std::string("\\") + ch : std::string(1, ch);
  command += "\"";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return "\n" + out;
}

TEST(Qel8ctlHelp, BashCompletionOffersEveryCommandAndOption) {
  const std::string commands = Complete({""});
  for (const ctl::TCommand& c : ctl::Commands()) {
    SCOPED_TRACE(std::string(c.Name));
    auto words = Words(c.Name);
    EXPECT_NE(commands.find("\n" + words[0] + "\n"), std::string::npos) << commands;
    if (words.size() == 2) {
      const std::string subcommands = Complete({words[0], ""});
      EXPECT_NE(subcommands.find("\n" + words[1] + "\n"), std::string::npos) << subcommands;
    }
    words.push_back("--");
    const std::string options = Complete(words);
    for (const ctl::TOption& option : c.Options) {
      // A password on the command line is refused; completion does not suggest it.
      if (option.Name == "--password") continue;
      EXPECT_NE(options.find("\n" + std::string(option.Name) + "\n"), std::string::npos) << option.Name;
    }
  }
  EXPECT_EQ(Complete({"decode", "--mode", ""}), "\nbase64\nlz\nzlib\n");
  EXPECT_EQ(Complete({"node", "install", "--role", "M"}), "\nMASTER\n");
}

// The messages of this process in Russian from the build's catalogue while it lives, then English again.
struct TRussianMessages {
  TRussianMessages() {
    ::setenv("LANGUAGE", "ru", 1);
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    bindtextdomain(ctl::kMessageDomain, QEL8CTL_MESSAGE_DIR);
    bind_textdomain_codeset(ctl::kMessageDomain, "UTF-8");
  }
  ~TRussianMessages() {
    std::setlocale(LC_MESSAGES, "C");
    ::unsetenv("LANGUAGE");
  }
};

TEST(Qel8ctlHelp, ToolHelpInRussianTranslatesEveryCommandAndKeepsTheLayout) {
  std::string russian;
  {
    TRussianMessages messages;
    std::ostringstream out;
    ctl::PrintToolHelp(out);
    russian = out.str();
    // A command whose summary has no entry would print in English in the middle of a Russian help.
    for (const ctl::TCommand& c : ctl::Commands())
      EXPECT_NE(ctl::Tr(c.Summary), c.Summary)
          << "\"" << c.Summary << "\" (" << c.Name << ") has no entry in translations/qel8ctl_ru.po";
  }
  EXPECT_EQ(russian.rfind("Использование: qel8ctl", 0), 0u) << russian;
  for (const char* heading : {"\nКоманды:\n", "\nКод возврата:\n", "\nПараметры:\n", "\nФайлы:\n"})
    EXPECT_NE(russian.find(heading), std::string::npos) << heading;
  // Command names, option names and examples stay as typed.
  for (const ctl::TCommand& c : ctl::Commands())
    EXPECT_NE(russian.find("\n  " + std::string(c.Name) + " "), std::string::npos) << c.Name;
  EXPECT_NE(russian.find("  --ini FILE "), std::string::npos);
  EXPECT_NE(russian.find("$ qel8ctl node check --dir kazan\n"), std::string::npos);
  // Wrapped by characters, not bytes: the Cyrillic text fills the lines as the English one does.
  const std::size_t from = russian.find("\nКоманды:\n");
  const std::size_t to = russian.find("\nПримеры:\n");
  ASSERT_LT(from, to);
  std::size_t widest = 0;
  std::istringstream lines(russian.substr(from, to - from));
  for (std::string line; std::getline(lines, line);) {
    const auto columns = static_cast<std::size_t>(std::count_if(
        line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    EXPECT_LE(columns, 79u) << line;
    widest = std::max(widest, columns);
  }
  EXPECT_GT(widest, 70u) << "lines are wrapped far short of the width";

  // Back in English the help is the English text again, word for word.
  std::ostringstream english;
  ctl::PrintToolHelp(english);
  EXPECT_EQ(english.str(), RunCtl({"--help"}).out);
  EXPECT_EQ(english.str().rfind("Usage: qel8ctl COMMAND [ARGUMENT]... [OPTION]...\n", 0), 0u);
}

}  // namespace
}  // namespace qel
