// Scrambling of the database passwords kept in DB_CONNECTIONS.PASS, with the key as a setting. Pure
// functions apart from the logged refusal of a bad key; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

// The key that scrambles stored passwords: a GUID text. Every program that reads the same nodes must use
// the same key, so the built-in one never changes.
class TScrambleKey {
 public:
  // The built-in key {AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8}.
  static TScrambleKey Default();
  // The configured key text. An empty text (nothing configured) gives the built-in key; a text that is not a
  // GUID text is refused with "[ERROR] ..." at level 0 (the text itself is not logged) and the built-in
  // key is used.
  static TScrambleKey FromSetting(std::string_view text);
  // The key of section "Security", key "ScrambleKey" of an INI file, as FromSetting; a missing file or
  // key gives the built-in key.
  static TScrambleKey FromIniFile(const std::string& iniPath);
  // The raw text of that setting; nullopt when the file cannot be read or has no such key.
  static std::optional<std::string> SettingInIniFile(const std::string& iniPath);

  const std::string& Text() const { return FText; }
  // Sum of the key's UTF-16 code units, modulo 65536.
  uint16_t KeySum() const { return FKeySum; }

 private:
  explicit TScrambleKey(std::string text);
  std::string FText;
  uint16_t FKeySum = 0;
};

inline constexpr std::string_view DefaultScrambleKeyText = "{AFC1CEF2-5BE0-4C78-A1AD-E1950CA103F8}";

// Decode false: each UTF-16 unit c at position i becomes c + KeySum - i - 1, the string is reversed and
// written with WideBase64Encode. Decode true reverses that; text that is not such Base64 gives "" (nothing
// is raised). Text is UTF-8 on both sides; the empty text gives the empty text.
std::string ScramblePassword(std::string_view text, bool Decode,
                             const TScrambleKey& key = TScrambleKey::Default());

}  // namespace qel
