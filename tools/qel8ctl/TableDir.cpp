#include "TableDir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>

#include "editor/LoadSettings.h"
#include "editor/Snapshot.h"
#include "fileio/FileReplacement.h"
#include "logging/Log.h"
#include "packets/MemDataWithXML.h"

namespace qel::ctl {

namespace fs = std::filesystem;

std::string TableFileName(const std::string& table) {
  return table + ".xml";
}

// Where the details of a failure are: the tool's log.
std::string LogHint() {
  const auto log = AppLog();
  return log ? " (details in " + log->CurrentFileName() + ")" : std::string();
}

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

void WriteFileWhole(const fs::path& path, const std::string& bytes) {
  // A link planted in the folder is replaced, never written through: the folder is this tool's own.
  ReplaceFileContents(path.string(), bytes, TLinkPolicy::lpReplace);
}

// Reads every <TABLE>.xml of dir in structure order into tables. A missing file is said on io.out and
// skipped. An empty file is a table without data packet, as a load writes it for a node that sent none; it
// travels without a DATASET, as the node window sends such a page. A damaged file is said on io.err, the
// others are still checked, and the result is false, so nothing is sent or written from a half-read folder.
bool ReadTableDir(const std::string& dir, TNodeTables& tables, TCommandIO& io, const std::string& prefix) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    io.err << prefix << "no such folder: " << dir << "\n";
    return false;
  }
  TLoadReport report = LoadTableFolder(dir);
  for (const std::string& name : report.Failed)
    io.out << name << "\tskipped: no " << TableFileName(name) << "\n";
  for (const std::string& name : report.Damaged) io.err << prefix << report.Reasons[name] << "\n";
  for (TLoadedTable& t : report.Tables) {
    if (std::find(report.Damaged.begin(), report.Damaged.end(), t.Name) == report.Damaged.end())
      tables.Add(t.Name, std::move(t.Table));
  }
  return report.Damaged.empty();
}

}  // namespace qel::ctl
