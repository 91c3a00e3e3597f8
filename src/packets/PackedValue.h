// Detecting and inflating packed texts, shared by the blob unpacking and the whole-packet reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel {

// The inflated bytes when text decodes (Base64, packed-value rules) to a pack marker followed by a zlib
// stream; nothing when it does not start with a marker. quickCheck looks at the first characters before
// decoding the whole text. Throws EZlibError when the stream after the marker is damaged. The inflated bytes
// count against the thread's open decode budget (codec/DecodeBudget.h), EDecodeLimitError when they do not
// fit: a reader opens one budget for a whole packet, so that its packed values share it.
std::optional<std::string> InflatePacked(std::string_view text, bool quickCheck);

}  // namespace qel
