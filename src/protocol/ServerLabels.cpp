/*
 * Cleans, parses and formats the environment label, colour and protection flag of a Common Server,
 * and reads and writes them in the client INI file. A label is turned into code points so that
 * filtering, blank collapsing and the length cut work per character, not per byte or UTF-16 unit.
 * Reading and writing both find the server by scanning [CS] for keys whose value equals the URL.
 * They then act on those same keys in [CS_LABELS] and [CS_PROTECT]. The stored value is always
 * built by FormatServerLabel from cleaned parts, which ParseServerLabel splits back at the last
 * comma.
 */
#include "protocol/ServerLabels.h"

#include <vector>

#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"
#include "text/Unicode.h"

namespace qel {
namespace {

bool IsControl(char32_t c) {
  // C0 controls, DEL, the C1 range and the Unicode line and paragraph separators; CleanServerLabel
  // turns each of them into a blank instead of dropping it.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Invisible characters that reorder what follows: a label that reads "PROD" could otherwise hold another
// text.
bool IsFormatting(char32_t c) {
  return c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::vector<char32_t> CodePoints(const std::u16string& text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // Utf8ToUtf16 never yields a lone surrogate, so a high one is always followed by its low half.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      // Combines the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

std::u16string Units(const std::vector<char32_t>& points) {
  std::u16string out;
  for (const char32_t c : points) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

void TrimSpaces(std::vector<char32_t>& points) {
  while (!points.empty() && points.back() == U' ') points.pop_back();
  std::size_t lead = 0;
  while (lead < points.size() && points[lead] == U' ') ++lead;
  points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(lead));
}

// The [CS] keys whose value is url exactly, in file order.
std::vector<std::string> KeysOf(const TIniFile& ini, const std::string& url) {
  std::vector<std::string> keys;
  // An empty URL matches nothing, so a [CS] key with an empty value is never taken for a server.
  if (url.empty()) return keys;
  for (const auto& key : ini.ReadSection(IniSectionCS)) {
    if (ini.ReadString(IniSectionCS, key, "") == url) keys.push_back(key);
  }
  return keys;
}

}  // namespace

std::string CleanServerLabel(const std::string& label) {
  std::vector<char32_t> out;
  for (const char32_t c : CodePoints(Utf8ToUtf16(label))) {
    if (IsFormatting(c)) continue;
    // A line break or tab between two words still separates them; runs of blanks become one.
    const char32_t shown = IsControl(c) ? U' ' : c;
    // Compares with the last kept character, so "A", tab, line break, "B" becomes "A B", and a
    // dropped formatting character between two blanks leaves only one.
    if (shown == U' ' && !out.empty() && out.back() == U' ') continue;
    out.push_back(shown);
  }
  TrimSpaces(out);
  // The cut counts code points: a 30-character label keeps its first 24, and a blank the cut
  // leaves at the end is trimmed, so the result can be shorter.
  if (out.size() > MaxServerLabelChars) {
    out.resize(MaxServerLabelChars);
    TrimSpaces(out);
  }
  return Utf16ToUtf8(Units(out));
}

std::string CleanLabelColour(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // Blanks and tabs are trimmed on both sides: " #c00000 " gives "#c00000", which the loop then
  // upper-cases to "#C00000".
  const std::string colour = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (colour.size() != 7 || colour[0] != '#') return {};
  std::string out = "#";
  for (std::size_t i = 1; i < colour.size(); ++i) {
    const char c = colour[i];
    if (c >= '0' && c <= '9') {
      out += c;
    } else if (c >= 'a' && c <= 'f') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'F') {
      out += c;
    } else {
      return {};
    }
  }
  return out;
}

TServerLabelSettings ParseServerLabel(const std::string& value) {
  TServerLabelSettings settings;
  // The last comma splits, so "A,B,#C00000" gives label "A,B" and colour "#C00000", while
  // "PROD,red" keeps label "PROD" with no colour.
  const auto comma = value.rfind(',');
  if (comma == std::string::npos) {
    settings.Label = CleanServerLabel(value);
  } else {
    settings.Label = CleanServerLabel(value.substr(0, comma));
    settings.Colour = CleanLabelColour(value.substr(comma + 1));
  }
  return settings;
}

std::string FormatServerLabel(const TServerLabelSettings& settings) {
  const std::string label = CleanServerLabel(settings.Label);
  const std::string colour = CleanLabelColour(settings.Colour);
  // Only both empty count as nothing: a colour alone is stored as ",#C00000" and reads back with
  // an empty label.
  if (label.empty() && colour.empty()) return {};
  // Always with the comma: a label that holds one of its own still reads back whole.
  return label + "," + colour;
}

bool ParseProtectedFlag(const std::string& value) {
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  int32_t number = 0;
  // Only a value that parses as the integer 0 unprotects; a value ParseInteger rejects, such as
  // "yes", protects.
  return !(TIniFile::ParseInteger(value, number) && number == 0);
}

TServerLabelSettings ReadServerLabel(const TQEL8Client& client, const std::string& url) {
  TServerLabelSettings settings;
  try {
    const TIniFile ini(client.IniPath());
    for (const auto& key : KeysOf(ini, url)) {
      // Label and colour come from the first key in [CS] order whose [CS_LABELS] value yields
      // either of them; once that is set, later keys only add to Protected.
      if (settings.Label.empty() && settings.Colour.empty())
        settings = ParseServerLabel(ini.ReadString(IniSectionCSLabels, key, ""));
      settings.Protected =
          settings.Protected || ParseProtectedFlag(ini.ReadString(IniSectionCSProtect, key, ""));
    }
  } catch (const std::exception&) {
    // A file that cannot be parsed has no labels; the registry reports such a file elsewhere.
    return {};
  }
  return settings;
}

bool WriteServerLabel(const TQEL8Client& client, const std::string& url,
                      const TServerLabelSettings& settings) {
  TIniFile ini(client.IniPath());
  // Keys are collected before any write, so every key that holds the URL gets the same values;
  // with no key, nothing is written.
  const auto keys = KeysOf(ini, url);
  const std::string value = FormatServerLabel(settings);
  for (const auto& key : keys) {
    if (value.empty()) {
      ini.DeleteKey(IniSectionCSLabels, key);
    } else {
      ini.WriteString(IniSectionCSLabels, key, value);
    }
    if (settings.Protected) {
      ini.WriteString(IniSectionCSProtect, key, "1");
    } else {
      ini.DeleteKey(IniSectionCSProtect, key);
    }
  }
  return !keys.empty();
}

void RemoveServerLabel(TIniFile& ini, const std::string& key) {
  ini.DeleteKey(IniSectionCSLabels, key);
  ini.DeleteKey(IniSectionCSProtect, key);
}

}  // namespace qel
