// The bounded parallel helper: the bound is kept and reached, a cancel stops new items, an item's exception
// reaches the caller only after every thread is joined, and the caller can work while the items run. Built
// for the thread sanitizer as part of the concurrency tests.
#include "editor/BoundedParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qel {
namespace {

using namespace std::chrono_literals;

// What the items did, seen from every thread: how many run at once, which ran, on which threads.
class TTrace {
 public:
  explicit TTrace(std::size_t count) : FRan(count, 0) {}

  void Enter(std::size_t index) {
    const std::lock_guard<std::mutex> guard(FLock);
    ++FRan[index];
    FOrder.push_back(index);
    FThreads.insert(std::this_thread::get_id());
    FMax = std::max(FMax, ++FInFlight);
    FChanged.notify_all();
  }
  void Leave() {
    const std::lock_guard<std::mutex> guard(FLock);
    --FInFlight;
    ++FEnded;
    FChanged.notify_all();
  }
  // Waits until pred holds (checked under the lock); false after a long time, so a fault fails, not hangs.
  template <class TPred>
  bool WaitUntil(TPred pred) {
    std::unique_lock<std::mutex> guard(FLock);
    return FChanged.wait_for(guard, 20s, [&] { return pred(*this); });
  }
  void Notify() {
    const std::lock_guard<std::mutex> guard(FLock);
    FChanged.notify_all();
  }

