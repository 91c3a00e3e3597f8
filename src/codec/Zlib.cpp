#include "codec/Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "codec/DecodeBudget.h"

namespace qel {
namespace {

// zlib counts in uInt; larger buffers are fed in slices of this size.
constexpr std::size_t kSlice = std::size_t{UINT_MAX} & ~std::size_t{0xFFFF};

unsigned char* Bytes(std::string_view s) {
  // zlib's z_const is not enabled in the Debian build; it never writes through next_in.
  return reinterpret_cast<unsigned char*>(const_cast<char*>(s.data()));
}

struct TDeflateEnd {
  void operator()(z_stream* z) const { deflateEnd(z); }
};
struct TInflateEnd {
  void operator()(z_stream* z) const { inflateEnd(z); }
};

// How many more bytes the stream at z inflates to (z itself is left as it was), counting no further than
// limit + 1. Damage ends the count: the real inflate reports it where it is.
std::size_t InflatedRest(z_stream& z, std::string_view stream, std::size_t limit) {
  z_stream copy{};
  if (inflateCopy(&copy, &z) != Z_OK) throw EZlibError("zlib: cannot start inflate");
  const std::unique_ptr<z_stream, TInflateEnd> guard(&copy);
  unsigned char scratch[1 << 16];
  std::size_t counted = 0;
  for (;;) {
    if (copy.avail_in == 0 && !stream.empty()) {
      const std::size_t take = std::min(stream.size(), kSlice);
      copy.next_in = Bytes(stream);
      copy.avail_in = static_cast<uInt>(take);
      stream.remove_prefix(take);
    }
    copy.next_out = scratch;
    copy.avail_out = sizeof scratch;
    const uInt availInBefore = copy.avail_in;
    const int rc = inflate(&copy, Z_NO_FLUSH);
    counted += sizeof scratch - copy.avail_out;
    if (counted > limit || rc != Z_OK) return counted;
    if (copy.avail_in == availInBefore && copy.avail_out == sizeof scratch && stream.empty()) return counted;
  }
}

}  // namespace

std::string ZlibCompress(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw EZlibError("zlib: cannot start deflate");
  }
  const std::unique_ptr<z_stream, TDeflateEnd> guard(&z);
  std::string out(deflateBound(&z, static_cast<uLong>(std::min(bytes.size(), kSlice))) + 64, '\0');
  std::size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && !bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kSlice);
      z.next_in = Bytes(bytes);
      z.avail_in = static_cast<uInt>(take);
      bytes.remove_prefix(take);
    }
    if (produced == out.size()) out.resize(out.size() * 2);
    const std::size_t room = std::min(out.size() - produced, kSlice);
    z.next_out = reinterpret_cast<unsigned char*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(room);
    rc = deflate(&z, bytes.empty() ? Z_FINISH : Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw EZlibError("zlib: deflate failed");
  }
  out.resize(produced);
  return out;
}

std::string ZlibDecompress(std::string_view stream) {
  return ZlibDecompress(stream, ZlibMaxInflatedSize);
}

std::string ZlibDecompress(std::string_view stream, std::size_t maxSize) {
  // The caller's cap or what the open budget of the answer still allows, whichever is smaller; each says so
  // in its own words.
  const std::size_t budgetLeft = DecodeBudgetLeft(maxSize);
  const bool budgetBinds = budgetLeft < maxSize;
  maxSize = std::min({maxSize, budgetLeft, SIZE_MAX - 1});
  const auto refuse = [&] {
    if (budgetBinds) ThrowDecodeBudgetExceeded();
    throw EZlibError("zlib: stream inflates beyond " + std::to_string(maxSize) + " bytes");
  };
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EZlibError("zlib: cannot start inflate");
  const std::unique_ptr<z_stream, TInflateEnd> guard(&z);
  // Packets compress text roughly fourfold; start there and double, never past the cap (+1 to detect it).
  std::string out(std::min(std::max<std::size_t>(stream.size() * 4, 256), maxSize + 1), '\0');
  std::size_t produced = 0;
  for (;;) {
    if (z.avail_in == 0 && !stream.empty()) {
      const std::size_t take = std::min(stream.size(), kSlice);
      z.next_in = Bytes(stream);
      z.avail_in = static_cast<uInt>(take);
      stream.remove_prefix(take);
    }
    if (produced == out.size()) {
      if (out.size() > maxSize) refuse();
      const std::size_t doubled = std::min(out.size() * 2, maxSize + 1);
      if (doubled <= maxSize / 2) {
        out.resize(doubled);
      } else {
        // Growing holds the old buffer and the new one at once: near the cap doubling would peak at twice
        // the cap. Past half of it, learn the exact size first (inflating the rest once more into a scratch
        // buffer) and grow once, so a stream that inflates to the cap peaks at one and a half times it.
        const std::size_t rest = InflatedRest(z, stream, maxSize - produced);
        if (rest > maxSize - produced) refuse();
        // One byte to spare lets the next inflate see the end of the stream (or its damage).
        std::string exact(produced + rest + 1, '\0');
        std::copy_n(out.data(), produced, exact.data());
        out.swap(exact);
      }
    }
    const std::size_t room = std::min(out.size() - produced, kSlice);
    z.next_out = reinterpret_cast<unsigned char*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(room);
    const uInt availInBefore = z.avail_in;
    const int rc = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (produced > maxSize) refuse();
    if (rc == Z_STREAM_END) break;
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      throw EZlibError(std::string("zlib: damaged stream (") + (z.msg != nullptr ? z.msg : "no detail") +
                       ")");
    }
    const bool madeProgress = z.avail_in != availInBefore || z.avail_out != room;
    if (!madeProgress && z.avail_in == 0 && stream.empty()) throw EZlibError("zlib: stream cut short");
  }
  ChargeDecodeBudget(produced);
  out.resize(produced);
  // Doubling may have left up to twice the bytes allocated; what callers keep must cost what it holds.
  if (out.capacity() - produced > produced / 4) out.shrink_to_fit();
  return out;
}

}  // namespace qel
