#include "codec/TextCodec.h"

#include <cstdint>
#include <cstring>

namespace qel {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one character at pos and moves pos past it. An ill-formed sequence consumes its longest
// well-formed start (at least one byte) and yields kInvalid, so one bad spot gives one replacement.
char32_t NextUtf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos++]);
  if (b0 < 0x80) return b0;
  int more = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return kInvalid;
  }
  for (int i = 0; i < more; ++i) {
    if (pos >= s.size()) return kInvalid;
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < lo || b > hi) return kInvalid;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

// Decodes one code point at pos; an unpaired surrogate yields kInvalid.
char32_t NextUtf16(std::u16string_view s, std::size_t& pos) {
  const char32_t u = s[pos++];
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
    return 0x10000 + ((u - 0xD800) << 10) + (s[pos++] - 0xDC00);
  }
  return kInvalid;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Position of the first byte at or after pos that is not ASCII, or the size.
std::size_t SkipAscii(std::string_view s, std::size_t pos) {
  // Eight bytes at a time: packets are mostly ASCII.
  for (; pos + 8 <= s.size(); pos += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + pos, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
  return pos;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t pos = SkipAscii(bytes, 0); pos < bytes.size(); pos = SkipAscii(bytes, pos)) {
    if (NextUtf8(bytes, pos) == kInvalid) return false;
  }
  return true;
}

std::string ToValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t run = SkipAscii(bytes, pos);
    out.append(bytes.substr(pos, run - pos));
    pos = run;
    if (pos == bytes.size()) break;
    const std::size_t start = pos;
    if (NextUtf8(bytes, pos) == kInvalid) {
      AppendUtf8(out, U'\uFFFD');
    } else {
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

std::string ToUTF8Text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // Packets are mostly ASCII: copy runs of it without decoding.
    std::size_t run = pos;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
    out.append(utf8.substr(pos, run - pos));
    pos = run;
    if (pos == utf8.size()) break;
    const std::size_t start = pos;
    if (NextUtf8(utf8, pos) == kInvalid) {
      out.push_back('?');
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

std::string ToUTF8Text(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t pos = 0; pos < utf16.size();) {
    const char32_t cp = NextUtf16(utf16, pos);
    AppendUtf8(out, cp == kInvalid ? U'?' : cp);
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextUtf8(utf8, pos);
    AppendUtf16(out, cp == kInvalid ? U'\uFFFD' : cp);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t pos = 0; pos < utf16.size();) {
    const char32_t cp = NextUtf16(utf16, pos);
    AppendUtf8(out, cp == kInvalid ? U'\uFFFD' : cp);
  }
  return out;
}

}  // namespace qel
