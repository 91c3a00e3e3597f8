#include "protocol/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>

#include "fileio/FileLock.h"
#include "fileio/FileReplacement.h"
#include "text/Ascii.h"
#include "text/Unicode.h"

namespace qel {
namespace {

// Far above any real client INI file; a larger file is not read (and so never written).
constexpr size_t kMaxIniBytes = 16u << 20;
// A key write holds the lock for a few milliseconds; this long means a writer is stuck, not busy.
constexpr std::chrono::milliseconds kIniLockWait{5000};

enum class TIniEncoding { ieBytes, ieUtf16Le, ieUtf16Be };

enum class TIniLineKind { lkBlank, lkComment, lkSection, lkBrokenSection, lkKey, lkOther };

// One line of the file: where its bytes are, and what it says once decoded.
struct TIniLine {
  size_t Begin = 0;  // first byte of the line
  size_t End = 0;    // first byte of its line break (or the end of the file)
  size_t Next = 0;   // first byte after its line break
  std::string Text;  // the line without its break, as UTF-8
  TIniLineKind Kind = TIniLineKind::lkOther;
  std::string Name;       // section or key name
  std::string Value;      // a key's value
  size_t ValueBegin = 0;  // the value is Text[ValueBegin, ValueEnd): what a new value replaces
  size_t ValueEnd = 0;
  bool InSection = false;  // the line belongs to a section a name can reach
  std::string Section;     // that section's name, upper case
};

bool IsIniSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string Trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsIniSpace(text[b])) ++b;
  while (e > b && IsIniSpace(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// What a line says. A line break is CR LF, LF or a lone CR; leading blanks are not part of a name; a comment
// starts with ";" or "#" as the line's first character that is not blank; a section line is "[name]" with
// anything after the "]" ignored; a key line is "key=value" with blanks around key and value dropped; a
// line with none of these (no "=", or "=" first) says nothing.
void Classify(TIniLine& line) {
  const std::string& t = line.Text;
  const size_t i = t.find_first_not_of(" \t");
  if (i == std::string::npos) {
    line.Kind = TIniLineKind::lkBlank;
  } else if (t[i] == ';' || t[i] == '#') {
    line.Kind = TIniLineKind::lkComment;
  } else if (t[i] == '[') {
    const size_t close = t.find(']', i + 1);
    if (close == std::string::npos) {
      line.Kind = TIniLineKind::lkBrokenSection;
    } else {
      line.Kind = TIniLineKind::lkSection;
      line.Name = Trimmed(std::string_view(t).substr(i + 1, close - i - 1));
    }
  } else {
    const size_t eq = t.find('=', i);
    if (eq == std::string::npos || eq == i) {
      line.Kind = TIniLineKind::lkOther;
      return;
    }
    line.Kind = TIniLineKind::lkKey;
    line.Name = Trimmed(std::string_view(t).substr(i, eq - i));
    size_t b = eq + 1, e = t.size();
    while (b < e && IsIniSpace(t[b])) ++b;
    while (e > b && IsIniSpace(t[e - 1])) --e;
    line.ValueBegin = b;
    line.ValueEnd = e;
    line.Value = t.substr(b, e - b);
  }
}

}  // namespace

// The file's bytes, split into lines, and the keys they give. Kept out of the header so the parsing types
// stay in this file.
struct TIniFile::TParsed {
  enum class TState { stMissing, stRead, stUnreadable };
  TState State = TState::stMissing;
  std::string Raw;  // the file's bytes as read or last written
  TIniEncoding Encoding = TIniEncoding::ieBytes;
  size_t Start = 0;  // after the byte-order mark
  std::vector<TIniLine> Lines;

  struct TKey {
    std::string Name;   // as first spelt
    std::string Value;  // of the last line
  };
  struct TSection {
    std::vector<TKey> Keys;              // in file order
    std::map<std::string, size_t> Find;  // upper-case name -> index in Keys
  };
  std::map<std::string, TSection> Sections;  // by upper-case name

  void Parse();
  char16_t UnitAt(size_t at) const;
  bool IsBreak(size_t at) const;
  std::string Decode(size_t begin, size_t end) const;
  std::string Encode(std::string_view utf8) const;
  // Byte order of a UTF-16 file.
  TByteOrder ByteOrder() const {
    return Encoding == TIniEncoding::ieUtf16Be ? TByteOrder::boBigEndian : TByteOrder::boLittleEndian;
  }
  // The file's own line break, already encoded (LF when the file has none).
  std::string LineBreak() const;
};

char16_t TIniFile::TParsed::UnitAt(size_t at) const {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(Raw[i]); };
  switch (Encoding) {
    case TIniEncoding::ieUtf16Le:
      return static_cast<char16_t>(byte(at) | byte(at + 1) << 8);
    case TIniEncoding::ieUtf16Be:
      return static_cast<char16_t>(byte(at) << 8 | byte(at + 1));
    case TIniEncoding::ieBytes:
      break;
  }
  return byte(at);
}

bool TIniFile::TParsed::IsBreak(size_t at) const {
  const char16_t unit = UnitAt(at);
  return unit == u'\r' || unit == u'\n';
}

std::string TIniFile::TParsed::Decode(size_t begin, size_t end) const {
  if (Encoding == TIniEncoding::ieBytes) return Raw.substr(begin, end - begin);
  // An odd byte at the very end of the file is no character.
  return Utf16BytesToUtf8(std::string_view(Raw).substr(begin, end - begin), ByteOrder(), TOddByte::obDrop);
}

std::string TIniFile::TParsed::Encode(std::string_view utf8) const {
  if (Encoding == TIniEncoding::ieBytes) return std::string(utf8);
  return Utf8ToUtf16Bytes(utf8, ByteOrder());
}

std::string TIniFile::TParsed::LineBreak() const {
  for (const auto& line : Lines) {
    if (line.Next > line.End) return Raw.substr(line.End, line.Next - line.End);
  }
  return Encode("\n");
}

void TIniFile::TParsed::Parse() {
  Lines.clear();
  Sections.clear();
  Encoding = TIniEncoding::ieBytes;
  Start = 0;
  if (Raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    Start = 3;
  } else if (Raw.compare(0, 2, "\xFF\xFE") == 0) {
    Encoding = TIniEncoding::ieUtf16Le, Start = 2;
  } else if (Raw.compare(0, 2, "\xFE\xFF") == 0) {
    Encoding = TIniEncoding::ieUtf16Be, Start = 2;
  }
  const size_t unit = Encoding == TIniEncoding::ieBytes ? 1 : 2;

  bool inSection = true;  // keys before the first section line belong to the section without a name
  std::string section;
  for (size_t pos = Start; pos < Raw.size();) {
    TIniLine line;
    line.Begin = pos;
    size_t at = pos;
    while (at + unit <= Raw.size() && !IsBreak(at)) at += unit;
    line.End = at + unit <= Raw.size() ? at : Raw.size();
    line.Next = line.End;
    if (line.End < Raw.size()) {
      line.Next += unit;
      if (UnitAt(line.End) == u'\r' && line.Next + unit <= Raw.size() && UnitAt(line.Next) == u'\n')
        line.Next += unit;
    }
    pos = line.Next;
    line.Text = Decode(line.Begin, line.End);
    Classify(line);
    if (line.Kind == TIniLineKind::lkSection) {
      inSection = true;
      section = AsciiUpper(line.Name);
    } else if (line.Kind == TIniLineKind::lkBrokenSection) {
      // What follows a "[" line without "]" is in a section no name reaches, not in the one before.
      inSection = false;
    }
    line.InSection = inSection;
    line.Section = section;
    if (line.Kind == TIniLineKind::lkKey && inSection) {
      TSection& keys = Sections[section];
      const auto [found, added] = keys.Find.emplace(AsciiUpper(line.Name), keys.Keys.size());
      if (added)
        keys.Keys.push_back({line.Name, line.Value});
      else
        keys.Keys[found->second].Value = line.Value;
    }
    Lines.push_back(std::move(line));
  }
}

TIniFile::TIniFile(std::string path) : FPath(std::move(path)) {
  Load();
}

TIniFile::~TIniFile() = default;

void TIniFile::Load() {
  FIni = std::make_unique<TParsed>();
  using TState = TParsed::TState;
  // Non-blocking, so a FIFO or device at the path cannot hang the program; such a thing is no INI file.
  const int fd = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    FIni->State = errno == ENOENT || errno == ENOTDIR ? TState::stMissing : TState::stUnreadable;
    return;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxIniBytes;
  std::string bytes;
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
    ok = bytes.size() <= kMaxIniBytes;
  }
  ::close(fd);
  if (!ok) {
    FIni->State = TState::stUnreadable;
    return;
  }
  FIni->State = TState::stRead;
  FIni->Raw = std::move(bytes);
  FIni->Parse();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const auto s = FIni->Sections.find(AsciiUpper(section));
  if (s == FIni->Sections.end()) return def;
  const auto k = s->second.Find.find(AsciiUpper(key));
  return k == s->second.Find.end() ? def : s->second.Keys[k->second].Value;
}

