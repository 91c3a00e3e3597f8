#include "fileio/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace qel {
namespace {

std::string Limit(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
  return std::to_string(bytes) + " bytes";
}

EFileReadError TooLarge(std::size_t maxBytes) {
  return EFileReadError("larger than the limit of " + Limit(maxBytes));
}

[[noreturn]] void Fail(int err) {
  throw EFileReadError(std::generic_category().message(err));
}

}  // namespace

std::string ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  TRegularFile file(path, maxBytes);
  return file.ReadAll();
}

TRegularFile::TRegularFile(const std::string& path, std::size_t maxBytes) : FMaxBytes(maxBytes) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer that never comes.
  FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (FFd < 0) Fail(errno);
  try {
    struct stat st {};
    if (::fstat(FFd, &st) != 0) Fail(errno);
    if (!S_ISREG(st.st_mode)) throw EFileReadError("not a regular file");
    if (static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) > maxBytes) throw TooLarge(maxBytes);
  } catch (...) {
    ::close(FFd);
    throw;
  }
}

TRegularFile::~TRegularFile() {
  ::close(FFd);
}

std::size_t TRegularFile::ReadMore(std::string& out, std::size_t n) {
  const std::size_t start = out.size();
  out.resize(start + n);
  for (;;) {
    const ssize_t got = ::pread(FFd, out.data() + start, n, static_cast<off_t>(FDone));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      out.resize(start);
      Fail(err);
    }
    out.resize(start + static_cast<std::size_t>(got));
    FDone += static_cast<std::size_t>(got);
    if (FDone > FMaxBytes) throw TooLarge(FMaxBytes);
    return static_cast<std::size_t>(got);
  }
}

std::string TRegularFile::ReadAll() {
  struct stat st {};
  if (::fstat(FFd, &st) != 0) Fail(errno);
  const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  if (size > FMaxBytes) throw TooLarge(FMaxBytes);
  // One allocation of the size the file has; a file that grows meanwhile is read on to the limit.
  std::string bytes(size, '\0');
  std::size_t done = 0;
  const auto readAt = [&](char* to, std::size_t n) {
    for (;;) {
      const ssize_t got = ::pread(FFd, to, n, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(errno);
      return static_cast<std::size_t>(got);
    }
  };
  for (;;) {
    if (done == bytes.size()) {
      // Whether the file ended where it said, without making room for more before knowing.
      char probe[4096];
      const std::size_t n = readAt(probe, sizeof probe);
      if (n == 0) break;
      if (done + n > FMaxBytes) throw TooLarge(FMaxBytes);
      bytes.resize(std::min(std::max(bytes.size() * 2, done + n), FMaxBytes + 1));
      std::copy_n(probe, n, bytes.data() + done);
      done += n;
      continue;
    }
    const std::size_t n = readAt(bytes.data() + done, bytes.size() - done);
    if (n == 0) break;
    done += n;
  }
  if (done > FMaxBytes) throw TooLarge(FMaxBytes);
  bytes.resize(done);
  return bytes;
}

}  // namespace qel
