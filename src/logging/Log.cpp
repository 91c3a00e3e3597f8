#include "logging/Log.h"

#include <cxxabi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>
#include <typeinfo>

#include "logging/DataFolders.h"
#include "text/Ascii.h"

namespace qel {
namespace {

struct TLogState {
  std::mutex lock;  // guards the fields below, never held while writing
  std::shared_ptr<TLogFile> appLog;
  bool singleLineLog = false;
  std::function<void()> refreshHook;
};

TLogState& State() {
  static TLogState state;
  return state;
}

// Length of the line break at s[i], or 0. Besides CR LF, CR and LF these are the other mandatory breaks of
// Unicode (VT, FF, NEL, LINE and PARAGRAPH SEPARATOR): some viewer or editor starts a new line at each of
// them, so each of them could let outside text pose as a record of its own.
size_t BreakAt(const std::string& s, size_t i) {
  const char c = s[i];
  if (c == '\r') return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  if (s.compare(i, 2, "\xC2\x85") == 0) return 2;
  if (s.compare(i, 3, "\xE2\x80\xA8") == 0 || s.compare(i, 3, "\xE2\x80\xA9") == 0) return 3;
  return 0;
}

// Whether a line beginning with s[i] could be taken for a record: records begin with their time stamp (or
// with "[" for the warnings written without one), never with a blank, a TAB or ">", which is how the error
// and query records' own continuation lines begin.
bool CouldStartRecord(const std::string& s, size_t i) {
  return i < s.size() && BreakAt(s, i) == 0 && s[i] != ' ' && s[i] != '\t' && s[i] != '>';
}

// Only the program begins a line of the log: with singleLine every break becomes a blank, otherwise every
// break becomes CR LF and a continuation line that could pass for a record is indented by a TAB, so the file
// still shows the body's lines but none of them reads as a record of its own.
std::string KeepInOwnRecord(const std::string& s, bool singleLine) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const size_t brk = BreakAt(s, i);
    if (brk == 0) {
      out.push_back(s[i++]);
      continue;
    }
    i += brk;
    if (singleLine) {
      out.push_back(' ');
      continue;
    }
    out += "\r\n";
    if (CouldStartRecord(s, i)) out.push_back('\t');
  }
  return out;
}

bool EndsAuthority(char c) {
  return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
         static_cast<unsigned char>(c) <= ' ' || c == '\x7F';
}

// Every occurrence of "error", in any letter case.
void MaskErrorWord(std::string& s) {
  static const std::string masked = "\"E R R O R\"";
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (AsciiEqualNoCase(std::string_view(s).substr(i, 5), "ERROR")) {
      out += masked;
      i += 5;
      continue;
    }
    out.push_back(s[i++]);
  }
  s.swap(out);
}

std::string ClassNameOf(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
  std::free(demangled);
  // Our own error classes are known by their short names.
  if (name.rfind("qel::", 0) == 0) name.erase(0, 5);
  return name;
}

void WriteErrorRecord(const std::string& className, const std::string& message, const std::string& module,
                      const std::string& action) {
  const auto log = AppLog();
  if (!log) return;
  const std::string record = "\r\n> Module: " + module + "\r\n" + "> Action: " + action + "\r\n" +
                             "> Class: " + className + "\r\n" + "> Message: " + message;
  log->WriteStringInfo(0, "[ERR] " + PrepareLogText(record), true);
  // An error record is what the administrator most needs to see at once, not at the next unrelated line.
  RequestLogRefresh();
}

// Sets up AppLog in logFolder unless it exists, then writes the start note; true when this call set it up.
// Any failure leaves the program without a log.
bool OpenAppLog(const std::string& prefix, const std::string& logFolder) {
  bool created = false;
  try {
    std::shared_ptr<TLogFile> log;
    {
      std::lock_guard<std::mutex> guard(State().lock);
      if (!State().appLog) {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &tm);
        const std::string name = MakeValidFileName(prefix + "_" + stamp + ".txt");
        std::string folder = logFolder;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        ::mkdir(folder.c_str(), 0755);  // one level; a failure leaves a log that drops its lines
        State().appLog = std::make_shared<TLogFile>(folder + name, 10240, 4, ltNumbered, 10, false);
        created = true;
      }
      log = State().appLog;
    }
    log->WriteStringInfo(0, "[NOTE] Start Application", true);
  } catch (...) {
    DoneLog();
    return false;
  }
  return created;
}

}  // namespace

