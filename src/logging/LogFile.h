// TLogFile: appends UTF-16LE lines to a size-rotated log file; one lock serialises append, rotation and
// read-back, so any thread may write. Other processes may append to the same file or series at the same time
// (each line goes to the end in one write, and a file another process rotated away is left for the new one).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace qel {

// File schemes of TLogFile.
inline constexpr int32_t ltRenameOnOverflow = 0;
inline constexpr int32_t ltNumbered = 1;
inline constexpr int32_t ltDaily = 2;

class TLogFile {
 public:
  // Opens (and, when already full, rotates) the current file; never fails: without a file every line is
  // dropped.
  TLogFile(std::string AFileName, uint32_t AMaxSize, int32_t ALog_Level, int32_t AType_log,
           int32_t ACnt_Files, bool AUseUserName);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Writes S as one line when ALog_Level <= the file's level; returns the line as written plus CR LF, or S
  // unchanged when filtered. Throws std::runtime_error "Error Write To File "<name>"" when the write fails.
  std::string WriteStringInfo(int32_t ALog_Level, const std::string& S, bool TimeStamp);
  // Hands the file's buffers to the disk; does nothing without an open file.
  void Flush();
  // The whole current file as UTF-8 text (starting with U+FEFF), or "Ошибка передачи лога: " + the system's
  // error text when reading fails (that text is also logged at level 1).
  std::string GetLog();

  const std::string& FileName() const { return FFileName; }
  // The file lines go to now (empty while no file is open).
  std::string CurrentFileName() const;
  bool IsOpen() const;

  // "DD.MM.YYYY HH:NN:SS.ZZZ> " for the current local time.
  static std::string LineTimeStamp();

 private:
  struct TNameParts {
    std::string folder;
    std::string extension;
    std::string base;
  };
  TNameParts SplitName() const;
  std::string NumberedName(const TNameParts& parts, int32_t number) const;
  void OpenLogFile();
  bool OpenFile(const std::string& path);
  void CloseFile();
  void RemoveOldDayFiles(const TNameParts& parts) const;
  // Whether the open file still carries the current name (no other process rotated or removed it).
  bool StillCurrent() const;
  void WriteLine(const std::string& S);
  static std::string GetLoginName();

  int FHandle = -1;
  std::string FFileName;
  uint32_t FMaxSize;
  int32_t FLog_Level;
  mutable std::mutex FLock;
  int32_t FType_log;
  int32_t FCnt_Files;
  bool FUseUserName;
  std::string FCurrentName;
  std::string FDayStamp;  // the day file is fixed for the object's lifetime
};

}  // namespace qel
