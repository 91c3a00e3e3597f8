#include "fileio/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

namespace qel {
namespace {

std::string SystemText(int err) {
  return std::generic_category().message(err);
}

}  // namespace

TFileLock::TFileLock(const std::string& path, std::chrono::milliseconds wait) : FPath(path) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (FFd < 0) throw EFileLockError("cannot lock " + path + ": " + SystemText(errno), false);
    if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before may have removed the file as it let go: then this lock guards nothing.
      if (StillNamedBy(FFd, path)) return;
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      const int err = errno;
      ::close(FFd);
      throw EFileLockError("cannot lock " + path + ": " + SystemText(err), false);
    }
    ::close(FFd);
    FFd = -1;
    if (std::chrono::steady_clock::now() >= deadline)
      throw EFileLockError(
          "cannot lock " + path + ": another process has held it for " + std::to_string(wait.count()) + " ms",
          true);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

TFileLock::~TFileLock() {
  if (FFd < 0) return;
  // Removed while still held: whoever opened it meanwhile finds its name gone once it has the lock.
  ::unlink(FPath.c_str());
  ::close(FFd);
}

bool LockOpenWorkItem(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool StillNamedBy(int fd, const std::string& path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

bool RemoveAbandonedWorkItem(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  // Not a work item this program makes: a link is dropped as it is, whatever it points at.
  if (S_ISLNK(st.st_mode)) return ::unlink(path.c_str()) == 0;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  bool removed = false;
  // The lock is held while removing, so a writer that locks after this sees its name gone and starts afresh.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamedBy(fd, path)) {
    std::error_code ec;
    if (S_ISDIR(st.st_mode))
      removed = std::filesystem::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec;
    else
      removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace qel
