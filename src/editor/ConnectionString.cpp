/*
 * Splits connection strings with one scanner, ScanItems, which keeps each item's byte span and the
 * span of its quotes. Parsing drops the spans; password removal uses them to copy kept items byte
 * for byte and to rebuild only the inside of a quoted value that held a nested password. Building
 * quotes only the values that would not scan back as themselves. A data link file's bytes are
 * decoded to UTF-8 by their byte-order mark and searched line by line for the string under
 * "[oledb]".
 */
#include "editor/ConnectionString.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "text/Ascii.h"
#include "text/Translatable.h"
#include "text/Unicode.h"
#include "text/UserText.h"

namespace qel {
namespace {

// 65536 bytes; ReadDataLinkFile asks for one byte more, so a longer file shows as 65537 bytes
// read.
constexpr std::size_t kMaxDataLinkFile = 64 * 1024;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One item as it stands in the text, so it can be dropped or rewritten without touching its neighbours.
struct TRawItem {
  // Begin and End cover the whole item, blanks and separator included, so copying text[Begin, End)
  // reproduces it exactly.
  std::size_t Begin = 0;
  std::size_t End = 0;  // past the ";" that ends the item, or the end of the text
  TConnectionItem Item;
  bool HasValue = false;
  char Open = 0;               // the value's opening quote or brace; 0 for a plain value
  std::size_t QuoteBegin = 0;  // the opening quote of a quoted value
  std::size_t QuoteEnd = 0;    // past its closing quote (or the end of the text when unterminated)
};

char CloserOf(char open) {
  return open == '{' ? '}' : open;
}

// A key runs to "=" or ";", and a value to ";" unless it opens with a quote or brace. Example:
// `A=1;B="x;""y"` gives A (Begin 0, End 4) and B with value x;"y, Open '"', QuoteBegin 6, QuoteEnd
// 13, End 13.
std::vector<TRawItem> ScanItems(std::string_view text) {
  std::vector<TRawItem> items;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    TRawItem raw;
    raw.Begin = i;
    const std::size_t keyBegin = i;
    while (i < n && text[i] != '=' && text[i] != ';') ++i;
    raw.Item.Key = std::string(Trim(text.substr(keyBegin, i - keyBegin)));
    if (i < n && text[i] == '=') {
      raw.HasValue = true;
      ++i;
      while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i < n && (text[i] == '"' || text[i] == '\'' || text[i] == '{')) {
        raw.Open = text[i];
        raw.QuoteBegin = i;
        const char close = CloserOf(raw.Open);
        ++i;
        std::string value;
        bool closed = false;
        while (i < n) {
          // Inside, a doubled closer stands for one closer; in a brace value only "}}" is doubled,
          // and an inner "{" is an ordinary character.
          if (text[i] == close) {
            if (i + 1 < n && text[i + 1] == close) {
              value.push_back(close);
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          value.push_back(text[i++]);
        }
        // An unterminated quote takes the rest of the text as its value.
        raw.QuoteEnd = closed ? i : n;
        raw.Item.Value = std::move(value);
        // Whatever stands between the closing quote and the separator is not part of the value.
        while (i < n && text[i] != ';') ++i;
      } else {
        const std::size_t valueBegin = i;
        while (i < n && text[i] != ';') ++i;
        raw.Item.Value = std::string(Trim(text.substr(valueBegin, i - valueBegin)));
      }
    }
    if (i < n) ++i;  // the ";" belongs to the item it ends
    raw.End = i;
    items.push_back(std::move(raw));
  }
  return items;
}

// Every closer is doubled so that ScanItems reads the value back; a"b in double quotes becomes
// "a""b".
std::string Quoted(std::string_view value, char open) {
  const char close = CloserOf(open);
  std::string out(1, open);
  for (const char c : value) {
    out.push_back(c);
    if (c == close) out.push_back(c);
  }
  out.push_back(close);
  return out;
}

// An empty value stays bare, since "Key=" scans back as empty. Blanks at the ends would be
// trimmed, a leading quote or brace would open a quoted value, and ";" would end the item.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  if (value.front() == '"' || value.front() == '\'' || value.front() == '{') return true;
  return value.find(';') != std::string_view::npos;
}

}  // namespace

std::vector<TConnectionItem> ParseConnectionString(std::string_view text) {
  std::vector<TConnectionItem> items;
  for (TRawItem& raw : ScanItems(text)) {
    // An item with neither key nor "=" comes from blanks or doubled separators, as in "A=1;;B=2",
    // and is dropped; "=x" is kept with an empty key.
    if (raw.Item.Key.empty() && !raw.HasValue) continue;
    items.push_back(std::move(raw.Item));
  }
  return items;
}

std::string BuildConnectionString(const std::vector<TConnectionItem>& items) {
  std::string out;
  for (const TConnectionItem& item : items) {
    // Every item gets its "=", even with an empty value, so it scans back with HasValue and is not
    // dropped.
    if (!out.empty()) out.push_back(';');
    out += item.Key;
    out.push_back('=');
    out += NeedsQuotes(item.Value) ? Quoted(item.Value, '"') : item.Value;
  }
  return out;
}

