// What a folder holds, for tests of writes that must leave nothing behind: every name with its bytes, a
// link's text or a folder mark, and the permission bits of a file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/TempDir.h"

namespace qel::test {

// Every name under folder (links not followed) with what it is: the file's bytes, "-> text" for a link,
// "/" for a folder. A work file left behind shows up here.
inline void AddTree(const std::filesystem::path& root, const std::filesystem::path& folder,
                    std::map<std::string, std::string>& out) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(folder)) {
    // Names as they are: resolving them would fold a link into its target.
    const std::string name = e.path().lexically_relative(root).string();
    const auto status = fs::symlink_status(e.path());
    if (fs::is_symlink(status)) {
      out[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (fs::is_directory(status)) {
      out[name] = "/";
      AddTree(root, e.path(), out);
    } else {
      out[name] = ReadBytes(e.path().string());
    }
  }
}

inline std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> out;
  AddTree(folder, folder, out);
  return out;
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace qel::test
