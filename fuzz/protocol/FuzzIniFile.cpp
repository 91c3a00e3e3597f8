// The client INI file: any bytes read, then one key written as the program writes its settings. The reader
// must answer by its rules (names without regard to case, each key once), and the write must change that
// key's line or add lines in one place, leaving every other line and line break as it was, and read back.
//
// Input: byte 0 picks the section and key, byte 1 the value's length, then the value, then the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/IniFile.h"

namespace {

constexpr const char* kSections[] = {"CS", "CONNECTION", "CS_CONNECTION", "Cl_TYPE", "Color", ""};
constexpr const char* kKeys[] = {"i_Guid", "ConnectTimeout", "URL", "Compression",
                                 "1",      "ParallelReads",  "k",   "CAFile"};

// One file for the whole run, in memory where the system offers it: the reads and the write's replacement
// are the cost of every input.
const std::string& IniPath() {
  static const std::string path = [] {
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder += "/qel-fuzz-ini-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    return folder + "/client.ini";
  }();
  return path;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) std::abort();
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// How the file's bytes are cut into lines: after its byte-order mark, in 1- or 2-byte units.
struct TLayout {
  std::size_t Start = 0;
  std::size_t Unit = 1;
  bool BigEndian = false;
};

TLayout LayoutOf(std::string_view raw) {
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") return {3, 1, false};
  if (raw.substr(0, 2) == "\xFF\xFE") return {2, 2, false};
  if (raw.substr(0, 2) == "\xFE\xFF") return {2, 2, true};
  return {};
}

unsigned UnitAt(std::string_view raw, const TLayout& layout, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
  if (layout.Unit == 1) return byte(at);
  return layout.BigEndian ? byte(at) << 8 | byte(at + 1) : byte(at) | byte(at + 1) << 8;
}

struct TLine {
  std::string Text;
  std::string Break;
  bool operator==(const TLine&) const = default;
};

// Lines as the reader finds them: CR LF, LF or a lone CR ends one. A UTF-16 file's odd last byte is no
// character and belongs to no line's text.
std::vector<TLine> Lines(std::string_view raw, const TLayout& layout) {
  std::vector<TLine> lines;
  const std::size_t u = layout.Unit;
  const std::size_t stop = raw.size() - (raw.size() - layout.Start) % u;
  const auto isBreak = [&](std::size_t at) {
    const unsigned c = UnitAt(raw, layout, at);
    return c == '\r' || c == '\n';
  };
  for (std::size_t pos = layout.Start; pos < raw.size();) {
    std::size_t at = pos;
    while (at < stop && !isBreak(at)) at += u;
    std::size_t next = raw.size();
    if (at < stop) {
      next = at + u;
      if (UnitAt(raw, layout, at) == '\r' && next < stop && UnitAt(raw, layout, next) == '\n') next += u;
    }
    const std::string_view lineBreak = at < stop ? raw.substr(at, next - at) : std::string_view();
    lines.push_back({std::string(raw.substr(pos, at - pos)), std::string(lineBreak)});
    pos = next;
  }
  return lines;
}

// After the write: the same lines, one of them with other text (same break), or one or two new lines in one
// place (the line before them may gain the break it lacked at the end of the file).
bool OtherLinesKept(const std::vector<TLine>& before, const std::vector<TLine>& after) {
  if (after.size() == before.size()) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      if (before[i].Break != after[i].Break) return false;
      ++changed;
    }
    return changed <= 1;
  }
  if (after.size() < before.size() || after.size() > before.size() + 2) return false;
  const std::size_t added = after.size() - before.size();
  std::size_t k = 0;
  while (k < before.size() && before[k] == after[k]) ++k;
  // Only the last line may differ in front of the new ones, and only by gaining a break.
  if (k < before.size() && k + 1 == before.size() && before[k].Break.empty() &&
      before[k].Text == after[k].Text && !after[k].Break.empty())
    ++k;
  for (std::size_t i = k; i < before.size(); ++i)
    if (!(before[i] == after[i + added])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string section = kSections[data[0] % std::size(kSections)];
  const std::string key = kKeys[(data[0] / std::size(kSections)) % std::size(kKeys)];
  const std::size_t valueSize = std::min<std::size_t>(data[1] % 32, size - 2);
  const std::string value(reinterpret_cast<const char*>(data + 2), valueSize);
  const std::string_view file(reinterpret_cast<const char*>(data + 2 + valueSize), size - 2 - valueSize);
  const std::string& path = IniPath();
  WriteBytes(path, file);

  qel::TIniFile ini(path);
  // Each key once, found again under any letter case of its section and its own name. The defaults hold a
  // line break, which no value read can.
  const std::vector<std::string> keys = ini.ReadSection(section);
  std::vector<std::string> values;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j)
      if (Upper(keys[i]) == Upper(keys[j])) std::abort();
    values.push_back(ini.ReadString(section, keys[i], "\n"));
    if (values.back() == "\n" || ini.ReadString(Upper(section), Upper(keys[i]), "\r\n") != values.back())
      std::abort();
  }
  int32_t number = 0;
  const bool isNumber = qel::TIniFile::ParseInteger(ini.ReadString(section, key, ""), number);
  for (const int32_t def : {7, -8})
    if (ini.ReadInteger(section, key, def) != (isNumber ? number : def)) std::abort();

  try {
    ini.WriteString(section, key, value);
  } catch (const std::runtime_error&) {
    // Refused: a value with a line break; nothing may have been written.
    if (value.find_first_of("\r\n") == std::string::npos || ReadBytes(path) != file) std::abort();
    return 0;
  }
  const std::string written = ReadBytes(path);
  const TLayout layout = LayoutOf(file);
  if (written.compare(0, layout.Start, file, 0, layout.Start) != 0) std::abort();
  if (!OtherLinesKept(Lines(file, layout), Lines(written, layout))) std::abort();

  const qel::TIniFile again(path);
  // Blanks around a value are not part of it; a UTF-16 file holds text, so only ASCII comes back byte-exact.
  std::string expected = value;
  expected.erase(0, std::min(expected.find_first_not_of(" \t"), expected.size()));
  expected.erase(expected.find_last_not_of(" \t") + 1);
  bool ascii = true;
  for (const char c : value) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if ((layout.Unit == 1 || ascii) && again.ReadString(section, key, "\n") != expected) std::abort();
  // Every other key of the section reads as before; the new key, if new, comes last.
  const std::vector<std::string> keysAfter = again.ReadSection(section);
  const bool added = keysAfter.size() == keys.size() + 1;
  if (keysAfter.size() != keys.size() && !added) std::abort();
  if (added && Upper(keysAfter.back()) != Upper(key)) std::abort();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keysAfter[i] != keys[i]) std::abort();
    if (Upper(keys[i]) != Upper(key) && again.ReadString(section, keys[i], "\n") != values[i]) std::abort();
  }
  return 0;
}