  std::vector<int> FRan;
  std::vector<std::size_t> FOrder;
  std::set<std::thread::id> FThreads;
  int FInFlight = 0;
  int FMax = 0;
  std::size_t FEnded = 0;

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
};

TEST(BoundedParallelConcurrency, NoItemsRunNothingAndALimitBelowOneMeansOne) {
  EXPECT_EQ(RunBoundedParallel(0, 4, [](std::size_t) { ADD_FAILURE() << "an item of none ran"; }), 0u);
  for (const int limit : {0, -3}) {
    TTrace trace(5);
    EXPECT_EQ(RunBoundedParallel(5, limit,
                                 [&](std::size_t i) {
                                   trace.Enter(i);
                                   trace.Leave();
                                 }),
              5u);
    EXPECT_EQ(trace.FMax, 1);
    EXPECT_EQ(trace.FOrder, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  }
}

// The first limit items wait until that many run at once, so the bound is reached, not merely kept; every
// item lingers a little, so a pool that started more would be caught running more.
TEST(BoundedParallelConcurrency, TheBoundIsKeptAndReachedAndEveryItemRunsOnce) {
  for (const int limit : {1, 3, 6}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const std::size_t count = static_cast<std::size_t>(4 * limit + 1);
    TTrace trace(count);
    std::atomic<bool> reached{true};
    const std::size_t started = RunBoundedParallel(count, limit, [&](std::size_t i) {
      trace.Enter(i);
      if (i < static_cast<std::size_t>(limit) &&
          !trace.WaitUntil([&](const TTrace& t) { return t.FMax >= limit; }))
        reached = false;
      std::this_thread::sleep_for(2ms);
      trace.Leave();
    });
    EXPECT_EQ(started, count);
    EXPECT_TRUE(reached.load()) << "fewer than " << limit << " items ran at once";
    EXPECT_EQ(trace.FMax, limit);
    EXPECT_LE(trace.FThreads.size(), static_cast<std::size_t>(limit));
    EXPECT_EQ(trace.FRan, std::vector<int>(count, 1));
    EXPECT_EQ(trace.FEnded, count) << "returned before every item ended";
    if (limit == 1) {
      std::vector<std::size_t> inOrder(count);
      for (std::size_t i = 0; i < count; ++i) inOrder[i] = i;
      EXPECT_EQ(trace.FOrder, inOrder);
    }
  }
}

TEST(BoundedParallelConcurrency, CancelStopsNewItemsAndLetsTheRunningOnesEnd) {
  std::atomic<bool> cancel{true};
  EXPECT_EQ(RunBoundedParallel(
                5, 2, [](std::size_t) { ADD_FAILURE() << "an item ran after the cancel"; }, &cancel),
            0u);

  // One at a time: the item that cancels is the last one.
  cancel = false;
  TTrace one(10);
  EXPECT_EQ(RunBoundedParallel(
                10, 1,
                [&](std::size_t i) {
                  one.Enter(i);
                  if (i == 3) cancel = true;
                  one.Leave();
                },
                &cancel),
            4u);
  EXPECT_EQ(one.FOrder, (std::vector<std::size_t>{0, 1, 2, 3}));

  // Several at a time: no item ends before the cancel, so each thread starts at most its first item, and
  // those still running end before the run returns.
  cancel = false;
  TTrace several(40);
  const std::size_t started = RunBoundedParallel(
      40, 4,
      [&](std::size_t i) {
        several.Enter(i);
        if (i == 0) {
          std::this_thread::sleep_for(20ms);
          cancel = true;
          several.Notify();
        }
        several.WaitUntil([&](const TTrace&) { return cancel.load(); });
        several.Leave();
      },
      &cancel);
  EXPECT_GE(started, 1u);
  EXPECT_LE(started, 4u);
  EXPECT_EQ(several.FEnded, started);
}

TEST(BoundedParallelConcurrency, TheFirstExceptionReachesTheCallerAfterEveryThreadIsJoined) {
  // One at a time: the first failure stops the run, and its exception is the one that comes out.
  TTrace one(6);
  try {
    RunBoundedParallel(6, 1, [&](std::size_t i) {
      one.Enter(i);
      one.Leave();
      if (i == 2 || i == 4) throw std::runtime_error("item " + std::to_string(i));
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "item 2");
  }
  EXPECT_EQ(one.FOrder, (std::vector<std::size_t>{0, 1, 2}));

  // Not only std::exception; and the items still running end before it is rethrown.
  TTrace several(12);
  try {
    RunBoundedParallel(12, 3, [&](std::size_t i) {
      several.Enter(i);
      if (i == 1) {
        several.Leave();
        throw 7;
      }
      std::this_thread::sleep_for(10ms);
      several.Leave();
    });
    ADD_FAILURE() << "no exception";
  } catch (int e) {
    EXPECT_EQ(e, 7);
  }
  EXPECT_EQ(several.FEnded, several.FOrder.size()) << "rethrown while items were still running";
  EXPECT_LT(several.FOrder.size(), 12u);

  // Wait passes it on once; an object left without Wait drops it instead of ending the program.
  TBoundedParallel run(2, 2, [](std::size_t i) {
    if (i == 1) throw std::logic_error("once");
  });
  EXPECT_THROW(run.Wait(), std::logic_error);
  EXPECT_NO_THROW(run.Wait());
  EXPECT_NO_THROW(TBoundedParallel(2, 2, [](std::size_t) { throw std::logic_error("dropped"); }));
}

// The constructor returns while the items run, so the caller can take up their results meanwhile (node
// reads are read in order while later ones are still in flight).
TEST(BoundedParallelConcurrency, TheCallerWorksWhileTheItemsRun) {
  TTrace trace(3);
  bool released = false;
  std::mutex lock;
  std::condition_variable wake;
  bool waited = true;
  TBoundedParallel run(3, 3, [&](std::size_t i) {
    trace.Enter(i);
    std::unique_lock<std::mutex> guard(lock);
    if (!wake.wait_for(guard, 20s, [&] { return released; })) waited = false;
    guard.unlock();
    trace.Leave();
  });
  EXPECT_TRUE(trace.WaitUntil([](const TTrace& t) { return t.FInFlight == 3; }));
  {
    const std::lock_guard<std::mutex> guard(lock);
    released = true;
  }
  wake.notify_all();
  EXPECT_EQ(run.Wait(), 3u);
  EXPECT_TRUE(waited) << "the constructor waited for the items";
  EXPECT_EQ(trace.FEnded, 3u);
}

}  // namespace
}  // namespace qel
