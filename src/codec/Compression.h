// TCompression: how a text field crossing the Common Server interface is encoded.
#pragma once

#include <cstdint>

namespace qel {

// Plain enum on purpose: a value read from outside may lie outside the three modes, and the codec
// must be able to receive it and answer with an empty result.
enum TCompression : int32_t { c_Base64 = 0, c_Base64_LZ = 1, c_Base64_ZLib = 2 };

}  // namespace qel
