// Advisory locks between processes (flock) for files that several processes write: a lock file held across a
// read-change-replace, and the work files of a writer, so the next writer can tell a dead writer's leftovers
// from a live one's. Any thread; one object per lock.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace qel {

// A lock that could not be had. what() names the lock file and why, e.g. "cannot lock /a/qel.ini.lock:
// another process holds it".
class EFileLockError : public std::runtime_error {
 public:
  EFileLockError(const std::string& what, bool held) : std::runtime_error(what), FHeld(held) {}
  // True when another holder kept the lock; false when the lock file could not be opened at all.
  bool Held() const { return FHeld; }

 private:
  bool FHeld;
};

// An exclusive lock on a lock file, held until destruction, which removes the file again so that a writer
// leaves nothing behind. A writer that waited on a file removed meanwhile sees its name gone and locks the
// file now there (or makes one), so two writers never hold two files of the same name.
class TFileLock {
 public:
  // Opens (creating when missing) path and locks it, waiting up to wait for another holder to let go. Throws
  // EFileLockError when the file cannot be opened or the lock is not had in time.
  TFileLock(const std::string& path, std::chrono::milliseconds wait);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  std::string FPath;
  int FFd = -1;
};

// Locks the open file or folder fd for as long as it stays open, waiting for a sweeper that holds it for a
// moment. False (errno set) when the system refuses.
bool LockOpenWorkItem(int fd);

// Whether path still names the file or folder open as fd (a sweeper may have removed it before it was
// locked).
bool StillNamedBy(int fd, const std::string& path);

// Removes the work file or folder at path when no live process holds its lock: its writer died. A symbolic
// link is removed itself, never followed. True when it was removed; false when it is held, gone or cannot be
// removed.
bool RemoveAbandonedWorkItem(const std::string& path);

}  // namespace qel
