// Wire text as a Common Server might send it, in every mode value including invalid ones, and the
// packed-value Base64 rule the data packet reader uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/Base64.h"
#include "codec/DecodeBudget.h"
#include "codec/PacketCodec.h"
#include "codec/Zlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto mode = static_cast<qel::TCompression>(static_cast<int8_t>(data[0]) % 4);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    qel::TLZWStatus status = qel::lzwOK;
    const std::string bytes = qel::DecodePacket(text, mode, status);
    if (mode != qel::c_Base64 && mode != qel::c_Base64_LZ && mode != qel::c_Base64_ZLib && !bytes.empty()) {
      std::abort();
    }
  } catch (const qel::EZlibError&) {
    if (mode != qel::c_Base64_ZLib) std::abort();
  } catch (const qel::EDecodeLimitError&) {
    if (mode != qel::c_Base64_LZ && mode != qel::c_Base64_ZLib) std::abort();
  }
  const std::string packed = qel::Base64Decode(text, qel::TBase64Rule::brPackedValue);
  if (packed.size() > text.size()) std::abort();
  return 0;
}
