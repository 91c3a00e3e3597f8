#include "fileio/SysCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace qel {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

TSysCalls RealCalls() {
  return TSysCalls{RealOpen, ::write, ::fsync, ::fchown, ::fchmod, ::rename};
}

constexpr int kKinds = 6;

// What each armed fault counts; only touched by tests (see the header).
struct TFaultState {
  bool Armed = false;
  int Nth = 0;
  int Err = 0;
  int Calls = 0;
};
TFaultState gFaults[kKinds];

// True when this call of kind is the one to fail (errno then set).
bool Trip(TSysCall kind) {
  TFaultState& f = gFaults[static_cast<int>(kind)];
  if (!f.Armed) return false;
  if (++f.Calls != f.Nth) return false;
  errno = f.Err;
  return true;
}

int FaultyOpen(const char* path, int flags, mode_t mode) {
  return Trip(TSysCall::scOpen) ? -1 : RealOpen(path, flags, mode);
}
ssize_t FaultyWrite(int fd, const void* data, size_t size) {
  return Trip(TSysCall::scWrite) ? -1 : ::write(fd, data, size);
}
int FaultyFsync(int fd) {
  return Trip(TSysCall::scFsync) ? -1 : ::fsync(fd);
}
int FaultyFchown(int fd, uid_t owner, gid_t group) {
  return Trip(TSysCall::scFchown) ? -1 : ::fchown(fd, owner, group);
}
int FaultyFchmod(int fd, mode_t mode) {
  return Trip(TSysCall::scFchmod) ? -1 : ::fchmod(fd, mode);
}
int FaultyRename(const char* from, const char* to) {
  return Trip(TSysCall::scRename) ? -1 : ::rename(from, to);
}

void Install(TSysCall kind, bool faulty) {
  TSysCalls& calls = SysCalls();
  const TSysCalls real = RealCalls();
  switch (kind) {
    case TSysCall::scOpen:
      calls.Open = faulty ? FaultyOpen : real.Open;
      break;
    case TSysCall::scWrite:
      calls.Write = faulty ? FaultyWrite : real.Write;
      break;
    case TSysCall::scFsync:
      calls.Fsync = faulty ? FaultyFsync : real.Fsync;
      break;
    case TSysCall::scFchown:
      calls.Fchown = faulty ? FaultyFchown : real.Fchown;
      break;
    case TSysCall::scFchmod:
      calls.Fchmod = faulty ? FaultyFchmod : real.Fchmod;
      break;
    case TSysCall::scRename:
      calls.Rename = faulty ? FaultyRename : real.Rename;
      break;
  }
}

}  // namespace

TSysCalls& SysCalls() {
  static TSysCalls calls = RealCalls();
  return calls;
}

TSysCallFault::TSysCallFault(TSysCall call, int nth, int err) : FCall(call), FNth(nth) {
  TFaultState& f = gFaults[static_cast<int>(call)];
  if (f.Armed) throw std::logic_error("a fault for this call is already set");
  f = TFaultState{true, nth, err, 0};
  Install(call, true);
}

TSysCallFault::~TSysCallFault() {
  Install(FCall, false);
  gFaults[static_cast<int>(FCall)] = TFaultState{};
}

int TSysCallFault::Calls() const {
  return gFaults[static_cast<int>(FCall)].Calls;
}

}  // namespace qel
