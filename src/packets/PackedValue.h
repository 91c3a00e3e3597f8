// Detecting and inflating packed texts, shared by the blob unpacking and the whole-packet reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel {

// The inflated bytes when text decodes (Base64, packed-value rules) to a pack marker followed by a zlib
// stream; nothing when it does not start with a marker. quickCheck looks at the first characters before
// decoding the whole text. Throws EZlibError when the stream after the marker is damaged.
std::optional<std::string> InflatePacked(std::string_view text, bool quickCheck);

}  // namespace qel
