/*
 * Each worker thread runs Drain, which claims the next index under FLock and calls FWork outside
 * the lock. The first exception is kept in FError and stops further claims. Wait and the
 * destructor both join every thread before FNext or FError is read, so no thread outlives the
 * object.
 */
#include "editor/BoundedParallel.h"

#include <algorithm>
#include <utility>

namespace qel {

TBoundedParallel::TBoundedParallel(std::size_t count, int limit, TWork work, const std::atomic<bool>* cancel)
    : FCount(count), FWork(std::move(work)), FCancel(cancel) {
  // Threads are the smaller of count and limit, with limit raised to at least 1: count 10 with
  // limit 0 gives one thread, count 2 with limit 8 gives two.
  const std::size_t workers = std::min(count, static_cast<std::size_t>(std::max(limit, 1)));
  FThreads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    try {
      FThreads.emplace_back([this] { Drain(); });
    } catch (...) {
      break;  // the system refused another thread: fewer items at a time
    }
  }
  // When no thread could be started, the caller's thread drains every item itself before the
  // constructor returns.
  if (FThreads.empty()) Drain();
}

TBoundedParallel::~TBoundedParallel() {
  Join();
}

void TBoundedParallel::Drain() {
  for (;;) {
    std::size_t index;
    {
      const std::lock_guard<std::mutex> guard(FLock);
      if (FNext >= FCount || FError || (FCancel != nullptr && FCancel->load())) return;
      index = FNext++;
    }
    try {
      FWork(index);
    } catch (...) {
      const std::lock_guard<std::mutex> guard(FLock);
      if (!FError) FError = std::current_exception();
    }
  }
}

void TBoundedParallel::Join() {
  for (std::thread& thread : FThreads) {
    if (thread.joinable()) thread.join();
  }
}

std::size_t TBoundedParallel::Wait() {
  Join();
  // Every thread has ended: nothing else touches the fields now.
  if (FError && !FRethrown) {
    FRethrown = true;
    std::rethrow_exception(FError);
  }
  return FNext;
}

std::size_t RunBoundedParallel(std::size_t count, int limit, TBoundedParallel::TWork work,
                               const std::atomic<bool>* cancel) {
  TBoundedParallel run(count, limit, std::move(work), cancel);
  return run.Wait();
}

}  // namespace qel
