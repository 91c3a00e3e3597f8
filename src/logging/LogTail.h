// Reading the end of a log file for the log viewer without reading the whole file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qel {

// Lines shown by the viewer.
inline constexpr std::size_t LogTailLines = 101;

// The last `count` lines of a text file (encoding from its byte-order mark: UTF-16LE/BE or UTF-8, UTF-8
// without one), in file order, as UTF-8 without line breaks. Line breaks are CR LF, CR or LF. Reads only as
// much of the end as those lines need. Throws std::runtime_error when the file cannot be opened or read.
std::vector<std::string> ReadLastLines(const std::string& path, std::size_t count);

// Every line of the file, by the same rules; the reference ReadLastLines must agree with.
std::vector<std::string> ReadAllLines(const std::string& path);

// The current file of AppLog's numbered series: its configured name with the extension replaced by ".01.txt".
std::string LogTailPath(const std::string& configuredName);

// The viewer's text: the last 101 lines of AppLog's current file, each followed by CR LF; nullopt when AppLog
// is absent. Throws std::runtime_error when the file cannot be read.
std::optional<std::string> LoadLogTail();

}  // namespace qel
