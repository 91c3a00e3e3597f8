// Where the programs keep their INI files and logs: beside the executable when its folder takes new files,
// otherwise in the user's XDG base folders (an installed program in /usr/bin or /opt must still start, keep
// its settings and log). Any thread may call these functions.
#pragma once

#include <string>

namespace qel {

// The environment the decision depends on. An empty text stands for an unset variable, as the XDG base
// directory rules treat an empty one.
struct TXdgEnv {
  std::string Home;        // $HOME
  std::string ConfigHome;  // $XDG_CONFIG_HOME
  std::string StateHome;   // $XDG_STATE_HOME
};

// The chosen folders, each with a trailing "/".
struct TDataFolders {
  std::string Config;     // the INI files
  std::string Logs;       // the log series (snapshots go to "Snapshots" beside it)
  bool Fallback = false;  // true when the executable folder could not be written
};

// Name of the programs' folder inside the XDG base folders.
inline constexpr const char* kDataFolderName = "qel8manager";

// Pure decision. Beside exeFolder ("<exeFolder>" and "<exeFolder>Logs/") when writable; otherwise
// "<config home>/qel8manager/" and "<state home>/qel8manager/Logs/", where a base folder is its variable when
// that is an absolute path, else "$HOME/.config" or "$HOME/.local/state". When neither the variable nor an
// absolute HOME gives a base, that folder stays beside the executable (there is no other place that belongs
// to the user). exeFolder may come with or without its trailing "/".
TDataFolders ChooseDataFolders(const std::string& exeFolder, bool exeFolderWritable, const TXdgEnv& env);

// The XDG variables and HOME of this process; without HOME, the home folder of the user's account entry.
TXdgEnv ProcessXdgEnv();

// Whether a new file can be made in folder, found out by creating and removing a probe file in it (the
// permission bits alone say nothing for root or on a read-only mount). False when the folder is missing.
bool FolderWritable(const std::string& folder);

// The folders for an executable in exeFolder under this process's environment: probes exeFolder and, when
// falling back, creates the chosen folders (missing levels with mode 0700). A folder that cannot be created
// is still returned; whatever then writes there reports or drops its own failure.
TDataFolders DataFoldersFor(const std::string& exeFolder);
// DataFoldersFor the running executable's folder.
TDataFolders DataFolders();

// Where a program's INI file of that name lives when no path is given: DataFolders().Config + fileName.
std::string DefaultIniPath(const std::string& fileName);

// The one log line that says where settings and logs went when the executable folder was not writable;
// settings names the INI file or folder.
std::string FallbackNote(const std::string& exeFolder, const std::string& settings, const std::string& logs);

}  // namespace qel
