// UTF-8 <-> UTF-16 conversion and UTF-8 checking for every layer: one decoder, so that a bad byte turns
// into the same replacement wherever it is met. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// Whether bytes are well-formed UTF-8 throughout (no surrogates, nothing beyond U+10FFFF, no overlong forms).
bool IsValidUtf8(std::string_view bytes);

// bytes with each ill-formed sequence replaced by one replacement character; a sequence is cut at its first
// byte that no well-formed character could continue with (so "\xED\xA0\x80", a surrogate, gives three).
// Well-formed input comes back unchanged. Never fails.
std::string ToValidUtf8(std::string_view bytes, char32_t replacement = U'\uFFFD');

// Appends the UTF-8 form of cp, which must be a Unicode scalar value (not a surrogate, at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// UTF-8 to UTF-16; each ill-formed sequence, cut as ToValidUtf8 cuts it, becomes one U+FFFD. Never fails.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8; each unpaired surrogate becomes replacement. Never fails.
std::string Utf16ToUtf8(std::u16string_view utf16, char32_t replacement = U'\uFFFD');

// Byte order of UTF-16 held in bytes.
enum class TByteOrder { boLittleEndian, boBigEndian };

// What a lone byte after the last whole code unit means: nothing (files cut mid-write, where the next
// write completes it), or one U+FFFD (values, where every byte counts).
enum class TOddByte { obDrop, obReplace };

// UTF-16 bytes (two per code unit, no byte-order mark) of a UTF-8 text; ill-formed input as Utf8ToUtf16.
// Never fails.
std::string Utf8ToUtf16Bytes(std::string_view utf8, TByteOrder order = TByteOrder::boLittleEndian);

// UTF-8 text of UTF-16 bytes; an unpaired surrogate becomes U+FFFD, a lone last byte as oddByte says.
// Never fails.
std::string Utf16BytesToUtf8(std::string_view bytes, TByteOrder order, TOddByte oddByte);

}  // namespace qel
