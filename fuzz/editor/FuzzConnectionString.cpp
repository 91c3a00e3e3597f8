// Connection strings as users type them and data link files as they come: items parsed, joined back to the
// same items, passwords taken out leaving every other item in its order, and the string of a data link
// file read from any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/ConnectionString.h"
#include "text/Ascii.h"
#include "text/Unicode.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool HasPasswordItem(const std::vector<qel::TConnectionItem>& items) {
  for (const auto& item : items)
    if (qel::IsPasswordKey(item.Key)) return true;
  return false;
}

bool MentionsPassword(const std::string& text) {
  return qel::AsciiContainsNoCase(text, "password") || qel::AsciiContainsNoCase(text, "pwd");
}

// Whether the items, or the items of any value read as a connection string again, hold a password: only
// then may the password removal change a value. Items nested four levels deep are not taken apart; there
// an item whose value mentions a password goes whole.
bool HasNestedPasswordItem(const std::vector<qel::TConnectionItem>& items, int depth) {
  for (const auto& item : items) {
    if (qel::IsPasswordKey(item.Key)) return true;
    if (item.Value.empty()) continue;
    if (depth >= 4 ? MentionsPassword(item.Value)
                   : HasNestedPasswordItem(qel::ParseConnectionString(item.Value), depth + 1))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::vector<qel::TConnectionItem> items = qel::ParseConnectionString(text);
  for (const auto& item : items) {
    // Keys come trimmed and end at the first "=" or ";".
    if (item.Key.find_first_of("=;") != std::string::npos) std::abort();
    if (!item.Key.empty() && (IsBlank(item.Key.front()) || IsBlank(item.Key.back()))) std::abort();
  }
  const std::string built = qel::BuildConnectionString(items);
  if (qel::ParseConnectionString(built) != items) std::abort();

  const std::string clean = qel::RemovePassword(text);
  const std::vector<qel::TConnectionItem> kept = qel::ParseConnectionString(clean);
  if (HasPasswordItem(kept)) std::abort();
  // The other items stay, in order: their keys as they were, their values too unless a value held
  // password items of its own (nested at any depth).
  std::size_t k = 0;
  for (const auto& item : items) {
    if (qel::IsPasswordKey(item.Key)) continue;
    if (k >= kept.size() || kept[k].Key != item.Key) std::abort();
    if (kept[k].Value != item.Value && !HasNestedPasswordItem(qel::ParseConnectionString(item.Value), 1))
      std::abort();
    ++k;
  }
  if (k != kept.size()) std::abort();
  if (qel::RemovePassword(clean) != clean) std::abort();

  // Any bytes as a data link file: a string or the file's error, nothing else.
  try {
    qel::DataLinkConnectionString(text);
  } catch (const std::runtime_error&) {
  }
  // A data link file written as the platform writes one, in either byte order, gives back its string.
  if (!built.empty() && qel::IsValidUtf8(built) && built.find_first_of("\r\n") == std::string::npos &&
      !IsBlank(built.front()) && !IsBlank(built.back()) && built.front() != ';' && built.front() != '[') {
    const std::string file =
        "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + built + "\r\n";
    for (const auto order : {qel::TByteOrder::boLittleEndian, qel::TByteOrder::boBigEndian}) {
      const std::string mark = order == qel::TByteOrder::boLittleEndian ? "\xFF\xFE" : "\xFE\xFF";
      if (qel::DataLinkConnectionString(mark + qel::Utf8ToUtf16Bytes(file, order)) != built) std::abort();
    }
  }
  return 0;
}
