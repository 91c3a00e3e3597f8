// Records, in order, every call a replacing write makes through the system-call seam, so a fault test knows
// how many calls of each kind one write makes and which of them come after the move into place (a failure
// there cannot bring the old file back). Single-threaded, like the seam itself.
#pragma once

#include <vector>

#include "fileio/SysCalls.h"

namespace qel::test {

class TSysCallTrace {
 public:
  // Puts a recorder in front of each call in use; only one trace at a time.
  TSysCallTrace() : FSaved(SysCalls()) {
    Log().clear();
    Inner() = FSaved;
    SysCalls() = TSysCalls{Open, Write, Fsync, Fchown, Fchmod, Rename};
  }
  // Puts back the calls that were in use when the trace began.
  ~TSysCallTrace() { SysCalls() = FSaved; }
  TSysCallTrace(const TSysCallTrace&) = delete;
  TSysCallTrace& operator=(const TSysCallTrace&) = delete;

  // Every call so far, oldest first.
  const std::vector<TSysCall>& Calls() const { return Log(); }

  int Count(TSysCall kind) const {
    int n = 0;
    for (const TSysCall c : Log()) n += c == kind ? 1 : 0;
    return n;
  }

  // Whether the nth call of kind (from 1) came after the last rename of the trace.
  bool AfterLastRename(TSysCall kind, int nth) const {
    int lastRename = -1, at = -1, seen = 0;
    for (int i = 0; i < static_cast<int>(Log().size()); ++i) {
      if (Log()[i] == TSysCall::scRename) lastRename = i;
      if (Log()[i] == kind && ++seen == nth) at = i;
    }
    return at >= 0 && lastRename >= 0 && at > lastRename;
  }

 private:
  // Function pointers cannot carry state, so the log and the wrapped calls live in statics.
  static std::vector<TSysCall>& Log() {
    static std::vector<TSysCall> log;
    return log;
  }
  static TSysCalls& Inner() {
    static TSysCalls inner{};
    return inner;
  }
  static int Open(const char* path, int flags, mode_t mode) {
    Log().push_back(TSysCall::scOpen);
    return Inner().Open(path, flags, mode);
  }
  static ssize_t Write(int fd, const void* data, size_t size) {
    Log().push_back(TSysCall::scWrite);
    return Inner().Write(fd, data, size);
  }
  static int Fsync(int fd) {
    Log().push_back(TSysCall::scFsync);
    return Inner().Fsync(fd);
  }
  static int Fchown(int fd, uid_t owner, gid_t group) {
    Log().push_back(TSysCall::scFchown);
    return Inner().Fchown(fd, owner, group);
  }
  static int Fchmod(int fd, mode_t mode) {
    Log().push_back(TSysCall::scFchmod);
    return Inner().Fchmod(fd, mode);
  }
  static int Rename(const char* from, const char* to) {
    Log().push_back(TSysCall::scRename);
    return Inner().Rename(from, to);
  }

  TSysCalls FSaved;
};

}  // namespace qel::test
