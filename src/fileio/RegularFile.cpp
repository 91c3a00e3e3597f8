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

[[noreturn]] void Fail(int err) {
  throw EFileReadError(std::generic_category().message(err));
}

}  // namespace

std::string ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer that never comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) Fail(errno);
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail(errno);
  if (!S_ISREG(st.st_mode)) throw EFileReadError("not a regular file");
  const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  const auto tooLarge = [&] { return EFileReadError("larger than the limit of " + Limit(maxBytes)); };
  if (size > maxBytes) throw tooLarge();
  // One allocation of the size the file has; a file that grows meanwhile is read on to the limit.
  std::string bytes(size, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      // Whether the file ended where it said, without making room for more before knowing.
      char probe[4096];
      const ssize_t n = ::read(fd, probe, sizeof probe);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(errno);
      if (n == 0) break;
      if (done + static_cast<std::size_t>(n) > maxBytes) throw tooLarge();
      bytes.resize(std::min(std::max(bytes.size() * 2, done + static_cast<std::size_t>(n)), maxBytes + 1));
      std::copy_n(probe, n, bytes.data() + done);
      done += static_cast<std::size_t>(n);
      continue;
    }
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > maxBytes) throw tooLarge();
  bytes.resize(done);
  return bytes;
}

}  // namespace qel
