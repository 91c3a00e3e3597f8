/*
 * Tracks one decode allowance per thread in a thread_local record holding an open flag, a limit
 * and the bytes used. A scope opens it only when none is open, so nested scopes join the outer one
 * and only the opener resets it. The other functions read, charge or report that record.
 */
#include "codec/DecodeBudget.h"

#include <string>

namespace qel {
namespace {

struct TBudget {
  bool Open = false;
  std::size_t Limit = 0;
  std::size_t Used = 0;
};

// Per thread: decoding runs on whichever worker fetched the answer, and parallel reads must not share.
TBudget& ThreadBudget() {
  thread_local TBudget budget;
  return budget;
}

std::string Amount(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

TDecodeBudgetScope::TDecodeBudgetScope(std::size_t limit) : FOpened(!ThreadBudget().Open) {
  if (FOpened) ThreadBudget() = TBudget{true, limit, 0};
}

TDecodeBudgetScope::~TDecodeBudgetScope() {
  if (FOpened) ThreadBudget() = TBudget{};
}

std::size_t DecodeBudgetLeft(std::size_t fallback) {
  const TBudget& b = ThreadBudget();
  return b.Open ? b.Limit - b.Used : fallback;
}

void ChargeDecodeBudget(std::size_t bytes) {
  TBudget& b = ThreadBudget();
  if (!b.Open) return;
  // Comparing with the remainder avoids overflowing Used + bytes. Used never passes Limit, so the
  // subtraction cannot wrap.
  if (bytes > b.Limit - b.Used) ThrowDecodeBudgetExceeded();
  b.Used += bytes;
}

void ThrowDecodeBudgetExceeded() {
  throw EDecodeLimitError("Decoded data exceeds the limit of " + Amount(ThreadBudget().Limit) +
                          " for one answer or packet");
}

}  // namespace qel
