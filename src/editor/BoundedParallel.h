// TBoundedParallel: the one way the core runs work in parallel (node reads in flight, nodes of a fleet
// check). Numbered items run on a few threads of its own, at most a given number at a time; a cancel flag
// stops new items; an exception an item raises reaches the caller; every thread is joined before the object
// is gone, none is detached. Create, Wait and destroy it on one thread; the items run on its threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qel {

class TBoundedParallel {
 public:
  // One item; index runs from 0 to count - 1. Called on one of the threads, several items at a time.
  using TWork = std::function<void(std::size_t index)>;

  // Starts calling work for items 0 … count - 1, handed out in index order, on up to limit threads (at
  // least 1, never more than count) and returns at once, so the caller can take up what the items produce
  // meanwhile. No further item starts once *cancel is set or an item has raised an exception. When the
  // system refuses a thread, fewer run; when it refuses every one, the items run here before this returns.
  TBoundedParallel(std::size_t count, int limit, TWork work, const std::atomic<bool>* cancel = nullptr);
  // Waits as Wait does. An exception an item raised is dropped unless Wait has passed it on already.
  ~TBoundedParallel();
  TBoundedParallel(const TBoundedParallel&) = delete;
  TBoundedParallel& operator=(const TBoundedParallel&) = delete;

  // Blocks until every item started has ended and every thread is joined, then rethrows the first
  // exception an item raised (of any type, once). Returns how many items were started.
  std::size_t Wait();

 private:
  // A thread's loop: takes the next item until there is none, or a cancel or a failure stops the run.
  void Drain();
  void Join();

  const std::size_t FCount;
  const TWork FWork;
  const std::atomic<bool>* const FCancel;
  std::mutex FLock;  // guards FNext, FError
  std::size_t FNext = 0;
  std::exception_ptr FError;
  bool FRethrown = false;
  // Last: the threads start once everything they use is in place.
  std::vector<std::thread> FThreads;
};

// Runs count items as TBoundedParallel does and returns once every thread is joined: how many items were
// started. Rethrows the first exception an item raised.
std::size_t RunBoundedParallel(std::size_t count, int limit, TBoundedParallel::TWork work,
                               const std::atomic<bool>* cancel = nullptr);

}  // namespace qel
