#include "HttpEncoding.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>

#include "text/Ascii.h"

namespace qel::sim {
namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The q value of a coding's parameters ("q=0.5"), 1 when none is given; an unreadable one counts as given.
bool RefusedByQ(std::string_view params) {
  while (!params.empty()) {
    const std::size_t semicolon = params.find(';');
    const std::string_view param = Trim(params.substr(0, semicolon));
    params = semicolon == std::string_view::npos ? std::string_view() : params.substr(semicolon + 1);
    if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
    const std::string_view value = Trim(param.substr(2));
    // "0", "0.", "0.0", "0.000": refused; anything else names some preference.
    if (value.empty() || value[0] != '0') return false;
    for (const char c : value.substr(1)) {
      if (c != '.' && c != '0') return false;
    }
    return true;
  }
  return false;
}

}  // namespace

std::optional<THttpCompression> HttpCompressionFromName(std::string_view name) {
  if (name == "gzip") return THttpCompression::hcGzip;
  if (name == "none") return THttpCompression::hcNone;
  return std::nullopt;
}

bool AcceptsGzip(std::string_view acceptEncoding) {
  std::optional<bool> named, any;
  while (!acceptEncoding.empty()) {
    const std::size_t comma = acceptEncoding.find(',');
    const std::string_view item = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const std::size_t semicolon = item.find(';');
    const std::string_view coding = Trim(item.substr(0, semicolon));
    const bool taken = semicolon == std::string_view::npos || !RefusedByQ(item.substr(semicolon + 1));
    if (AsciiEqualNoCase(coding, "gzip") || AsciiEqualNoCase(coding, "x-gzip")) {
      named = named.value_or(false) || taken;
    } else if (coding == "*") {
      any = any.value_or(false) || taken;
    }
  }
  return named ? *named : any.value_or(false);
}

std::string GzipFast(std::string_view bytes) {
  // zlib counts in uInt; no answer of a stand-in server comes near that.
  if (bytes.size() > std::numeric_limits<uInt>::max() / 2) throw std::runtime_error("cs-sim: body too large");
  z_stream zs{};
  // Window bits 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("cs-sim: gzip cannot start");
  // With deflateBound's room, one call with Z_FINISH ends the stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (status != Z_STREAM_END) throw std::runtime_error("cs-sim: gzip failed");
  return out;
}

}  // namespace qel::sim
