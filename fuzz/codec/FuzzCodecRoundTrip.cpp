// Whatever goes in must come back out: LZW, every packet mode and every Base64 rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/Base64.h"
#include "codec/LZW.h"
#include "codec/PacketCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string code;
  std::string back;
  // Any bytes, the empty input included, must code with lzwOK and decode back to exactly
  // themselves; std::abort makes the fuzzer report the input.
  if (qel::LZWCompress(input, code) != qel::lzwOK) std::abort();
  if (qel::LZWDecompress(code, back) != qel::lzwOK || back != input) std::abort();

  // Each of the three packet modes must return the input through EncodePacket and DecodePacket.
  for (const auto mode : {qel::c_Base64, qel::c_Base64_LZ, qel::c_Base64_ZLib}) {
    if (qel::DecodePacket(qel::EncodePacket(input, mode), mode) != input) std::abort();
  }
  const std::string text = qel::Base64Encode(input);
  // One Base64Encode text must decode to the input under each of the three rules.
  for (const auto rule :
       {qel::TBase64Rule::brSkipForeign, qel::TBase64Rule::brPacket, qel::TBase64Rule::brPackedValue}) {
    if (qel::Base64Decode(text, rule) != input) std::abort();
  }
  return 0;
}
