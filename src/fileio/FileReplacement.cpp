#include "fileio/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "fileio/FileLock.h"
#include "fileio/SysCalls.h"

namespace qel {
namespace {

// As the kernel allows when it resolves a path itself.
constexpr int kMaxLinks = 40;
// Leaves room for the work name's prefix and suffix within the usual 255-byte name limit.
constexpr size_t kMaxBaseInWorkName = 200;
constexpr int kCreateAttempts = 100;

std::string StepText(TReplaceStep step) {
  switch (step) {
    case TReplaceStep::rsCreate:
      return "cannot create a file beside ";
    case TReplaceStep::rsOwner:
      return "cannot keep the owner of ";
    case TReplaceStep::rsMode:
      return "cannot keep the mode of ";
    case TReplaceStep::rsRename:
      return "cannot replace ";
    case TReplaceStep::rsSyncFolder:
      return "cannot flush the folder of ";
    case TReplaceStep::rsResolve:
    case TReplaceStep::rsAccess:
    case TReplaceStep::rsWrite:
      break;
  }
  return "cannot write ";
}

std::string SystemText(int err) {
  return std::generic_category().message(err);
}

std::string ReadLink(const std::string& link, off_t sizeHint, const std::string& given) {
  std::string target(std::max<size_t>(static_cast<size_t>(sizeHint), 64) + 1, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) throw EFileReplaceError(TReplaceStep::rsResolve, given, errno);
    // A link may grow between lstat and readlink: a full buffer may have cut it.
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// path with every symbolic link followed, up to a name that is no link (or does not exist yet, so a
// dangling link gets its file created). A relative link is relative to the folder holding the link.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      // A missing name (or folder) is where the file will be created; that step reports what is wrong.
      if (errno == ENOENT || errno == ENOTDIR) return current;
      throw EFileReplaceError(TReplaceStep::rsResolve, path, errno);
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (hops == kMaxLinks) throw EFileReplaceError(TReplaceStep::rsResolve, path, ELOOP);
    const std::string target = ReadLink(current, st.st_size, path);
    if (target.empty()) throw EFileReplaceError(TReplaceStep::rsResolve, path, ENOENT);
    if (target.front() == '/') {
      current = target;
    } else {
      const auto slash = current.find_last_of('/');
      current = slash == std::string::npos ? target : current.substr(0, slash + 1) + target;
    }
  }
}

std::string RandomSuffix() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  char text[16];
  std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
  return text;
}

bool IsWorkName(std::string_view name, std::string_view base) {
  // "." base "." twelve hexadecimal digits ".tmp", as the constructor names them.
  constexpr std::size_t kSuffix = 1 + 12 + 4;
  if (name.size() != 1 + base.size() + kSuffix || name[0] != '.' || name.substr(1, base.size()) != base)
    return false;
  const std::string_view tail = name.substr(1 + base.size());
  if (tail[0] != '.' || !tail.ends_with(".tmp")) return false;
  return std::all_of(tail.begin() + 1, tail.end() - 4,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the work files of earlier replacements of the same file whose writer died (killed, crashed): a live
// writer holds its work file's lock until it is done. Best effort; what cannot be removed stays.
void RemoveAbandonedWorkFiles(const std::string& folder, const std::string& base, const std::string& own) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (IsWorkName(name, base) && folder + name != own) stale.push_back(folder + name);
  }
  ::closedir(dir);
  for (const std::string& path : stale) RemoveAbandonedWorkItem(path);
}

}  // namespace

EFileReplaceError::EFileReplaceError(TReplaceStep step, const std::string& path, int err)
    : std::runtime_error(StepText(step) + path + ": " + SystemText(err)), FStep(step), FError(err) {}

std::string EFileReplaceError::Reason() const {
  return SystemText(FError);
}

