/*
 * Builds the scramble key from a setting or an INI file and runs the reversible password transform
 * with it. A TScrambleKey works out the 16-bit sum of its text's UTF-16 units once, in its
 * constructor, and ScramblePassword uses only that sum, so two key texts with the same sum
 * scramble alike. The factories fall back to the built-in key for an empty, missing or malformed
 * setting; FromIniFile goes through SettingInIniFile and then FromSetting.
 */
#include "store/ScramblePassword.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <algorithm>

#include "codec/WideBase64.h"
#include "logging/Log.h"
#include "text/GuidText.h"
#include "text/Unicode.h"

namespace qel {

TScrambleKey::TScrambleKey(std::string text) : FText(std::move(text)) {
  // The cast on each step wraps the sum modulo 65536.
  for (const char16_t unit : Utf8ToUtf16(FText)) FKeySum = static_cast<uint16_t>(FKeySum + unit);
}

TScrambleKey TScrambleKey::Default() {
  return TScrambleKey(std::string(DefaultScrambleKeyText));
}

TScrambleKey TScrambleKey::FromSetting(std::string_view text) {
  if (text.empty()) return Default();
  // Lower-case hexadecimal digits are refused as well, because gcUpper accepts only A to F.
  if (!IsGUIDString(text, TGuidCase::gcUpper)) {
    // The refused text may be a real key with a typo: it stays out of the log.
    WriteLog(
        0,
        "[ERROR] Security/ScrambleKey is not a GUID text {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in upper "
        "case; the built-in key is used");
    return Default();
  }
  return TScrambleKey(std::string(text));
}

std::optional<std::string> TScrambleKey::SettingInIniFile(const std::string& iniPath) {
  CSimpleIniA ini;
  ini.SetUnicode(true);
  ini.SetMultiKey(false);
  // A negative SimpleIni result means the file could not be loaded or parsed.
  if (ini.LoadFile(iniPath.c_str()) < 0) return std::nullopt;
  const char* value = ini.GetValue("Security", "ScrambleKey", nullptr);
  if (!value) return std::nullopt;
  return std::string(value);
}

TScrambleKey TScrambleKey::FromIniFile(const std::string& iniPath) {
  const auto text = SettingInIniFile(iniPath);
  return text ? FromSetting(*text) : Default();
}

std::string ScramblePassword(std::string_view text, bool Decode, const TScrambleKey& key) {
  const uint16_t keySum = key.KeySum();
  if (!Decode) {
    std::u16string units = Utf8ToUtf16(text);
    if (units.empty()) return {};
    // Example with KeySum 1000: the unit 'A' (65) at position 0 becomes 65 + 1000 - 0 - 1 = 1064.
    // The char16_t cast wraps the arithmetic modulo 65536.
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(units[i] + keySum - static_cast<uint16_t>(i) - 1);
    std::reverse(units.begin(), units.end());
    return WideBase64Encode(units);
  }
  std::u16string units = WideBase64Decode(text);
  if (units.empty()) return {};
  // Reversing first restores the original order, so position i below is the same i used when
  // encoding.
  std::reverse(units.begin(), units.end());
  // This undoes the encoding step: 1064 at i = 0 gives 1064 + 0 - 1000 + 1 = 65, which is 'A'
  // again.
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(units[i] + static_cast<uint16_t>(i) - keySum + 1);
  return Utf16ToUtf8(units);
}

}  // namespace qel
