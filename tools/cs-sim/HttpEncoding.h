// How cs-sim compresses the bodies of its HTTP answers: gzip at zlib's fastest level when the client accepts
// it, or not at all. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel::sim {

enum class THttpCompression {
  hcGzip,  // gzip at the fastest level, for a client whose Accept-Encoding takes it
  hcNone,  // every body as it is
};

// "gzip" or "none" (as the command line and the INI file give it); nullopt for anything else.
std::optional<THttpCompression> HttpCompressionFromName(std::string_view name);

// Whether an Accept-Encoding header value takes gzip: a "gzip" or "x-gzip" coding, or "*" when gzip is not
// named, either without a q value of 0 (letter case ignored). An empty value takes nothing.
bool AcceptsGzip(std::string_view acceptEncoding);

// The gzip stream (RFC 1952) of bytes, deflated at zlib's fastest level. Throws std::runtime_error when zlib
// fails (out of memory).
std::string GzipFast(std::string_view bytes);

}  // namespace qel::sim
