// The system calls through which every replacing write reaches the disk, so tests can make one of them fail.
// Process-wide and not thread-safe: only tests change them, and only while no other thread writes files.
#pragma once

#include <sys/types.h>

namespace qel {

// One pointer per call a replacing write makes; each defaults to the real call of the same name. A
// replacement calls, in this order: Open (the work file); when the target exists, Fchown (only if its owner
// or group differs from the work file's) and Fchmod; Write (until everything is written); Fsync (the work
// file); Rename; Open (the folder); Fsync (the folder).
struct TSysCalls {
  int (*Open)(const char* path, int flags, mode_t mode);
  ssize_t (*Write)(int fd, const void* data, size_t size);
  int (*Fsync)(int fd);
  int (*Fchown)(int fd, uid_t owner, gid_t group);
  int (*Fchmod)(int fd, mode_t mode);
  int (*Rename)(const char* from, const char* to);
};

// The calls in use. Test-only to change; production code only reads them.
TSysCalls& SysCalls();

// Which call a TSysCallFault breaks.
enum class TSysCall { scOpen, scWrite, scFsync, scFchown, scFchmod, scRename };

// Test-only: while it lives, the nth call of one kind (1 = the next one) fails with errno err; calls before
// and after it run for real. Restores the real call when destroyed. One fault per kind at a time.
class TSysCallFault {
 public:
  TSysCallFault(TSysCall call, int nth, int err);
  ~TSysCallFault();
  TSysCallFault(const TSysCallFault&) = delete;
  TSysCallFault& operator=(const TSysCallFault&) = delete;

  // How many calls of that kind were made since the fault was set, the failed one included.
  int Calls() const;
  // Whether the chosen call was reached (and failed).
  bool Fired() const { return Calls() >= FNth; }

 private:
  TSysCall FCall;
  int FNth;
};

}  // namespace qel
