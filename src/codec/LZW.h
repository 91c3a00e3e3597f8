// The program's own LZW code (9- to 12-bit codes, explicit widen and clear codes), bit for bit as the
// Common Server writes and reads it. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

// Result of the LZW coder. Plain enum: the values are the wire protocol's status numbers 0, 1 and 2.
enum TLZWStatus : int {
  lzwOK = 0,
  // The output took fewer bytes than offered (here: the output limit was reached).
  lzwOutputRefused = 1,
  // Input corrupt or cut short; decoding stopped and the bytes before the damage were kept.
  lzwCorrupt = 2,
};

inline constexpr std::size_t LZWNoLimit = static_cast<std::size_t>(-1);

// Appends the LZW code of input to output. No input writes nothing, not even the end code. Returns lzwOK,
// or lzwOutputRefused once outputLimit bytes were appended (output then holds the part that fitted).
TLZWStatus LZWCompress(std::string_view input, std::string& output, std::size_t outputLimit = LZWNoLimit);

// Appends the bytes decoded from input to output. Returns lzwOK (empty input included), lzwCorrupt for
// damaged or cut-short input, lzwOutputRefused at outputLimit bytes; the bytes decoded before stay.
TLZWStatus LZWDecompress(std::string_view input, std::string& output, std::size_t outputLimit = LZWNoLimit);

}  // namespace qel
