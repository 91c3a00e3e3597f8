// SQLite fills a settings work file with its own writes, past the system-call seam. This shim stands in front
// of the default file layer (VFS) so a test can count those writes and syncs and fail the nth one, as the
// disk would: ENOSPC as "disk full", anything else as an I/O error. Single-threaded; tests only.
#pragma once

#include <sqlite3.h>

#include <cerrno>
#include <stdexcept>

namespace qel::test {

enum class TDbCall { dcWrite, dcSync };

namespace sqlitefault {

struct TKindState {
  bool Armed = false;
  int Nth = 0;
  int Err = 0;
  int Calls = 0;
};

struct TState {
  TKindState Kinds[2];
  int Users = 0;
  sqlite3_vfs* Real = nullptr;
  sqlite3_vfs Shim{};
};

inline TState& State() {
  static TState state;
  return state;
}

// The shim's file: the real layer's file follows it in the same block.
struct TFile {
  sqlite3_file Base;
  sqlite3_file* Real;
};

inline sqlite3_file* RealOf(sqlite3_file* f) {
  return reinterpret_cast<TFile*>(f)->Real;
}

inline bool Trip(TDbCall kind) {
  TKindState& k = State().Kinds[static_cast<int>(kind)];
  return k.Armed && ++k.Calls == k.Nth;
}

inline int Close(sqlite3_file* f) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xClose(real);
}
inline int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xRead(real, buf, amount, offset);
}
inline int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  if (Trip(TDbCall::dcWrite)) return State().Kinds[0].Err == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xWrite(real, buf, amount, offset);
}
inline int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xTruncate(real, size);
}
inline int Sync(sqlite3_file* f, int flags) {
  if (Trip(TDbCall::dcSync)) return SQLITE_IOERR_FSYNC;
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xSync(real, flags);
}
inline int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xFileSize(real, size);
}
inline int Lock(sqlite3_file* f, int level) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xLock(real, level);
}
inline int Unlock(sqlite3_file* f, int level) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xUnlock(real, level);
}
inline int CheckReservedLock(sqlite3_file* f, int* out) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xCheckReservedLock(real, out);
}
inline int FileControl(sqlite3_file* f, int op, void* arg) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xFileControl(real, op, arg);
}
inline int SectorSize(sqlite3_file* f) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xSectorSize(real);
}
inline int DeviceCharacteristics(sqlite3_file* f) {
  sqlite3_file* real = RealOf(f);
  return real->pMethods->xDeviceCharacteristics(real);
}

// Version 1: no shared memory (no WAL) and no memory mapping, neither of which settings files use.
inline const sqlite3_io_methods kMethods = {1,
                                            Close,
                                            Read,
                                            Write,
                                            Truncate,
                                            Sync,
                                            FileSize,
                                            Lock,
                                            Unlock,
                                            CheckReservedLock,
                                            FileControl,
                                            SectorSize,
                                            DeviceCharacteristics,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};

inline int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  sqlite3_vfs* realVfs = State().Real;
  auto* self = reinterpret_cast<TFile*>(f);
  self->Real = reinterpret_cast<sqlite3_file*>(self + 1);
  const int rc = realVfs->xOpen(realVfs, name, self->Real, flags, outFlags);
  if (rc != SQLITE_OK) {
    // SQLite calls xClose only when pMethods is set; the real file must be closed here then.
    if (self->Real->pMethods) self->Real->pMethods->xClose(self->Real);
    self->Base.pMethods = nullptr;
    return rc;
  }
  self->Base.pMethods = &kMethods;
  return SQLITE_OK;
}
inline int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  return State().Real->xDelete(State().Real, name, syncDir);
}
inline int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return State().Real->xAccess(State().Real, name, flags, out);
}
inline int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return State().Real->xFullPathname(State().Real, name, size, out);
}
inline int Randomness(sqlite3_vfs*, int size, char* out) {
  return State().Real->xRandomness(State().Real, size, out);
}
inline int Sleep(sqlite3_vfs*, int micros) {
  return State().Real->xSleep(State().Real, micros);
}
inline int CurrentTime(sqlite3_vfs*, double* out) {
  return State().Real->xCurrentTime(State().Real, out);
}
inline int GetLastError(sqlite3_vfs*, int size, char* out) {
  return State().Real->xGetLastError(State().Real, size, out);
}

inline void Acquire() {
  TState& s = State();
  if (s.Users++ > 0) return;
  s.Real = sqlite3_vfs_find(nullptr);
  if (s.Real == nullptr) throw std::runtime_error("SQLite has no default file layer");
  s.Shim = sqlite3_vfs{};
  s.Shim.iVersion = 1;
  s.Shim.szOsFile = static_cast<int>(sizeof(TFile)) + s.Real->szOsFile;
  s.Shim.mxPathname = s.Real->mxPathname;
  s.Shim.zName = "qel-fault";
  s.Shim.xOpen = Open;
  s.Shim.xDelete = Delete;
  s.Shim.xAccess = Access;
  s.Shim.xFullPathname = FullPathname;
  s.Shim.xDlOpen = nullptr;
  s.Shim.xRandomness = Randomness;
  s.Shim.xSleep = Sleep;
  s.Shim.xCurrentTime = CurrentTime;
  s.Shim.xGetLastError = GetLastError;
  sqlite3_vfs_register(&s.Shim, 1);
}

inline void Release() {
  TState& s = State();
  if (--s.Users > 0) return;
  sqlite3_vfs_register(s.Real, 1);
  sqlite3_vfs_unregister(&s.Shim);
}

}  // namespace sqlitefault

// While it lives, connections opened meanwhile go through the shim, and the nth call of kind on any of their
// files (1 = the next one) fails; with nth beyond reach it only counts. Connections must be closed before it
// goes. One object per kind at a time.
class TSqliteFault {
 public:
  TSqliteFault(TDbCall kind, int nth, int err) : FKind(kind) {
    sqlitefault::TKindState& k = sqlitefault::State().Kinds[static_cast<int>(kind)];
    if (k.Armed) throw std::logic_error("a fault for this SQLite call is already set");
    sqlitefault::Acquire();
    k = sqlitefault::TKindState{true, nth, err, 0};
  }
  ~TSqliteFault() {
    sqlitefault::State().Kinds[static_cast<int>(FKind)] = sqlitefault::TKindState{};
    sqlitefault::Release();
  }
  TSqliteFault(const TSqliteFault&) = delete;
  TSqliteFault& operator=(const TSqliteFault&) = delete;

  // Calls of that kind since it was set, the failed one included.
  int Calls() const { return sqlitefault::State().Kinds[static_cast<int>(FKind)].Calls; }
  bool Fired() const { return Calls() >= sqlitefault::State().Kinds[static_cast<int>(FKind)].Nth; }

 private:
  TDbCall FKind;
};

}  // namespace qel::test
