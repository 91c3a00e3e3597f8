// Exception types raised by the in-memory table and the data packet reader/writer.
#pragma once

#include <stdexcept>

// EConvertError: a text or value that its column cannot take; the table stays in the state it was in.
#include "codec/ConvertError.h"

namespace qel {

// Misuse of a table: wrong state, read-only, unknown or duplicate column.
class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A data packet that is not well formed or describes a column the reader cannot create.
class EDataPacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qel