TFileReplacement::TFileReplacement(std::string path, TLinkPolicy links) : FPath(std::move(path)) {
  FTarget = links == TLinkPolicy::lpFollow ? ResolveLinks(FPath) : FPath;
  const auto slash = FTarget.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : FTarget.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? FTarget : FTarget.substr(slash + 1);
  if (base.size() > kMaxBaseInWorkName) base.resize(kMaxBaseInWorkName);

  struct stat target {};
  bool existing = false;
  // A link that is replaced lends the new file nothing: not the mode, not the owner of what it points at.
  const auto look = links == TLinkPolicy::lpFollow ? ::stat : ::lstat;
  if (look(FTarget.c_str(), &target) == 0) {
    existing = S_ISREG(target.st_mode);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    throw EFileReplaceError(TReplaceStep::rsAccess, FPath, errno);
  }
  // A rename would replace a write-protected file that an ordinary write may not change.
  if (existing && ::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0)
    throw EFileReplaceError(TReplaceStep::rsAccess, FPath, errno);

  // A new file gets what a plain create gives (umask, default ACL); a replacement starts private and takes
  // the old file's mode once its owner is set, so its contents are never more open than the old file's.
  const mode_t createMode = existing ? 0600 : 0666;
  for (int attempt = 1;; ++attempt) {
    FWork = folder + "." + base + "." + RandomSuffix() + ".tmp";
    FFd = SysCalls().Open(FWork.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    // Held until the file is committed or dropped, so that another writer's sweep can tell it is alive.
    // A sweep may have taken the fresh file for a dead writer's before the lock: then it starts afresh. Where
    // the file system has no such locks, no sweep can take the file either.
    if (FFd >= 0 && (!LockOpenWorkItem(FFd) || StillNamedBy(FFd, FWork))) break;
    if (FFd >= 0) {
      ::close(FFd);
      FFd = -1;
      if (attempt < kCreateAttempts) continue;
      errno = EAGAIN;
    }
    const int err = errno;
    if (err != EEXIST || attempt == kCreateAttempts) {
      FWork.clear();
      throw EFileReplaceError(TReplaceStep::rsCreate, FPath, err);
    }
  }
  RemoveAbandonedWorkFiles(folder, base, FWork);
  if (!existing) return;

  struct stat work {};
  if (::fstat(FFd, &work) != 0) {
    const int err = errno;
    Discard();
    throw EFileReplaceError(TReplaceStep::rsOwner, FPath, err);
  }
  if ((work.st_uid != target.st_uid || work.st_gid != target.st_gid) &&
      SysCalls().Fchown(FFd, target.st_uid, target.st_gid) != 0) {
    // A user may not give a file away nor choose a group they are not in: their own file then keeps its
    // owner and takes the group a new file gets. Someone else's file would silently become the caller's.
    const int err = errno;
    if (target.st_uid != ::geteuid()) {
      Discard();
      throw EFileReplaceError(TReplaceStep::rsOwner, FPath, err);
    }
  }
  // After the owner: changing the owner clears the set-user-ID and set-group-ID bits.
  if (SysCalls().Fchmod(FFd, target.st_mode & 07777) != 0) {
    const int err = errno;
    Discard();
    throw EFileReplaceError(TReplaceStep::rsMode, FPath, err);
  }
}

TFileReplacement::~TFileReplacement() {
  Discard();
}

void TFileReplacement::Discard() {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  if (!FCommitted && !FWork.empty()) {
    ::unlink(FWork.c_str());
    FWork.clear();
  }
}

void TFileReplacement::Write(std::string_view bytes) {
  if (FFd < 0) throw EFileReplaceError(TReplaceStep::rsWrite, FPath, EBADF);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = SysCalls().Write(FFd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      Discard();
      throw EFileReplaceError(TReplaceStep::rsWrite, FPath, err);
    }
    done += static_cast<size_t>(n);
  }
}

void TFileReplacement::Commit() {
  if (FFd < 0) throw EFileReplaceError(TReplaceStep::rsWrite, FPath, EBADF);
  // The data must be on disk before the name points at it, or a crash could leave an empty file.
  if (SysCalls().Fsync(FFd) != 0) {
    const int err = errno;
    Discard();
    throw EFileReplaceError(TReplaceStep::rsWrite, FPath, err);
  }
  const int fd = FFd;
  FFd = -1;
  // Some file systems report a failed write-back only here; Linux has closed the descriptor even on EINTR.
  if (::close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    Discard();
    throw EFileReplaceError(TReplaceStep::rsWrite, FPath, err);
  }
  if (SysCalls().Rename(FWork.c_str(), FTarget.c_str()) != 0) {
    const int err = errno;
    Discard();
    throw EFileReplaceError(TReplaceStep::rsRename, FPath, err);
  }
  FCommitted = true;

  // The rename is durable only once the folder is on disk too.
  const auto slash = FTarget.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : FTarget.substr(0, slash);
  const int dir = SysCalls().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) {
    // A folder one may write but not list cannot be opened to flush it; the file itself is on disk.
    if (errno == EACCES) return;
    throw EFileReplaceError(TReplaceStep::rsSyncFolder, FPath, errno);
  }
  // Some file systems cannot flush a folder at all (EINVAL): there is nothing more to wait for there.
  const int rc = SysCalls().Fsync(dir);
  const int err = errno;
  ::close(dir);
  if (rc != 0 && err != EINVAL) throw EFileReplaceError(TReplaceStep::rsSyncFolder, FPath, err);
}

void ReplaceFileContents(const std::string& path, std::string_view bytes, TLinkPolicy links) {
  TFileReplacement replacement(path, links);
  replacement.Write(bytes);
  replacement.Commit();
}

}  // namespace qel
