// The batch room's ordered pool: results delivered in the order the jobs
// were added at every number of threads, the bounds on what is in flight,
// the second run of a job that lacked a descriptor, and a delivery that
// fails.
#include "batch/ordered_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarnwick::batch {
namespace {

constexpr std::size_t kStack = std::size_t{1} << 20;

// What the jobs of one test share. Counters the workers touch are atomic;
// what deliver touches is the owner's alone.
struct Record {
  std::vector<int> delivered;       // indexes, in the order delivered
  std::atomic<int> running{0};      // jobs in run now
  std::atomic<int> mostRunning{0};  // the most ever in run at once
  std::atomic<int> started{0};      // runs begun
  std::atomic<int> held{0};         // begun and not yet delivered
  std::atomic<int> mostHeld{0};
  std::thread::id owner = std::this_thread::get_id();
  int added = 0;
  int mostInFlight = 0;  // added and not yet delivered
  int mostPending = 0;   // added and not yet begun

  static void raise(std::atomic<int>& most, int value) {
    int seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
  }
  void noteAdded() {
    ++added;
    mostInFlight =
        std::max(mostInFlight, added - static_cast<int>(delivered.size()));
    mostPending = std::max(mostPending, added - started.load());
  }
};

// A job that takes a while (the given microseconds) and delivers its index.
class CountingJob : public OrderedPool::Job {
 public:
  CountingJob(Record& record, int index, int micros = 0)
      : record_(record), index_(index), micros_(micros) {}

  Ran run(bool) override {
    ++record_.started;
    Record::raise(record_.mostHeld, ++record_.held);
    Record::raise(record_.mostRunning, ++record_.running);
    if (micros_ > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(micros_));
    --record_.running;
    return Ran::done;
  }
  void deliver() override {
    EXPECT_EQ(std::this_thread::get_id(), record_.owner);
    --record_.held;
    record_.delivered.push_back(index_);
  }

 protected:
  Record& record_;
  const int index_;
  const int micros_;
};

// A job complete when added (a message of the owner's own), never run.
class DoneJob final : public CountingJob {
 public:
  using CountingJob::CountingJob;
  Ran run(bool) override {
    ADD_FAILURE() << "job " << index_ << " was run";
    return Ran::done;
  }
  void deliver() override { record_.delivered.push_back(index_); }
};

std::vector<int> upTo(int count) {
  std::vector<int> indexes(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) indexes[static_cast<std::size_t>(i)] = i;
  return indexes;
}

TEST(OrderedPool, DeliversInTheOrderAddedAtEveryNumberOfThreads) {
  struct Case {
    int threads;
    int jobs;
  };
  // One, two, eight threads, and more threads than jobs.
  for (const Case c :
       {Case{1, 300}, Case{2, 300}, Case{8, 2000}, Case{16, 5}, Case{8, 1}}) {
    for (const bool heavy : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.jobs
                                      << " jobs, heavy " << heavy);
      Record record;
      {
        OrderedPool pool(c.threads, kStack,
                         OrderedPool::Limits::forThreads(c.threads, heavy));
        ASSERT_TRUE(pool.started());
        for (int i = 0; i < c.jobs; ++i) {
          // Uneven times, so that jobs finish out of order; every seventh
          // one complete already.
          if (i % 7 == 3)
            pool.addDone(std::make_unique<DoneJob>(record, i));
          else
            pool.add(std::make_unique<CountingJob>(record, i, (i * 37) % 50));
        }
        EXPECT_EQ(pool.drain(), true);
        EXPECT_EQ(record.delivered, upTo(c.jobs));
        EXPECT_FALSE(pool.drain());  // nothing left in flight
      }
    }
  }
}

TEST(OrderedPool, DrainDeliversWhatIsInFlightAndTheRunGoesOn) {
  Record record;
  OrderedPool pool(4, kStack, OrderedPool::Limits::forThreads(4, false));
  for (int i = 0; i < 20; ++i)
    pool.add(std::make_unique<CountingJob>(record, i, 100));
  EXPECT_TRUE(pool.drain());
  EXPECT_EQ(record.delivered, upTo(20));
  for (int i = 20; i < 25; ++i)
    pool.add(std::make_unique<CountingJob>(record, i));
  EXPECT_TRUE(pool.drain());
  EXPECT_EQ(record.delivered, upTo(25));
}

TEST(OrderedPool, BoundsTheJobsInFlight) {
  // The window: the first job is slow, so that everything after it waits
  // to be delivered; the owner stops adding once the window is full.
  {
    Record record;
    const OrderedPool::Limits limits{1000, 32, 32};
    OrderedPool pool(4, kStack, limits);
    for (int i = 0; i < 300; ++i) {
      pool.add(std::make_unique<CountingJob>(record, i, i == 0 ? 50000 : 0));
      record.noteAdded();
    }
    pool.drain();
    EXPECT_EQ(record.delivered, upTo(300));
    // Full, and past the limit by no more than what is handed over at once
    // and what the owner holds before handing over.
    EXPECT_GE(record.mostInFlight, 32);
    EXPECT_LE(record.mostInFlight,
              static_cast<int>(limits.window + 2 * OrderedPool::kBatch - 2));
  }
  // The pending jobs: one slow worker, and the owner waits for it.
  {
    Record record;
    const OrderedPool::Limits limits{16, 1000, 1000};
    OrderedPool pool(1, kStack, limits);
    for (int i = 0; i < 100; ++i) {
      pool.add(std::make_unique<CountingJob>(record, i, 200));
      record.noteAdded();
    }
    pool.drain();
    EXPECT_EQ(record.delivered, upTo(100));
    EXPECT_GE(record.mostPending, 16);
    // Past the limit by what is handed over at once, what the owner holds,
    // and the job a worker has taken and not yet begun.
    EXPECT_LE(record.mostPending,
              static_cast<int>(limits.pending + 2 * OrderedPool::kBatch - 1));
  }
}

