// The program-wide log: AppLog, the log procedures with their fixed line shapes, and the viewer refresh hook.
// Every procedure may be called from any thread; the refresh hook runs on the calling thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "logging/LogFile.h"

namespace qel {

// The shared log, or nullptr while absent (before InitLog, after DoneLog, or when it could not be set up).
std::shared_ptr<TLogFile> AppLog();

// When on, PrepareLogText flattens line breaks to blanks and masks the word ERROR.
bool SingleLineLog();
void SetSingleLineLog(bool on);

// Called by WriteLog after every message (whether or not the level let it through) and by WriteErrorLog after
// every error record, where the viewer is told to reload. Pass an empty function to detach. The hook runs on
// the writing thread and must not call WriteLog.
void SetLogRefreshHook(std::function<void()> hook);
// Runs the refresh hook, if any: for lines that reached the file by another way, or when an action ends.
void RequestLogRefresh();

// Sets up AppLog in the log folder of DataFolders() ("<executable folder>/Logs/", or the XDG state folder
// when the executable folder is not writable, which then gets a line saying where settings and logs are),
// created when missing, and writes the start note. When AppLog exists already only the note is written. Any
// failure leaves the program without a log; nothing is raised.
void InitLog(const std::string& prefix);
// As above, in the given folder (which gets created one level deep when missing).
void InitLogIn(const std::string& prefix, const std::string& logFolder);
// Destroys AppLog; afterwards it counts as absent.
void DoneLog();

// Writes one message line; a text starting with "[" carries its own tag and a nonzero code is appended.
// Write errors of the log file pass to the caller.
void WriteLog(int32_t level, const std::string& text, int32_t code = 0);
// Writes an error record of a caught error at level 0, then refreshes the viewer.
void WriteErrorLog(const std::exception& error, const std::string& module, const std::string& action);
// As above for whatever was caught; an error that is not a std::exception gives the "unknown" record.
void WriteErrorLog(std::exception_ptr error, const std::string& module, const std::string& action);
// Reports a statement that took 5000 ms or more, with a warning line above 7000 and above 15000 ms.
void WriteSQLLog(uint32_t ms, const std::string& action, const std::string& module, const std::string& sql,
                 const std::string& dbType, const std::string& component);

// The form a message body takes in the log: the user information of every "scheme://user:password@host"
// masked ("user:***@"); with SingleLineLog every line break (CR LF, CR, LF and the other Unicode breaks) a
// blank and the word ERROR masked, without it each break a CR LF followed by a TAB. Either way no text that
// passes here can begin a line of the log file.
std::string PrepareLogText(const std::string& text);
// text with the user information of every "scheme://user:password@host" masked ("user:***@", "***@" for a
// lone token), as the log writes it: for every output that may repeat a Common Server URL (reports, JSON,
// CSV, messages). Text without such a URL comes back unchanged. Never fails.
std::string MaskUrlCredentials(const std::string& text);
// The hook through which log bodies and message-box texts pass; returns the text unchanged.
std::string GetMsgText(const std::string& text);
// Blanks become "_"; the characters : \ / * ? < > | and " become "-".
std::string MakeValidFileName(const std::string& text);

// Folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

}  // namespace qel
