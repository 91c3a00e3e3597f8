// The packed form of blob values and whole packets: marker + zlib stream, Base64, broken into lines.
#include "packets/PackedValue.h"

#include <algorithm>

#include "codec/Base64.h"
#include "codec/Zlib.h"
#include "packets/DataPacket.h"
#include "text/Unicode.h"

namespace qel {
namespace {

// "z", U+000F, "l", "i", "b", U+0010 in UTF-16LE.
constexpr std::string_view kMarker("\x7A\x00\x0F\x00\x6C\x00\x69\x00\x62\x00\x10\x00", 12);
// The same six characters as single bytes, which older writers put in front.
constexpr std::string_view kShortMarker("\x7A\x0F\x6C\x69\x62\x10", 6);
// Base64 of kMarker: every packed text starts with it.
constexpr std::string_view kPackedPrefix = "egAPAGwAaQBiABAA";

bool StartsWithMarker(std::string_view bytes) {
  return bytes.starts_with(kMarker) || bytes.starts_with(kShortMarker);
}

std::string_view StripMarker(std::string_view bytes) {
  return bytes.substr(bytes.starts_with(kMarker) ? kMarker.size() : kShortMarker.size());
}

bool LooksPackedAlready(std::string_view bytes) {
  if (bytes.size() <= 32) return false;
  if (bytes.starts_with(kPackedPrefix)) return true;
  for (std::size_t i = 0; i < kPackedPrefix.size(); ++i)
    if (bytes[2 * i] != kPackedPrefix[i] || bytes[2 * i + 1] != '\0') return false;
  return true;
}

}  // namespace

std::optional<std::string> InflatePacked(std::string_view text, bool quickCheck) {
  if (quickCheck) {
    // Decoding megabytes of plain XML only to look at 12 bytes is wasteful: decode the first 16 kept
    // characters when they cannot belong to the last group (whose padding changes the byte count).
    std::string head;
    std::size_t kept = 0;
    for (char c : text) {
      if (static_cast<unsigned char>(c) <= 32) continue;
      if (kept < 16) head.push_back(c == '=' ? 'A' : c);
      if (++kept >= 20) break;
    }
    if (kept >= 20 && !StartsWithMarker(Base64Decode(head, TBase64Rule::brPackedValue))) return std::nullopt;
  }
  const std::string decoded = Base64Decode(text, TBase64Rule::brPackedValue);
  if (!StartsWithMarker(decoded)) return std::nullopt;
  return ZlibDecompress(StripMarker(decoded));
}

std::string PackBlob(std::string_view bytes) {
  if (LooksPackedAlready(bytes)) return std::string(bytes);
  std::string raw(kMarker);
  raw += ZlibCompress(bytes);
  const std::string base64 = Base64Encode(raw);
  // CR LF before positions 80, 162, 244 ... of the growing text: a first line of 79 characters, then 80.
  std::string out;
  out.reserve(base64.size() + base64.size() / 40 + 2);
  std::size_t pos = 0;
  std::size_t line = 79;
  while (pos < base64.size()) {
    const std::size_t n = std::min(line, base64.size() - pos);
    out.append(base64, pos, n);
    pos += n;
    if (pos < base64.size()) out.append("\r\n");
    line = 80;
  }
  return out;
}

bool UnpackBlob(std::string_view text, std::string& target) {
  if (auto bytes = InflatePacked(text, false)) {
    target = std::move(*bytes);
    return !target.empty();
  }
  target.assign(text);
  return false;
}

bool UnpackWideBlob(std::string_view text, std::string& target) {
  if (auto bytes = InflatePacked(text, false)) {
    target = std::move(*bytes);
  } else {
    target = Utf8ToUtf16Bytes(text);
  }
  return !target.empty();
}

}  // namespace qel
