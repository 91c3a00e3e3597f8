// Reading a file that came from outside (a table folder, a packet file) whole, without trusting what is at
// its path: only a regular file is read, never a FIFO or device that would hang or never end, and never more
// than the caller allows. Any thread.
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

}  // namespace qel
