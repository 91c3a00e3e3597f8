#include "TableDir.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>

#include "editor/LoadSettings.h"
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
  ReplaceFileContents(path.string(), bytes);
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
  bool ok = true;
  for (const std::string& name : FullLoadTables()) {
    const fs::path path = fs::path(dir) / TableFileName(name);
    if (!fs::exists(path, ec)) {
      io.out << name << "\tskipped: no " << TableFileName(name) << "\n";
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes = in ? ReadAll(in) : std::string();
    std::string damage;
    auto table = std::make_unique<TMemDataWithXML>();
    if (!in.good() && !in.eof()) {
      damage = "cannot be read";
    } else if (bytes.find_first_not_of(" \t\r\n") != std::string::npos) {
      try {
        table->LoadFromString(bytes);
        if (!table->Active()) damage = "no data packet";
      } catch (const std::exception& e) {
        damage = e.what();
      }
    }
    if (!damage.empty()) {
      io.err << prefix << path.string() << ": " << damage << "\n";
      ok = false;
      continue;
    }
    tables.Add(name, std::move(table));
  }
  return ok;
}

}  // namespace qel::ctl
