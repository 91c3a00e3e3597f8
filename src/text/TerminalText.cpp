/*
 * Quotes text for printing when it holds a control character or begins with a double quote.
 * NeedsTerminalQuoting and TerminalText share the ControlLength test, so the bytes that cause
 * quoting are the ones escaped once the text is quoted. Named C escapes are tried first, and any
 * other control character becomes one octal escape per byte.
 */
#include "TerminalText.h"

namespace qel {
namespace {

// The length of the control character at text[at], 0 when there is none: one byte for C0 and DEL, two for
// U+0080..U+009F in UTF-8 (CSI is U+009B; some terminals obey it as they obey ESC [).
std::size_t ControlLength(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) return 1;
  // 0xC2 followed by 0x80 to 0x9F is the two-byte UTF-8 form of U+0080 to U+009F. The bounds check
  // keeps a 0xC2 at the very end as an ordinary byte.
  if (c == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

void AppendOctal(std::string& out, unsigned char c) {
  out += '\\';
  // Three octal digits cover any byte: 0x1B gives \033 and 0x9B gives \233.
  out += static_cast<char>('0' + ((c >> 6) & 7));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

bool NeedsTerminalQuoting(std::string_view text) {
  // A leading quote forces quoting too, or else an unquoted result could look like a quoted one.
  if (!text.empty() && text.front() == '"') return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ControlLength(text, i) > 0) return true;
  }
  return false;
}

std::string TerminalText(std::string_view text) {
  if (!NeedsTerminalQuoting(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Backslash and double quote are escaped only inside the quotes, so the quoting can be undone;
    // in unquoted text they stay literal.
    switch (c) {
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\v':
        out += "\\v";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    // The named escapes were handled above, so what is left is either an ordinary byte or a
    // control character of one or two bytes.
    const std::size_t length = ControlLength(text, i);
    if (length == 0) {
      out += c;
      continue;
    }
    for (std::size_t k = 0; k < length; ++k) AppendOctal(out, static_cast<unsigned char>(text[i + k]));
    // This skips the second byte of a C1 pair, which the loop's ++i would otherwise visit again.
    // For example, C2 9B is written as \302\233.
    i += length - 1;
  }
  out += '"';
  return out;
}

}  // namespace qel
