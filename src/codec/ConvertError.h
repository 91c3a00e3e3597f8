// EConvertError: a text that cannot become the value asked for (a number, a date, a column's type). Shared by
// every layer that converts text, so one catch handles them all.
#pragma once

#include <stdexcept>

namespace qel {

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qel
