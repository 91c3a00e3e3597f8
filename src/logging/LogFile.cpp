#include "logging/LogFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "text/Unicode.h"

namespace qel {
namespace {

struct TLocalTime {
  std::tm tm{};
  int ms = 0;
};

TLocalTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  TLocalTime lt;
  localtime_r(&t, &lt.tm);
  lt.ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return lt;
}

std::string Format(const char* fmt, const std::tm& tm) {
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

const char kBom[2] = {'\xFF', '\xFE'};

// Creates path holding only the byte-order mark, unless a file of that name exists by then. The file appears
// with its mark in place, so a second process opening it at the same moment (two runs of the same second get
// the same name) finds the mark there and neither writes a second one nor a line in front of it. false when
// the file system cannot create an unnamed file; the caller then creates it the plain way.
bool CreateWithMark(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool done = ::write(fd, kBom, 2) == 2;
  if (done) {
    // Linking through /proc needs no privilege, unlike linkat with AT_EMPTY_PATH.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    done =
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 || errno == EEXIST;
  }
  ::close(fd);
  return done;
}

// Matches base + ".??????????.log", each "?" one character.
bool MatchesDayMask(const std::string& name, const std::string& base) {
  const std::string suffix = ".log";
  if (name.size() != base.size() + 1 + 10 + suffix.size()) return false;
  return name.compare(0, base.size(), base) == 0 && name[base.size()] == '.' &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

TLogFile::TLogFile(std::string AFileName, uint32_t AMaxSize, int32_t ALog_Level, int32_t AType_log,
                   int32_t ACnt_Files, bool AUseUserName)
    : FFileName(std::move(AFileName)),
      FMaxSize(AMaxSize),
      FLog_Level(ALog_Level),
      FType_log(AType_log),
      FCnt_Files(ACnt_Files),
      FUseUserName(AUseUserName),
      FDayStamp(Format("%Y-%m-%d", Now().tm)) {
  OpenLogFile();
}

TLogFile::~TLogFile() {
  CloseFile();
}

std::string TLogFile::LineTimeStamp() {
  const TLocalTime lt = Now();
  char ms[8];
  std::snprintf(ms, sizeof ms, "%03d", lt.ms);
  return Format("%d.%m.%Y %H:%M:%S", lt.tm) + "." + ms + "> ";
}

TLogFile::TNameParts TLogFile::SplitName() const {
  TNameParts parts;
  const auto slash = FFileName.find_last_of('/');
  parts.folder = slash == std::string::npos ? std::string() : FFileName.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? FFileName : FFileName.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  parts.extension = dot == std::string::npos ? std::string() : name.substr(dot);
  // The base ends at the first occurrence of the extension text, even when that is not the last one.
  parts.base = parts.extension.empty() ? name : name.substr(0, name.find(parts.extension));
  if (FUseUserName) {
    const std::string login = Trim(GetLoginName());
    if (!login.empty()) parts.base += ".[" + login + "]";
  }
  return parts;
}

std::string TLogFile::NumberedName(const TNameParts& parts, int32_t number) const {
  // Appended rather than "0" + ...: GCC 12 at -O3 sees a false overlap in that form and -Werror stops.
  std::string num = number < 10 ? std::string("0") : std::string();
  num += std::to_string(number);
  return parts.folder + parts.base + "." + num + parts.extension;
}

std::string TLogFile::GetLoginName() {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_name != nullptr) {
    return result->pw_name;
  }
  return {};
}

bool TLogFile::OpenFile(const std::string& path) {
  if (!FileExists(path)) CreateWithMark(path);
  // Other processes may read the file; Linux has no share modes, so writers are not kept out. With O_APPEND
  // every line lands at the end in the same step as it is written, so a line of another process appending to
  // the same file meanwhile is never overwritten.
  FHandle = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (FHandle < 0) {
    FCurrentName.clear();
    return false;
  }
  FCurrentName = path;
  return true;
}

void TLogFile::CloseFile() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FCurrentName.clear();
}

bool TLogFile::IsOpen() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FHandle >= 0;
}

std::string TLogFile::CurrentFileName() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FCurrentName;
}

void TLogFile::RemoveOldDayFiles(const TNameParts& parts) const {
  const std::string dirPath = parts.folder.empty() ? "." : parts.folder;
  DIR* dir = ::opendir(dirPath.c_str());
  if (dir == nullptr) return;
  const auto cutoff = std::chrono::system_clock::now() -
                      std::chrono::duration<double, std::ratio<86400>>(static_cast<double>(FCnt_Files));
  const std::time_t cutoffT = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(cutoff));
  std::vector<std::string> doomed;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!MatchesDayMask(name, parts.base)) continue;
    struct stat st {};
    const std::string full = parts.folder + name;
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < cutoffT)
      doomed.push_back(full);
  }
  ::closedir(dir);
  for (const auto& f : doomed) ::unlink(f.c_str());
}

