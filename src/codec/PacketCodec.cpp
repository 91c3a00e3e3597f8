#include "codec/PacketCodec.h"

#include "codec/Base64.h"
#include "codec/DecodeBudget.h"
#include "codec/Zlib.h"

namespace qel {

std::string EncodePacket(std::string_view bytes, TCompression mode) {
  switch (mode) {
    case c_Base64:
      return Base64Encode(bytes);
    case c_Base64_LZ: {
      std::string code;
      LZWCompress(bytes, code);
      return Base64Encode(code);
    }
    case c_Base64_ZLib:
      return Base64Encode(ZlibCompress(bytes));
  }
  return {};
}

std::string DecodePacket(std::string_view text, TCompression mode) {
  TLZWStatus ignored = lzwOK;
  return DecodePacket(text, mode, ignored);
}

std::string DecodePacket(std::string_view text, TCompression mode, TLZWStatus& lzwStatus) {
  lzwStatus = lzwOK;
  // The answer's allowance, unless the caller opened one for a larger whole.
  const TDecodeBudgetScope budget(PacketMaxDecodedSize);
  switch (mode) {
    case c_Base64:
      return Base64Decode(text, TBase64Rule::brSkipForeign);
    case c_Base64_LZ: {
      std::string bytes;
      lzwStatus = LZWDecompress(Base64Decode(text, TBase64Rule::brPacket), bytes,
                                DecodeBudgetLeft(PacketMaxDecodedSize));
      // Handing on a prefix cut by the limit would surface later as a puzzling XML error.
      if (lzwStatus == lzwOutputRefused) ThrowDecodeBudgetExceeded();
      ChargeDecodeBudget(bytes.size());
      return bytes;
    }
    case c_Base64_ZLib: {
      const std::string stream = Base64Decode(text, TBase64Rule::brPacket);
      // An empty field carries no stream at all, which is not damage.
      if (stream.empty()) return {};
      return ZlibDecompress(stream, PacketMaxDecodedSize);
    }
  }
  return {};
}

}  // namespace qel
