// Any byte string fed to the LZW decoder: it must stop cleanly, and what it keeps must be a sound start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/LZW.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string out = "prefix";
  // The limit keeps a bomb-like input from spending the run on memory; status 1 is a normal answer here.
  const qel::TLZWStatus status = qel::LZWDecompress(input, out, std::size_t{1} << 24);
  if (out.compare(0, 6, "prefix") != 0) std::abort();
  if (status != qel::lzwOK && status != qel::lzwOutputRefused && status != qel::lzwCorrupt) std::abort();
  // Whatever decoded cleanly must survive being coded again.
  if (status == qel::lzwOK) {
    std::string code;
    std::string back;
    qel::LZWCompress(std::string_view(out).substr(6), code);
    if (qel::LZWDecompress(code, back) != qel::lzwOK || back != std::string_view(out).substr(6)) std::abort();
  }
  return 0;
}
