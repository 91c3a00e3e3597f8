#include "Messages.h"

#include <libintl.h>
#include <clocale>
#include <filesystem>
#include <system_error>

namespace qel::ctl {

std::string MessageFolderFor(const std::string& exePath) {
  const std::filesystem::path folder = std::filesystem::path(exePath).parent_path();
  std::error_code ec;
  // A build folder keeps the catalogues beside the programs; a package installs them under share/.
  if (std::filesystem::is_directory(folder / "locale", ec)) return (folder / "locale").string();
  return (folder / ".." / "share" / "locale").lexically_normal().string();
}

void InitMessages() {
  // Only the messages follow the user: a decimal comma in number parsing or output would break scripts.
  std::setlocale(LC_MESSAGES, "");
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  bindtextdomain(kMessageDomain, MessageFolderFor(exe.string()).c_str());
  bind_textdomain_codeset(kMessageDomain, "UTF-8");
}

std::string Tr(std::string_view english) {
  if (english.empty()) return {};  // gettext maps "" to the catalogue's header
  const std::string id(english);
  return dgettext(kMessageDomain, id.c_str());
}

std::string TrWith(std::string_view english, std::string_view word, std::string_view value) {
  std::string text = Tr(english);
  if (const std::size_t at = text.find(word); at != std::string::npos) text.replace(at, word.size(), value);
  return text;
}

}  // namespace qel::ctl
