// TIniFile: single-key access to an INI file (section and key names without regard to case, key order kept).
// Not thread-safe; each owner uses its own object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class TIniFile {
 public:
  // Reads the file when it exists; a missing or unreadable file reads as empty.
  explicit TIniFile(std::string path);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return FPath; }

  // The value, or def when the section or key is missing.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // A decimal, "0x" or "$" hexadecimal 32-bit integer; def for a missing key or a value that is not one.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  // The keys of a section in file order (empty when the section is missing).
  std::vector<std::string> ReadSection(const std::string& section) const;

  // Writes one key and stores the file at once (created when missing); the rest of the file is kept.
  // Throws std::runtime_error "Unable to write to <path>" when the file cannot be written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Deletes one key and stores the file at once; same failure as WriteString.
  void DeleteKey(const std::string& section, const std::string& key);

  // Parses an INI integer the way ReadInteger does; false when the text is not one.
  static bool ParseInteger(const std::string& text, int32_t& value);

 private:
  struct TParsed;
  void Load();
  // Stores the parsed file after a change; on failure the object rereads the file and the error passes on.
  void SaveChanged();
  void Store(const std::string& contents) const;

  std::string FPath;
  std::unique_ptr<TParsed> FIni;  // the file as last read or written, parsed once
};

}  // namespace qel
