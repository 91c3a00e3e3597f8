// Packet bytes to and from the Base64 wire text that crosses the Common Server interface. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "codec/Compression.h"
#include "codec/DecodeBudget.h"
#include "codec/LZW.h"

namespace qel {

// Base64 of the bytes, of their LZW code, or of their zlib stream. An empty input gives an empty text in
// c_Base64 and c_Base64_LZ and "eJwDAAAAAAE=" in c_Base64_ZLib; a mode outside the three gives "".
std::string EncodePacket(std::string_view bytes, TCompression mode);

// Wire text to bytes by the mode's own Base64 rule. LZW damage is not reported: the bytes decoded before
// it are the result. Throws EZlibError for a damaged zlib stream and EDecodeLimitError (codec/DecodeBudget.h)
// when the LZW or zlib output passes the decode budget: the caller's open one, else PacketMaxDecodedSize. A
// text with no bytes in it decodes to "" in every mode; a mode outside the three gives "".
std::string DecodePacket(std::string_view text, TCompression mode);

// As above, and reports what the LZW decoder said (lzwOK in the other modes) for tools that must tell the
// user about damage. lzwOutputRefused never comes back: passing the budget raises instead.
std::string DecodePacket(std::string_view text, TCompression mode, TLZWStatus& lzwStatus);

// The decode budget of one answer when its caller opened none: a few kilobytes of wire text must not be able
// to claim gigabytes.
inline constexpr std::size_t PacketMaxDecodedSize = DefaultDecodeBudget;

}  // namespace qel
