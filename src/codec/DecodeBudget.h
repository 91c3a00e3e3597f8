// One allowance of decoded bytes per answer or packet, shared by every decoder that works on it: the LZW or
// zlib layer of the wire text, a packed data packet inside it, and each of its packed values. Without it each
// layer would have its own cap and a few kilobytes could still claim that cap several times over. The
// allowance belongs to the calling thread.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace qel {

// Raised when the decoded bytes of one answer or packet would pass the open budget; what() names the limit.
class EDecodeLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The allowance an entry point opens when its caller has none open.
// As large as the largest answer body a client accepts by default ([CONNECTION] MaxAnswerMB).
inline constexpr std::size_t DefaultDecodeBudget = std::size_t{256} << 20;  // 256 MiB

// Opens a budget of limit bytes for this thread, or joins the one already open there (limit then unused), so
// the outermost decoder of an answer or packet decides the allowance. Closes it again on destruction if it
// opened it. Scopes nest strictly (RAII on one thread).
class TDecodeBudgetScope {
 public:
  explicit TDecodeBudgetScope(std::size_t limit = DefaultDecodeBudget);
  ~TDecodeBudgetScope();
  TDecodeBudgetScope(const TDecodeBudgetScope&) = delete;
  TDecodeBudgetScope& operator=(const TDecodeBudgetScope&) = delete;

 private:
  bool FOpened;
};

// The bytes the open budget still allows, or fallback when none is open on this thread.
std::size_t DecodeBudgetLeft(std::size_t fallback);

// Counts bytes against the open budget (nothing happens when none is open). Throws EDecodeLimitError when
// they do not fit; the budget is then left as it was.
void ChargeDecodeBudget(std::size_t bytes);

// Throws the EDecodeLimitError of the open budget, for a decoder that stopped at DecodeBudgetLeft.
[[noreturn]] void ThrowDecodeBudgetExceeded();

}  // namespace qel
