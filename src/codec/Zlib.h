// zlib streams (RFC 1950) for the c_Base64_ZLib mode and for packed values of data packets.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qel {

// Raised for a damaged stream, a stream cut short, or output beyond ZlibMaxInflatedSize.
class EZlibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A valid stream that inflates past this size is refused: guards against decompression bombs.
inline constexpr std::size_t ZlibMaxInflatedSize = std::size_t{1} << 30;  // 1 GiB

// Default level, window 15, memory level 8, default strategy.
std::string ZlibCompress(std::string_view bytes);

// Inflates one complete zlib stream; throws EZlibError on damage or when the output cap is exceeded. The
// output counts against the thread's open decode budget (codec/DecodeBudget.h): EDecodeLimitError when it
// does not fit there.
std::string ZlibDecompress(std::string_view stream);

// As above with a caller-chosen output cap; throws EZlibError once the output would pass maxSize bytes.
std::string ZlibDecompress(std::string_view stream, std::size_t maxSize);

}  // namespace qel
