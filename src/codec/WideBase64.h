// Base64 over 16-bit code units, the form in which settings files keep scrambled passwords. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// Standard Base64 of the code units taken as big-endian byte pairs ("A" gives "AEE="). Never fails.
std::string WideBase64Encode(std::u16string_view text);

// Reverses WideBase64Encode. Stops at the first "=" after dropping its padding bits; returns the empty
// text when bits are left over or a character outside the alphabet occurs (the value is spoilt).
std::u16string WideBase64Decode(std::string_view text);

// UTF-8 conveniences for callers holding program text; unpaired surrogates come out as U+FFFD.
std::string WideBase64EncodeUtf8(std::string_view utf8);
std::string WideBase64DecodeUtf8(std::string_view text);

}  // namespace qel
