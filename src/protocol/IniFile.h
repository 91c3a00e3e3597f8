// TIniFile: single-key access to an INI file (section and key names without regard to case, key order kept).
// Writing a key changes that key's line and no other byte of the file. Not thread-safe; each owner uses its
// own object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class TFileLock;

class TIniFile {
 public:
  // Reads the file when it exists; a missing or unreadable file reads as empty. A file with a UTF-16
  // byte-order mark (either byte order) is read as text; any other file as UTF-8 bytes.
  explicit TIniFile(std::string path);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return FPath; }

  // The value, or def when the section or key is missing. A key given more than once reads as its last
  // line; a section given more than once reads as one.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // A decimal, "0x" or "$" hexadecimal 32-bit integer; def for a missing key or a value that is not one.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  // The keys of a section in file order, each once as first spelt (empty when the section is missing).
  std::vector<std::string> ReadSection(const std::string& section) const;

  // Writes one key and stores the file at once (created when missing). Only the key's line changes (its last
  // line when it is there more than once); a new key goes after the last entry of its section, a new section
  // at the end of the file. Every other byte stays: line breaks, comments, unknown lines, the byte-order
  // mark and the encoding. The file is replaced whole-or-not-at-all, keeping its mode and a symbolic link.
  // Throws std::runtime_error "Unable to write to <path>" when the file cannot be written, or could not be
  // read completely (anything but a missing file), or the names or value would not read back as one line.
  // Writers in other processes take turns through a lock file beside the INI ("<file>.lock"): the key is
  // written into the file as it is then, never into an older copy. When that lock is not had within a few
  // seconds the error says so and names the lock file.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Deletes one key (every line of it) and stores the file at once; nothing is written when the key is
  // missing. Same failure as WriteString.
  void DeleteKey(const std::string& section, const std::string& key);

  // Parses an INI integer the way ReadInteger does; false when the text is not one.
  static bool ParseInteger(const std::string& text, int32_t& value);

 private:
  struct TParsed;
  void Load();
  // Replaces the file with bytes and takes them as its new contents; on failure rereads the file and
  // throws the "Unable to write to" error.
  void Store(const std::string& bytes);
  // Locks the lock file beside the file for one read-change-replace; throws the "Unable to write to" error
  // naming the lock file when it cannot be had in time.
  std::unique_ptr<TFileLock> LockForWrite() const;
  // The "Unable to write to" error, with detail after a colon when given.
  std::runtime_error WriteError(const std::string& detail = {}) const;

  std::string FPath;
  std::unique_ptr<TParsed> FIni;  // the file as last read or written, parsed once
};

}  // namespace qel
