#include "logging/LogTail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "logging/Log.h"
#include "text/Unicode.h"

namespace qel {
namespace {

enum class TTextEncoding { teUtf8, teUtf16Le, teUtf16Be };

class TReadOnlyFile {
 public:
  explicit TReadOnlyFile(const std::string& path)
      : FPath(path), FHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (FHandle < 0) Fail();
  }
  ~TReadOnlyFile() {
    if (FHandle >= 0) ::close(FHandle);
  }
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  uint64_t Size() const {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) Fail();
    return static_cast<uint64_t>(st.st_size);
  }

  std::string Read(uint64_t offset, size_t length) const {
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
      const ssize_t n =
          ::pread(FHandle, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail();
      if (n == 0) break;  // the file shrank meanwhile
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  [[noreturn]] void Fail() const {
    throw std::runtime_error("Cannot open file \"" + FPath + "\". " + std::strerror(errno));
  }
  std::string FPath;
  int FHandle;
};

// Encoding and length of the byte-order mark at the start of the file.
std::pair<TTextEncoding, size_t> DetectEncoding(const std::string& head) {
  if (head.size() >= 2 && head[0] == '\xFF' && head[1] == '\xFE') return {TTextEncoding::teUtf16Le, 2};
  if (head.size() >= 2 && head[0] == '\xFE' && head[1] == '\xFF') return {TTextEncoding::teUtf16Be, 2};
  if (head.size() >= 3 && head.compare(0, 3, "\xEF\xBB\xBF") == 0) return {TTextEncoding::teUtf8, 3};
  return {TTextEncoding::teUtf8, 0};
}

std::string ToUtf8(const std::string& bytes, TTextEncoding enc) {
  switch (enc) {
    case TTextEncoding::teUtf16Le:
      return Utf16BytesToUtf8(bytes, TByteOrder::boLittleEndian, TOddByte::obDrop);
    case TTextEncoding::teUtf16Be:
      return Utf16BytesToUtf8(bytes, TByteOrder::boBigEndian, TOddByte::obDrop);
    case TTextEncoding::teUtf8:
      break;
  }
  return bytes;
}

// Splits at CR LF, CR or LF; a break at the very end does not start another line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Code units that are CR or LF; an upper bound on the line breaks they make.
size_t CountBreakUnits(const std::string& bytes, TTextEncoding enc) {
  size_t n = 0;
  if (enc == TTextEncoding::teUtf8) {
    for (char c : bytes) n += (c == '\r' || c == '\n') ? 1 : 0;
    return n;
  }
  const size_t hi = enc == TTextEncoding::teUtf16Le ? 1 : 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char lo = bytes[i + 1 - hi];
    n += (bytes[i + hi] == 0 && (lo == '\r' || lo == '\n')) ? 1 : 0;
  }
  return n;
}

}  // namespace

std::vector<std::string> ReadAllLines(const std::string& path) {
  TReadOnlyFile file(path);
  const std::string bytes = file.Read(0, static_cast<size_t>(file.Size()));
  const auto [enc, bomSize] = DetectEncoding(bytes);
  return SplitLines(ToUtf8(bytes.substr(bomSize), enc));
}

std::vector<std::string> ReadLastLines(const std::string& path, std::size_t count) {
  TReadOnlyFile file(path);
  const uint64_t size = file.Size();
  const auto [enc, bomSize] = DetectEncoding(file.Read(0, static_cast<size_t>(std::min<uint64_t>(size, 3))));
  const size_t unit = enc == TTextEncoding::teUtf8 ? 1 : 2;
  const uint64_t dataStart = bomSize;
  // Whole code units only: an odd trailing byte of a UTF-16 file is not part of any character.
  const uint64_t dataEnd = dataStart + (size > dataStart ? (size - dataStart) / unit * unit : 0);

  constexpr size_t kChunk = 64 * 1024;
  uint64_t from = dataEnd;
  std::string tail;
  size_t breaks = 0;  // at least the line breaks in `tail`, counted on the raw code units
  while (true) {
    const uint64_t step = std::min<uint64_t>(kChunk, from - dataStart);
    from -= step;
    const std::string chunk = file.Read(from, static_cast<size_t>(step));
    breaks += CountBreakUnits(chunk, enc);
    tail.insert(0, chunk);
    const bool atStart = from == dataStart;
    // Decoding is only worth it once the raw count says the lines may be there.
    if (!atStart && breaks <= count) continue;
    std::vector<std::string> lines = SplitLines(ToUtf8(tail, enc));
    // Away from the start, the first piece may be the cut-off end of a longer line: it only counts once the
    // lines after it are enough on their own.
    if (atStart || lines.size() > count) {
      if (!atStart) lines.erase(lines.begin());
      if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
      return lines;
    }
  }
}

std::string LogTailPath(const std::string& configuredName) {
  const auto slash = configuredName.find_last_of('/');
  const auto dot = configuredName.find_last_of('.');
  const std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                               ? configuredName
                               : configuredName.substr(0, dot);
  return stem + ".01.txt";
}

std::optional<std::string> LoadLogTail() {
  const auto log = AppLog();
  if (!log) return std::nullopt;
  std::string text;
  for (const auto& line : ReadLastLines(LogTailPath(log->FileName()), LogTailLines)) text += line + "\r\n";
  return text;
}

}  // namespace qel
