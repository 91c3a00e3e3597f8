// How big a benchmark runs: full size by hand, tiny when QEL_BENCH_SIZE=tiny (CI runs every benchmark once
// that way so that none stops working unnoticed; tiny figures mean nothing). Header only, any thread.
#pragma once

#include <cstdlib>
#include <cstring>

namespace qel::bench {

// True when QEL_BENCH_SIZE is "tiny".
inline bool Tiny() {
  static const bool tiny = [] {
    const char* size = std::getenv("QEL_BENCH_SIZE");
    return size != nullptr && std::strcmp(size, "tiny") == 0;
  }();
  return tiny;
}

// full, or tiny in a tiny run.
inline int Sized(int full, int tiny) {
  return Tiny() ? tiny : full;
}

// A Google Benchmark's repetitions: at least minSeconds of them, or one in a tiny run.
template <typename TBenchmark>
TBenchmark* Timed(TBenchmark* b, double minSeconds) {
  return Tiny() ? b->Iterations(1) : b->MinTime(minSeconds);
}

}  // namespace qel::bench
