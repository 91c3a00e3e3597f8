// Base64 over bytes: one encoder and one decoder whose rule set for foreign characters is chosen by the
// caller.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// How Base64Decode treats characters outside the alphabet and short inputs. Each protocol that carries
// Base64 has its own historical rule; all of them live in one routine so they cannot drift apart.
enum class TBase64Rule {
  // Plain packets (c_Base64): every character outside the alphabet is skipped.
  brSkipForeign,
  // Compressed packets (c_Base64_LZ, c_Base64_ZLib): characters with codes up to 32 are ignored; fewer than
  // four remaining characters give no bytes. Otherwise decoded exactly like brPackedValue.
  brPacket,
  // Packed values of data packets: characters with codes up to 32 are dropped; fewer than four remaining
  // give no bytes; characters outside the alphabet count as zero bits; the byte count is three per group
  // of four, less two when the second-last character is "=", less one when only the last one is.
  brPackedValue,
};

// Standard alphabet, "=" padding, no line breaks. Bytes are carried in std::string (binary-safe).
std::string Base64Encode(std::string_view bytes);

// Never fails: malformed text decodes to whatever the chosen rule makes of it.
std::string Base64Decode(std::string_view text, TBase64Rule rule);

// Same results written into out (replacing its contents), so a caller can reuse one buffer across calls.
void Base64Encode(std::string_view bytes, std::string& out);
void Base64Decode(std::string_view text, TBase64Rule rule, std::string& out);

}  // namespace qel
