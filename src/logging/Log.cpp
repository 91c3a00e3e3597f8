#include "logging/Log.h"

#include <cxxabi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <typeinfo>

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

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// Every occurrence of "error", in any letter case.
void MaskErrorWord(std::string& s) {
  static const std::string masked = "\"E R R O R\"";
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (i + 5 <= s.size()) {
      bool match = true;
      for (size_t k = 0; k < 5 && match; ++k) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + k])));
        match = c == "ERROR"[k];
      }
      if (match) {
        out += masked;
        i += 5;
        continue;
      }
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

}  // namespace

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
  InitLogIn(prefix, ExecutableFolder() + "Logs/");
}

void InitLogIn(const std::string& prefix, const std::string& logFolder) {
  try {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &tm);
    const std::string name = MakeValidFileName(prefix + "_" + stamp + ".txt");
    std::string folder = logFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    ::mkdir(folder.c_str(), 0755);  // one level; a failure leaves a log that drops its lines
    std::shared_ptr<TLogFile> log;
    {
      std::lock_guard<std::mutex> guard(State().lock);
      if (!State().appLog)
        State().appLog = std::make_shared<TLogFile>(folder + name, 10240, 4, ltNumbered, 10, false);
      log = State().appLog;
    }
    log->WriteStringInfo(0, "[NOTE] Start Application", true);
  } catch (...) {
    DoneLog();
  }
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
  std::string s = GetMsgText(text);
  if (SingleLineLog()) {
    ReplaceAll(s, "\r\n", " ");
    MaskErrorWord(s);
  }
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
