// Environment labels of registered Common Servers: a short label with a colour ([CS_LABELS]
// "url1=PROD,#C00000") and the protection flag ([CS_PROTECT] "url1=1"), kept in the client INI file under the
// server's [CS] key. Caller's thread; every call reads the file afresh, so windows that read and write labels
// see each other's changes.
#pragma once

#include <cstddef>
#include <string>

namespace qel {

class TIniFile;
class TQEL8Client;

inline constexpr const char* IniSectionCSLabels = "CS_LABELS";
inline constexpr const char* IniSectionCSProtect = "CS_PROTECT";
// A label is a badge beside a URL, not a description: longer ones are cut.
inline constexpr std::size_t MaxServerLabelChars = 24;

struct TServerLabelSettings {
  std::string Label;  // UTF-8 without control characters, at most MaxServerLabelChars characters; "" for none
  std::string Colour;  // "#RRGGBB" in upper case; "" for none
  bool Protected = false;
  bool operator==(const TServerLabelSettings&) const = default;
};

// The label as it is stored and shown: control and bidirectional formatting characters dropped, ill-formed
// UTF-8 turned into U+FFFD, blanks around it trimmed, cut to MaxServerLabelChars characters. Never fails.
std::string CleanServerLabel(const std::string& label);
// "#RRGGBB" in upper case when text is "#" and six hexadecimal digits (blanks around it allowed); ""
// otherwise.
std::string CleanLabelColour(const std::string& text);

// A [CS_LABELS] value: the text after the last comma is the colour, the text before it the label (both
// cleaned as above); a value without a comma is a label alone. Protected stays false. Never fails.
TServerLabelSettings ParseServerLabel(const std::string& value);
// The [CS_LABELS] value of a label and colour; "" when both are empty (the key is removed then).
std::string FormatServerLabel(const TServerLabelSettings& settings);
// A [CS_PROTECT] value: missing, empty and "0" are unprotected; any other value protects, so a hand-written
// "yes" errs on the safe side.
bool ParseProtectedFlag(const std::string& value);

// The settings of the Common Server url. A URL stored under several [CS] keys takes the first label found and
// is protected when any of its keys is. Defaults (no label, no colour, unprotected) for a URL that is not
// registered or a file that cannot be read. Never throws.
TServerLabelSettings ReadServerLabel(const TQEL8Client& client, const std::string& url);

// Stores the settings of the Common Server url under every [CS] key that holds it, cleaned as above; an empty
// label and colour remove its [CS_LABELS] key, an unprotected server loses its [CS_PROTECT] key. Returns
// false and writes nothing when url is not registered. Throws std::runtime_error "Unable to write to <file>"
// when the file cannot be written.
bool WriteServerLabel(const TQEL8Client& client, const std::string& url,
                      const TServerLabelSettings& settings);

// Removes the label and protection kept under the [CS] key `key`. Throws like WriteServerLabel.
void RemoveServerLabel(TIniFile& ini, const std::string& key);

}  // namespace qel