bool TIniFile::ParseInteger(const std::string& text, int32_t& value) {
  std::string s = text;
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  s = s.substr(b, s.find_last_not_of(" \t") - b + 1);
  bool negative = false;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  int base = 10;
  if (s.compare(i, 1, "$") == 0) {
    base = 16, i += 1;
  } else if (s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t acc = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return false;
    acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (acc > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    // Decimal values must fit the signed range; hexadecimal ones may use all 32 bits ("$FFFFFFFF" is -1).
    if (acc > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(acc)) : static_cast<int32_t>(acc);
    return true;
  }
  const auto bits = static_cast<uint32_t>(acc);
  value = negative ? static_cast<int32_t>(0u - bits) : static_cast<int32_t>(bits);
  return true;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  int32_t value = 0;
  return ParseInteger(ReadString(section, key, ""), value) ? value : def;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> out;
  const auto s = FIni->Sections.find(AsciiUpper(section));
  if (s == FIni->Sections.end()) return out;
  for (const auto& key : s->second.Keys) out.push_back(key.Name);
  return out;
}

std::unique_ptr<TFileLock> TIniFile::LockForWrite() const {
  // Beside the file the path ends at, so every path that reaches the same file takes the same lock.
  std::string target = FPath;
  if (char resolved[PATH_MAX]; ::realpath(FPath.c_str(), resolved) != nullptr) target = resolved;
  try {
    return std::make_unique<TFileLock>(target + ".lock", kIniLockWait);
  } catch (const EFileLockError& e) {
    // A folder that takes no lock file takes no replacement either: that is the plain write failure.
    throw e.Held() ? WriteError(e.what()) : WriteError();
  }
}

std::runtime_error TIniFile::WriteError(const std::string& detail) const {
  return std::runtime_error("Unable to write to " + FPath + (detail.empty() ? "" : ": " + detail));
}

void TIniFile::Store(const std::string& bytes) {
  try {
    ReplaceFileContents(FPath, bytes);
  } catch (const std::exception&) {
    Load();  // nothing was written: keep reading what the file holds
    throw WriteError();
  }
  FIni->Raw = bytes;
  FIni->Parse();
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // Anything else would be read back as another section, another key or no key at all.
  const auto oneLine = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
  if (!oneLine(section) || section.find(']') != std::string::npos || Trimmed(section) != section)
    throw WriteError("the section name \"" + section + "\" does not fit a section line");
  if (!oneLine(key) || key.empty() || key.find('=') != std::string::npos || Trimmed(key) != key ||
      key.find_first_of(";#[") == 0)
    throw WriteError("the key name \"" + key + "\" does not fit a key line");
  if (!oneLine(value)) throw WriteError("the value of " + key + " holds a line break");

  // Another process (a window, qel8ctl) may write a key of its own meanwhile: without the lock one of the two
  // replacements would bring back the file without the other's key.
  const auto lock = LockForWrite();
  Load();  // another writer (the registration dialog) may have changed the file since
  // A file only partly read would be written back without what could not be read.
  if (FIni->State == TParsed::TState::stUnreadable) throw WriteError();
  const TParsed& ini = *FIni;
  const std::string wantedSection = AsciiUpper(section), wantedKey = AsciiUpper(key);
  const auto inWanted = [&](const TIniLine& line) { return line.InSection && line.Section == wantedSection; };

  // The last line of the key is the one that reads; it takes the new value and keeps its spelling and blanks.
  for (size_t i = ini.Lines.size(); i-- > 0;) {
    const TIniLine& line = ini.Lines[i];
    if (line.Kind != TIniLineKind::lkKey || !inWanted(line) || AsciiUpper(line.Name) != wantedKey) continue;
    std::string text = line.Text;
    text.replace(line.ValueBegin, line.ValueEnd - line.ValueBegin, value);
    std::string bytes = ini.Raw;
    bytes.replace(line.Begin, line.End - line.Begin, ini.Encode(text));
    if (bytes != ini.Raw) Store(bytes);
    return;
  }

  const std::string keyLine = ini.Encode(key + "=" + value);
  const std::string lineBreak = ini.LineBreak();
  // A new key follows the last entry of the section's last block: blank lines and comments after it
  // introduce whatever comes next.
  const TIniLine* after = nullptr;
  for (const TIniLine& line : ini.Lines) {
    if (!inWanted(line)) continue;
    // Each section line of the name starts a block; keys before the first section line have none.
    if (line.Kind == TIniLineKind::lkSection || line.Kind == TIniLineKind::lkKey ||
        line.Kind == TIniLineKind::lkOther)
      after = &line;
  }
  std::string bytes = ini.Raw;
  // A UTF-16 file cut after an odd byte: new text goes before that byte, or every unit after it would be
  // read shifted by one byte. The file keeps ending without a line break when it did.
  const size_t unit = ini.Encoding == TIniEncoding::ieBytes ? 1 : 2;
  const size_t textEnd = ini.Raw.size() - (ini.Raw.size() - ini.Start) % unit;
  if (after != nullptr) {
    // Behind a line with a break, the new line takes that line's own break: the file's first break, a
    // lone CR, would join an LF that starts the next line into one break and swallow that line.
    if (after->Next > after->End)
      bytes.insert(after->Next, keyLine + ini.Raw.substr(after->End, after->Next - after->End));
    else
      bytes.insert(std::min(after->End, textEnd), lineBreak + keyLine);
  } else {
    const std::string block = ini.Encode("[" + section + "]") + lineBreak + keyLine;
    // Whether the text ends with a line break; a UTF-16 file's odd last byte does not count.
    if (textEnd == ini.Start || ini.IsBreak(textEnd - unit))
      bytes.insert(textEnd, block + lineBreak);
    else
      bytes.insert(textEnd, lineBreak + block);
  }
  Store(bytes);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  const auto lock = LockForWrite();
  Load();
  if (FIni->State == TParsed::TState::stUnreadable) throw WriteError();
  const TParsed& ini = *FIni;
  const std::string wantedSection = AsciiUpper(section), wantedKey = AsciiUpper(key);
  // Every line of the key goes: leaving an earlier one would bring its value back.
  std::string bytes = ini.Raw;
  bool found = false;
  for (size_t i = ini.Lines.size(); i-- > 0;) {
    const TIniLine& line = ini.Lines[i];
    if (line.Kind != TIniLineKind::lkKey || !line.InSection || line.Section != wantedSection ||
        AsciiUpper(line.Name) != wantedKey)
      continue;
    bytes.erase(line.Begin, line.Next - line.Begin);
    found = true;
  }
  if (found) Store(bytes);
}

}  // namespace qel
