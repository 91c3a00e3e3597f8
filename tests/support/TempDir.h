// A temporary folder per test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace qel::test {

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel8test.XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer with a unique suffix and creates the folder,
    // which is why pattern is passed as writable data; if it fails, FPath stays empty.
    FPath = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TTempDir() {
    std::error_code ec;
    // The error_code overload reports failures in ec instead of throwing, so the destructor never
    // throws from here.
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The folder with a trailing "/".
  std::string Path() const { return FPath + "/"; }
  std::string File(const std::string& name) const { return Path() + name; }

 private:
  std::string FPath;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string rather
  // than an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace qel::test
