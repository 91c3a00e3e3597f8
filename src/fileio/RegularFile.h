// Reading a file that came from outside (a table folder, a packet file), whole or in pieces, without trusting
// what is at its path: only a regular file is read, never a FIFO or device that would hang or never end, and
// never more than the caller allows. Any thread; one TRegularFile belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qel {

// A file that was not read. what() says why, without the path (callers put it first).
class EFileReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of the regular file at path (symbolic links followed), at most maxBytes of them. Throws
// EFileReadError: "not a regular file" (a FIFO, device, socket or folder, found without blocking), "larger
// than the limit of N MB" (also for a file that grows past it while read), or the system's reason.
std::string ReadRegularFile(const std::string& path, std::size_t maxBytes);

// An open regular file, read from its start in pieces, never more than maxBytes of it, so a reader can keep
// only the piece it works on.
class TRegularFile {
 public:
  // Opens path as ReadRegularFile does. Throws EFileReadError as it does (a file already larger than maxBytes
  // included).
  TRegularFile(const std::string& path, std::size_t maxBytes);
  ~TRegularFile();
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  // Appends up to n further bytes to out and returns how many, 0 at the end of the file. Throws
  // EFileReadError "larger than the limit of N MB" when the file goes on past maxBytes, or the system's
  // reason.
  std::size_t ReadMore(std::string& out, std::size_t n);
  // The whole file again from its start, exactly as ReadRegularFile gives it; the piecewise reading goes on
  // where it was. Throws as ReadRegularFile does.
  std::string ReadAll();

 private:
  int FFd;
  std::size_t FMaxBytes;
  std::size_t FDone = 0;  // bytes ReadMore has given
};

}  // namespace qel