// "scheme://user:password@host" becomes "scheme://user:***@host" and "scheme://token@host" becomes
// "scheme://***@host": the user information of a URL is the one part that may carry a secret. The
// authority ends where RFC 3986 ends it (or where the surrounding text does), so exactly what a client would
// send as credentials is hidden; its last "@" ends the user information, so an unencoded "@" in a password
// cannot leave a piece of it behind.
std::string MaskUrlCredentials(const std::string& s) {
  std::string out;
  bool masked = false;
  size_t copied = 0;
  size_t pos = 0;
  while ((pos = s.find("://", pos)) != std::string::npos) {
    const size_t start = pos + 3;
    pos = start;
    size_t end = start;
    while (end < s.size() && !EndsAuthority(s[end])) ++end;
    // Both searches stay inside the authority, so a long text full of URLs costs one pass.
    const std::string_view authority = std::string_view(s).substr(start, end - start);
    const size_t atInAuthority = authority.rfind('@');
    if (atInAuthority == std::string_view::npos) continue;
    const size_t at = start + atInAuthority;
    const size_t colon = authority.substr(0, atInAuthority).find(':');
    const size_t secretFrom = colon == std::string_view::npos ? start : start + colon + 1;
    out.append(s, copied, secretFrom - copied);
    out += "***";
    masked = true;
    copied = at;
    pos = at;
  }
  if (!masked) return s;
  out.append(s, copied, std::string::npos);
  return out;
}

std::shared_ptr<TLogFile> AppLog() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().appLog;
}

bool SingleLineLog() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().singleLineLog;
}

void SetSingleLineLog(bool on) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().singleLineLog = on;
}

void SetLogRefreshHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().refreshHook = std::move(hook);
}

void RequestLogRefresh() {
  std::function<void()> hook;
  {
    // Copied out so the hook never runs under the state lock (it may take locks of its own).
    std::lock_guard<std::mutex> guard(State().lock);
    hook = State().refreshHook;
  }
  if (hook) hook();
}

std::string ExecutableFolder() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  buf.resize(static_cast<size_t>(n));
  return buf.substr(0, buf.find_last_of('/') + 1);
}

void InitLog(const std::string& prefix) {
  // The first call decides where the series goes; later ones only add their start note to it.
  if (AppLog()) {
    OpenAppLog(prefix, {});
    return;
  }
  const std::string exeFolder = ExecutableFolder();
  const TDataFolders folders = DataFoldersFor(exeFolder);
  if (OpenAppLog(prefix, folders.Logs) && folders.Fallback)
    WriteLog(0, FallbackNote(exeFolder, folders.Config, folders.Logs), 0);
}

void InitLogIn(const std::string& prefix, const std::string& logFolder) {
  OpenAppLog(prefix, logFolder);
}

void DoneLog() {
  std::shared_ptr<TLogFile> old;
  std::lock_guard<std::mutex> guard(State().lock);
  old.swap(State().appLog);
}

std::string GetMsgText(const std::string& text) {
  return text;
}

std::string PrepareLogText(const std::string& text) {
  const bool singleLine = SingleLineLog();
  std::string s = KeepInOwnRecord(MaskUrlCredentials(GetMsgText(text)), singleLine);
  if (singleLine) MaskErrorWord(s);
  return s;
}

std::string MakeValidFileName(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    if (c == ' ') {
      c = '_';
    } else if (c == ':' || c == '\\' || c == '/' || c == '*' || c == '?' || c == '<' || c == '>' ||
               c == '|' || c == '"') {
      c = '-';
    }
  }
  return s;
}

void WriteLog(int32_t level, const std::string& text, int32_t code) {
  const auto log = AppLog();
  if (!log) return;
  std::string line;
  if (text.empty() || text[0] != '[') {
    line = "[LOG] " + PrepareLogText(text);
  } else if (code != 0) {
    line = PrepareLogText(text) + " (code = " + std::to_string(code) + ") ";
  } else {
    line = PrepareLogText(text);
  }
  log->WriteStringInfo(level, line, true);
  RequestLogRefresh();
}

void WriteErrorLog(const std::exception& error, const std::string& module, const std::string& action) {
  WriteErrorRecord(ClassNameOf(error), error.what(), module, action);
}

void WriteErrorLog(std::exception_ptr error, const std::string& module, const std::string& action) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    WriteErrorLog(e, module, action);
  } catch (...) {
    // Nothing trustworthy is known about such an error, so neither its class nor its message is written.
    WriteErrorRecord("unknown ", "internal application error", module, action);
  }
}

void WriteSQLLog(uint32_t ms, const std::string& action, const std::string& module, const std::string& sql,
                 const std::string& dbType, const std::string& component) {
  const auto log = AppLog();
  if (!log) return;
  if (ms >= 5000) {
    // 150 characters, not bytes: never cut a multi-byte character in half.
    size_t cut = 0;
    for (size_t chars = 0; cut < sql.size() && chars < 150; ++chars) {
      ++cut;
      while (cut < sql.size() && (static_cast<unsigned char>(sql[cut]) & 0xC0) == 0x80) ++cut;
    }
    const std::string record = "\r\n > Big SQL query: \r\n > Tick count: " + std::to_string(ms) + "\r\n" +
                               " > SQL text: " + sql.substr(0, cut) + "\r\n" +
                               " > Type Data Base: " + dbType + "\r\n" + " > Action: " + action + "\r\n" +
                               " > Component name: " + component + "\r\n" + " > Module: " + module + "\r\n";
    log->WriteStringInfo(4, PrepareLogText(record), true);
  }
  if (ms > 15000) {
    log->WriteStringInfo(4, "[WRN] VERY BIG REQUEST!!!", false);
  } else if (ms > 7000) {
    log->WriteStringInfo(4, "[WRN] BIG REQUEST!!!", false);
  }
}

}  // namespace qel
