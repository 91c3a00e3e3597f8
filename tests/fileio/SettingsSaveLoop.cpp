// Test helper: saves a settings file over path again and again, as the node window's "save to file" does,
// so a test can kill it at any moment. Prints "ready" before the first save and each generation once its
// save has returned, so the test knows which contents the file may hold.
//   settings_save_loop <path> <rows> <first generation> <saves, 0 = until killed>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "GenerationRows.h"
#include "editor/SaveSettings.h"

namespace {

// Straight to the pipe, unbuffered: a line printed must be out before the next save starts.
void Say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <path> <rows> <first generation> <saves>\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const int rows = std::stoi(argv[2]);
  const int first = std::stoi(argv[3]);
  const int saves = std::stoi(argv[4]);
  Say("ready");
  for (int generation = first; saves == 0 || generation < first + saves; ++generation) {
    qel::TNodeTables tables;
    qel::test::AddGenerationPage(tables, generation, rows);
    const qel::TPureMappingResult result = qel::SavePureMapping(path, tables);
    if (!result.Ok) {
      std::fprintf(stderr, "save %d failed: %s\n", generation, result.Error.c_str());
      return 1;
    }
    Say(std::to_string(generation));
  }
  return 0;
}
