// Replacing a file's contents safely: the new contents go into a work file beside the target, which takes
// the target's place in one rename once it is complete and on disk. The result keeps what the user set on
// the old file (mode, owner and group where permitted) and a symbolic link stays a link to the replaced file.
// Any thread, one object per replacement.
#pragma once

#include <sys/types.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qel {

// Where a replacement failed.
enum class TReplaceStep {
  rsResolve,    // following a symbolic link
  rsAccess,     // the existing target may not be written by the caller
  rsCreate,     // creating the work file
  rsOwner,      // giving the work file the target's owner
  rsMode,       // giving the work file the target's mode
  rsWrite,      // writing, flushing or closing the work file
  rsRename,     // moving the work file over the target
  rsSyncFolder  // flushing the folder after the move: the new contents are already in place
};

// What a replacement does with a symbolic link at the path it is given.
enum class TLinkPolicy {
  lpFollow,  // replaces the file the link ends at; the link stays (the user's own INI or settings file)
  lpReplace  // replaces the link itself with a file: a folder the program fills is written only there
};

// A failed replacement. what() names the path as the caller gave it and the system's reason, e.g.
// "cannot replace /a/b.xml: Is a directory".
class EFileReplaceError : public std::runtime_error {
 public:
  EFileReplaceError(TReplaceStep step, const std::string& path, int err);
  TReplaceStep Step() const { return FStep; }
  // The errno of the failed call.
  int Error() const { return FError; }
  // The system's text for Error().
  std::string Reason() const;

 private:
  TReplaceStep FStep;
  int FError;
};

// A file being replaced. The owner fills the work file (through Write, or by opening WorkPath itself, as
// SQLite does) and then calls Commit; until then the target is untouched.
class TFileReplacement {
 public:
  // Follows symbolic links from path to the file they end at (which need not exist yet) and creates a work
  // file with a fresh name in that file's folder: with the target's mode, owner and group when the target
  // is a regular file (owner and group only where the system allows it; a file owned by someone else than
  // the caller that cannot be given back to its owner is an error), else with the mode a plain create gives.
  // An existing target the caller may not write is refused, as a plain write would be. Throws
  // EFileReplaceError; nothing is left behind then.
  // With TLinkPolicy::lpReplace a symbolic link at path is not followed: the new file takes the link's place
  // and whatever it pointed at is left alone.
  explicit TFileReplacement(std::string path, TLinkPolicy links = TLinkPolicy::lpFollow);
  // Removes the work file unless it was committed.
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // The path as given.
  const std::string& Path() const { return FPath; }
  // The file that is replaced: Path with every symbolic link followed.
  const std::string& TargetPath() const { return FTarget; }
  // The work file; whoever opens it must close it before Commit.
  const std::string& WorkPath() const { return FWork; }

  // Appends bytes to the work file. Throws EFileReplaceError (rsWrite); the work file is removed then.
  void Write(std::string_view bytes);
  // Flushes the work file, moves it over the target and flushes the folder. Throws EFileReplaceError; before
  // the move (rsWrite, rsRename) the target is unchanged and the work file removed; rsSyncFolder means the
  // new contents are in place but may not survive a crash.
  void Commit();

 private:
  void Discard();

  std::string FPath;
  std::string FTarget;
  std::string FWork;
  int FFd = -1;
  bool FCommitted = false;
};

// Replaces the contents of path with bytes through a TFileReplacement (see there). Throws EFileReplaceError;
// on failure the old contents stay, except for rsSyncFolder.
void ReplaceFileContents(const std::string& path, std::string_view bytes,
                         TLinkPolicy links = TLinkPolicy::lpFollow);

}  // namespace qel
