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

// Every text a command's help puts through the catalogue: summary, description, option texts and the meanings
// of its exit codes, plus the lines every command's help and usage error share.
std::vector<std::string> CommandHelpTexts() {
  std::vector<std::string> texts = {"show this help", "Try 'qel8ctl COMMAND --help' for more information."};
  for (const ctl::TCommand& c : ctl::Commands()) {
    texts.emplace_back(c.Summary);
    if (!c.Description.empty()) texts.emplace_back(c.Description);
    for (const ctl::TOption& option : c.Options) texts.emplace_back(option.Text);
    std::istringstream lines{std::string(c.ExitStatus)};
    for (std::string line; std::getline(lines, line);) texts.push_back(line.substr(line.find('\t') + 1));
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// What a translation must carry over as typed: options (--dir), placeholders and table, column and INI
// section names (DIR, NODE-GUID, MVERSION, CS_PROTECT), INI keys (ScrambleKey) and anything in double quotes
// (JSON keys, the program's own output such as "no data packet").
std::vector<std::string> KeptWords(std::string_view text) {
  std::vector<std::string> kept;
  for (std::size_t at = 0; (at = text.find('"', at)) != std::string_view::npos;) {
    const std::size_t end = text.find('"', at + 1);
    if (end == std::string_view::npos) break;
    kept.emplace_back(text.substr(at, end - at + 1));
    at = end + 1;
  }
  const auto isWordChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  for (std::size_t at = 0; at < text.size();) {
    if (!isWordChar(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && isWordChar(text[end])) ++end;
    std::string word(text.substr(at, end - at));
    at = end;
    while (!word.empty() && word.back() == '-') word.pop_back();
    const bool option = word.size() > 2 && word.rfind("--", 0) == 0;
    const bool upper = word.size() >= 2 &&
                       std::none_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
                       std::any_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    bool camel = false;
    for (std::size_t i = 1; i < word.size(); ++i)
      camel = camel || (word[i - 1] >= 'a' && word[i - 1] <= 'z' && word[i] >= 'A' && word[i] <= 'Z');
    if (option || upper || camel) kept.push_back(word);
  }
  return kept;
}

// text as a .po file quotes it, so a failure names the entry to add.
std::string PoQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
  }
  return quoted + "\"";
}

TEST(Qel8ctlHelp, EveryCommandHelpTextHasARussianEntryKeepingItsNames) {
  // The check itself: words a translator must keep are found, prose is not.
  EXPECT_EQ(
      KeptWords(R"(each as DIR/<TABLE>.xml; [CS_PROTECT] ScrambleKey --no-snapshot "no data packet" GUIDs)"),
      (std::vector<std::string>{"\"no data packet\"", "DIR", "TABLE", "CS_PROTECT", "ScrambleKey",
                                "--no-snapshot"}));
  TRussianMessages messages;
  for (const std::string& text : CommandHelpTexts()) {
    const std::string russian = ctl::Tr(text);
    if (russian == text) {
      ADD_FAILURE() << "no entry in translations/qel8ctl_ru.po for\nmsgid " << PoQuoted(text);
      continue;
    }
    for (const std::string& word : KeptWords(text))
      EXPECT_NE(russian.find(word), std::string::npos) << word << " is lost in\n" << russian;
  }
}

// Columns of the widest line of text, counting characters rather than bytes.
std::size_t WidestLine(const std::string& text) {
  std::size_t widest = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    widest = std::max(widest, static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
                        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                      })));
  }
  return widest;
}

TEST(Qel8ctlHelp, CommandHelpAndUsageErrorsInRussianKeepWhatIsTyped) {
  std::string help, usage, group;
  {
    TRussianMessages messages;
    help = RunCtl({"node", "load", "--help"}).out;
    usage = RunCtl({"nodes"}).err;
    group = RunCtl({"fleet", "chek"}).err;
  }
  // Forms, option names, placeholders and examples as they are typed; the prose around them in Russian.
  EXPECT_EQ(help.rfind("Использование: qel8ctl node load URL NODE-GUID --dir DIR [--json] [--ini FILE]\n"
                       "  или: qel8ctl node load URL NODE-GUID --json [--ini FILE]\n",
                       0),
            0u)
      << help;
  for (const char* text :
       {"Читает все таблицы настроек узла", "\nКод возврата:\n  0     все таблицы загружены\n",
        "\nПараметры:\n  --dir DIR ", "  -h, --help          показать эту справку\n",
        "\nПримеры:\n  $ qel8ctl node load http://cs.example:8080/soap/VYLCommonWS NODE-GUID "
        "--dir kazan\n"})
    EXPECT_NE(help.find(text), std::string::npos) << text << "\nin\n" << help;
  // Examples are command lines and stay whole; the translated prose is wrapped.
  EXPECT_LE(WidestLine(help.substr(0, help.find("\nПримеры:\n"))), 79u) << help;

  EXPECT_EQ(
      usage.rfind("qel8ctl nodes: expected a Common Server URL\nиспользование:\n  qel8ctl nodes URL", 0), 0u)
      << usage;
  EXPECT_EQ(usage.substr(usage.rfind('\n', usage.size() - 2) + 1), "Подробнее: 'qel8ctl nodes --help'.\n");
  EXPECT_EQ(group.substr(group.rfind('\n', group.size() - 2) + 1), "Подробнее: 'qel8ctl fleet --help'.\n");

  // English again once the Russian messages are gone.
  const std::string english = RunCtl({"nodes"}).err;
  EXPECT_EQ(english.substr(english.rfind('\n', english.size() - 2) + 1),
            "Try 'qel8ctl nodes --help' for more information.\n");
  EXPECT_EQ(RunCtl({"node", "load", "--help"}).out.find("Читает"), std::string::npos);
}

}  // namespace
}  // namespace qel