void TLogFile::OpenLogFile() {
  const TNameParts parts = SplitName();
  switch (FType_log) {
    case ltRenameOnOverflow:
      OpenFile(FFileName);
      break;
    case ltNumbered:
      OpenFile(NumberedName(parts, 1));
      break;
    case ltDaily: {
      const std::string dayFile = parts.folder + parts.base + "." + FDayStamp + parts.extension;
      if (!FileExists(dayFile)) RemoveOldDayFiles(parts);
      OpenFile(dayFile);
      break;
    }
    default:
      break;
  }
  if (FHandle < 0) return;

  struct stat st {};
  const uint64_t limit = static_cast<uint64_t>(FMaxSize) * 1024;
  if ((FType_log == ltRenameOnOverflow || FType_log == ltNumbered) && ::fstat(FHandle, &st) == 0 &&
      static_cast<uint64_t>(st.st_size) >= limit) {
    CloseFile();
    if (FType_log == ltRenameOnOverflow) {
      const std::string stamp = Format("%Y-%m-%d %H-%M-%S", Now().tm);
      const std::string moved = parts.folder + parts.base + "." + stamp + parts.extension;
      if (::rename(FFileName.c_str(), moved.c_str()) != 0) return;
      OpenFile(FFileName);
    } else {
      const int32_t n = FCnt_Files;
      ::unlink(NumberedName(parts, n).c_str());
      for (int32_t k = n; k >= 2; --k) {
        // A file that could not move must not be overwritten by the next one moving up: the series then stops
        // shifting, and the current file grows past its limit rather than an older log being lost.
        if (::rename(NumberedName(parts, k - 1).c_str(), NumberedName(parts, k).c_str()) != 0 &&
            errno != ENOENT)
          break;
      }
      OpenFile(NumberedName(parts, 1));
    }
    if (FHandle < 0) return;
  }

  if (::fstat(FHandle, &st) == 0 && st.st_size == 0) {
    if (::write(FHandle, kBom, 2) != 2) {
      // A file that cannot take its mark cannot take lines either; later writes report the failure.
    }
  }
}

bool TLogFile::StillCurrent() const {
  struct stat mine {};
  struct stat named {};
  return ::fstat(FHandle, &mine) == 0 && ::stat(FCurrentName.c_str(), &named) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

void TLogFile::WriteLine(const std::string& S) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FHandle < 0) return;
  // Another process writing the same series may have rotated it (or someone removed the file): carry on in
  // the file that now has the current name, instead of filling the moved one and rotating a second time.
  if (!StillCurrent()) {
    CloseFile();
    OpenLogFile();
    if (FHandle < 0) return;
  }
  const std::string bytes = Utf8ToUtf16Bytes(S + "\r\n");
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(FHandle, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (!ok) throw std::runtime_error("Error Write To File \"" + FFileName + "\"");

  struct stat st {};
  if ((FType_log == ltRenameOnOverflow || FType_log == ltNumbered) && ::fstat(FHandle, &st) == 0 &&
      static_cast<uint64_t>(st.st_size) >= static_cast<uint64_t>(FMaxSize) * 1024) {
    CloseFile();
    OpenLogFile();
  }
}

std::string TLogFile::WriteStringInfo(int32_t ALog_Level, const std::string& S, bool TimeStamp) {
  if (ALog_Level > FLog_Level) return S;
  const std::string line = TimeStamp ? LineTimeStamp() + S : S;
  WriteLine(line);
  return line + "\r\n";
}

void TLogFile::Flush() {
  std::lock_guard<std::mutex> guard(FLock);
  if (FHandle >= 0) ::fsync(FHandle);
}

std::string TLogFile::GetLog() {
  std::string failure;
  {
    std::lock_guard<std::mutex> guard(FLock);
    struct stat st {};
    if (FHandle >= 0) ::fsync(FHandle);
    if (FHandle < 0 || ::fstat(FHandle, &st) != 0) {
      failure = std::strerror(FHandle < 0 ? EBADF : errno);
    } else {
      std::string bytes(static_cast<size_t>(st.st_size), '\0');
      size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n =
            ::pread(FHandle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failure = std::strerror(n < 0 ? errno : EIO);
          break;
        }
        done += static_cast<size_t>(n);
      }
      if (failure.empty()) return Utf16BytesToUtf8(bytes, TByteOrder::boLittleEndian, TOddByte::obDrop);
    }
  }
  const std::string text = "Ошибка передачи лога: " + failure;
  WriteStringInfo(1, text, true);
  return text;
}

}  // namespace qel
