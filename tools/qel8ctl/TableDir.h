// A folder of table files (<TABLE>.xml, one data packet each) as qel8ctl's node commands read and write it.
// Single-threaded.
#pragma once

#include <filesystem>
#include <string>

#include "CommandRegistry.h"
#include "editor/NodeTables.h"

namespace qel::ctl {

// "<table>.xml".
std::string TableFileName(const std::string& table);

// " (details in <log file>)" for a failure message, or "" without a log.
std::string LogHint();

// what + ": " + the text of errno.
std::string SystemError(const std::string& what);

// Writes bytes to path through a fresh file beside it that replaces path only when complete, so a full disk
// or a crash leaves the old file or the new one, never part of one; the file keeps its mode and owner. A
// symbolic link at path is replaced by the file, and what it pointed at is left alone. Throws
// std::runtime_error naming path and the system's reason.
void WriteFileWhole(const std::filesystem::path& path, const std::string& bytes);

// Reads every <TABLE>.xml of dir in structure order into tables. A missing file is said on io.out and
// skipped. An empty file is a table without data packet, as a load writes it for a node that sent none. A
// damaged file is said on io.err (after prefix), the others are still checked, and the result is false, so
// nothing is sent or written from a half-read folder.
bool ReadTableDir(const std::string& dir, TNodeTables& tables, TCommandIO& io, const std::string& prefix);

}  // namespace qel::ctl
