// What the Help menu and the about box tell: where the bundled manual is, and the program's build, libraries
// and folders. UI thread only.
#pragma once

#include <QString>

namespace qel {

// The manual's file name, made from the README when the program is built.
inline constexpr const char* kManualFile = "manual.html";

// The manual for a program in appDir: "<appDir>/../share/qel8manager/manual.html" (the build tree and an
// installed /usr/bin alike), else the first "qel8manager/manual.html" of the shared data folders; "" when
// there is none.
QString ManualPath(const QString& appDir);

// The folders and files the about box names.
struct TAboutFolders {
  QString Program;
  QString IniFile;
  QString StateFile;
  QString Logs;
  QString Snapshots;
  QString Manual;  // "" when not installed
};

// The about box's details as rich text: version, build date, the Qt, libcurl and SQLite versions in use, and
// the folders.
QString AboutDetails(const TAboutFolders& folders);

}  // namespace qel