TEST(OrderedPool, HoldsNoMoreResultsAndDescriptorsThanItsLimits) {
  // Heavy results: at most one per thread taken and not yet delivered,
  // however quick the jobs are, and the one the owner is delivering (its
  // room is given to the workers as it is taken out).
  {
    Record record;
    OrderedPool pool(3, kStack, OrderedPool::Limits::forThreads(3, true));
    for (int i = 0; i < 500; ++i)
      pool.add(std::make_unique<CountingJob>(record, i, i % 5));
    pool.drain();
    EXPECT_EQ(record.delivered, upTo(500));
    EXPECT_LE(record.mostHeld.load(), 3 + 1);
  }
  // Light results: a worker runs one job at a time (it holds one descriptor
  // at a time), so no more are open than there are workers.
  {
    Record record;
    OrderedPool pool(8, kStack, OrderedPool::Limits::forThreads(8, false));
    for (int i = 0; i < 2000; ++i)
      pool.add(std::make_unique<CountingJob>(record, i, i % 3));
    pool.drain();
    EXPECT_EQ(record.delivered, upTo(2000));
    EXPECT_LE(record.mostRunning.load(), pool.workers());
    EXPECT_GE(record.mostRunning.load(), 1);
  }
}

// A job that finds no descriptor its first times on a worker, as a file
// does when the other workers hold them all.
class ExhaustedJob final : public OrderedPool::Job {
 public:
  struct Runs {
    int onWorkers = 0;
    int onOwner = 0;
    bool lastTry = false;
  };
  ExhaustedJob(Record& record, int index, int refusals, Runs& runs)
      : record_(record), index_(index), refusals_(refusals), runs_(runs) {}

  Ran run(bool lastTry) override {
    const bool onOwner = std::this_thread::get_id() == record_.owner;
    ++(onOwner ? runs_.onOwner : runs_.onWorkers);
    runs_.lastTry = runs_.lastTry || lastTry;
    // Each run starts afresh: what a refused run made is dropped.
    result_ = -1;
    if (refusals_ > 0 && !lastTry) {
      --refusals_;
      return Ran::exhausted;
    }
    result_ = index_;
    return Ran::done;
  }
  void deliver() override { record_.delivered.push_back(result_); }

 private:
  Record& record_;
  const int index_;
  int refusals_;
  int result_ = -1;
  Runs& runs_;
};

TEST(OrderedPool, RunsAJobAgainOnTheOwnerWhenItLackedADescriptor) {
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    Record record;
    const int count = 200;
    std::vector<ExhaustedJob::Runs> runs(count);
    {
      OrderedPool pool(threads, kStack,
                       OrderedPool::Limits::forThreads(threads, false));
      for (int i = 0; i < count; ++i) {
        // Refused none, one or (while other jobs run) several times; every
        // tenth refused for ever unless nothing else is left to wait for.
        const int refusals = i % 10 == 9 ? 1000000 : i % 3;
        pool.add(std::make_unique<ExhaustedJob>(
            record, i, refusals, runs[static_cast<std::size_t>(i)]));
      }
      pool.drain();
    }
    // Every job settled, in order, with the result of its last run.
    EXPECT_EQ(record.delivered, upTo(count));
    for (int i = 0; i < count; ++i) {
      const ExhaustedJob::Runs& r = runs[static_cast<std::size_t>(i)];
      SCOPED_TRACE(testing::Message() << "job " << i);
      EXPECT_EQ(r.onWorkers, 1);  // a worker runs a job once
      if (i % 3 == 0 && i % 10 != 9) {
        EXPECT_EQ(r.onOwner, 0);
      } else {
        EXPECT_GE(r.onOwner, 1);  // again when its turn came
      }
      if (i % 10 == 9) {
        EXPECT_TRUE(r.lastTry);  // settled once nothing else ran
      }
    }
  }
}

// A job whose result cannot be written.
class FailingJob final : public CountingJob {
 public:
  using CountingJob::CountingJob;
  void deliver() override {
    if (index_ == 50) throw std::runtime_error("cannot write");
    CountingJob::deliver();
  }
};

TEST(OrderedPool, AFailedDeliveryEndsTheDeliveriesAndPassesOn) {
  for (const int threads : {2, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    Record record;
    {
      OrderedPool pool(threads, kStack,
                       OrderedPool::Limits::forThreads(threads, false));
      EXPECT_THROW(
          {
            for (int i = 0; i < 400; ++i)
              pool.add(std::make_unique<FailingJob>(record, i, i % 4));
            pool.drain();
          },
          std::runtime_error);
      // The pool is dropped with jobs still in flight.
    }
    EXPECT_EQ(record.delivered, upTo(50));
  }
}

TEST(OrderedPool, AJobThatThrowsOnAWorkerIsDeliveredAsItStands) {
  class ThrowingJob final : public CountingJob {
   public:
    using CountingJob::CountingJob;
    Ran run(bool) override { throw std::bad_alloc(); }
  };
  Record record;
  OrderedPool pool(2, kStack, OrderedPool::Limits::forThreads(2, false));
  for (int i = 0; i < 20; ++i) {
    if (i % 2)
      pool.add(std::make_unique<ThrowingJob>(record, i));
    else
      pool.add(std::make_unique<CountingJob>(record, i));
  }
  pool.drain();
  EXPECT_EQ(record.delivered, upTo(20));
}

}  // namespace
}  // namespace tarnwick::batch