std::string ConnectionValue(const std::vector<TConnectionItem>& items, std::string_view key) {
  for (const TConnectionItem& item : items)
    if (AsciiEqualNoCase(item.Key, key)) return item.Value;
  return {};
}

bool IsPasswordKey(std::string_view key) {
  static constexpr std::array<std::string_view, 4> kKeys = {"Password", "PWD", "Jet OLEDB:Database Password",
                                                            "Jet OLEDB:New Database Password"};
  // Callers may pass a key as typed; keys from ScanItems are already trimmed.
  key = Trim(key);
  for (const std::string_view k : kKeys)
    if (AsciiEqualNoCase(key, k)) return true;
  return false;
}

namespace {

// Real strings nest one level (Extended Properties); deeper nesting only comes from damaged or hostile text.
constexpr int kMaxNesting = 4;

// Used only past the nesting limit: "password" or "pwd" anywhere in the value counts, letter case
// ignored, even inside a longer word.
bool MentionsPassword(std::string_view text) {
  return AsciiContainsNoCase(text, "password") || AsciiContainsNoCase(text, "pwd");
}

// Each kept item is copied from its own bytes, so its separator and quoting stay as they were, and
// a removed item takes its ";" along. "A=1;PWD=y;B=2" gives "A=1;B=2"; "A=1;PWD=y" gives "A=1;",
// since that ";" belongs to A.
std::string RemovePasswordAt(std::string_view text, int depth) {
  std::string out;
  out.reserve(text.size());
  for (const TRawItem& raw : ScanItems(text)) {
    // A bare key reads back as an item with an empty value, so it goes too: no password item may stay.
    if (IsPasswordKey(raw.Item.Key)) continue;
    // Only a quoted or braced value holding "=" is taken apart as a nested string.
    if (raw.Open != 0 && raw.Item.Value.find('=') != std::string::npos) {
      // Too deep to take apart: an item that may still hide a password goes whole.
      if (depth >= kMaxNesting) {
        if (MentionsPassword(raw.Item.Value)) continue;
        out.append(text.substr(raw.Begin, raw.End - raw.Begin));
        continue;
      }
      const std::string inner = RemovePasswordAt(raw.Item.Value, depth + 1);
      // An unchanged inner string leaves the item as it stood, with its original doubling.
      // Otherwise only the span from opening to closing quote is rebuilt with the same quote or
      // brace; the text before it and after it, up to and including the ";", is kept.
      if (inner != raw.Item.Value) {
        out.append(text.substr(raw.Begin, raw.QuoteBegin - raw.Begin));
        out += Quoted(inner, raw.Open);
        out.append(text.substr(raw.QuoteEnd, raw.End - raw.QuoteEnd));
        continue;
      }
    }
    out.append(text.substr(raw.Begin, raw.End - raw.Begin));
  }
  return out;
}

}  // namespace

std::string RemovePassword(std::string_view text) {
  return RemovePasswordAt(text, 0);
}

std::string DataLinkFileReference(const std::string& path) {
  return BuildConnectionString({{"File Name", path}});
}

std::string DataLinkConnectionString(std::string_view bytes) {
  std::string text;
  // obDrop drops a trailing odd byte.
  const auto wide = [&](std::size_t from, bool bigEndian) {
    return Utf16BytesToUtf8(bytes.substr(from),
                            bigEndian ? TByteOrder::boBigEndian : TByteOrder::boLittleEndian,
                            TOddByte::obDrop);
  };
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    text = wide(2, false);
  } else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    text = wide(2, true);
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    text = std::string(bytes.substr(3));
  } else if (bytes.find('\0') != std::string_view::npos) {
    text = wide(0, false);
  } else {
    text = std::string(bytes);
  }

  // Lines are split at "\n", and Trim takes off a "\r" before it. Until the header, each line is
  // only tested for it; after it, blanks and ";" comments are skipped and the next section header
  // ends the search.
  bool inSection = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (!inSection) {
      inSection = AsciiEqualNoCase(line, "[oledb]");
      continue;
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') break;
    return std::string(line);
  }
  // inSection decides the error: no header at all, or a header with no string before the end or
  // the next section.
  if (!inSection)
    ThrowShown(QEL_TRANSLATABLE("qel::editor", "The file is not a data link file: no [oledb] section"));
  ThrowShown(QEL_TRANSLATABLE("qel::editor", "The data link file holds no connection string"));
}

std::string ReadDataLinkFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) ThrowShown(QEL_TRANSLATABLE("qel::editor", "Cannot open the data link file %1"), path);
  std::string bytes(kMaxDataLinkFile + 1, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end of a short file sets failbit but not badbit, so only bad() counts as an
  // error, and gcount gives the bytes read.
  if (file.bad()) ThrowShown(QEL_TRANSLATABLE("qel::editor", "Cannot read the data link file %1"), path);
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.size() > kMaxDataLinkFile)
    ThrowShown(QEL_TRANSLATABLE("qel::editor", "The data link file %1 is larger than 64 KiB"), path);
  return DataLinkConnectionString(bytes);
}

}  // namespace qel
