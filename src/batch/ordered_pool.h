// An ordered pool of jobs: worker threads run the jobs one thread (the
// owner) hands them, and the owner delivers each job's result in the order
// the jobs were added, as a run on one thread would have. What is in flight
// is bounded, and a job that found no descriptor left is run again once the
// others have given theirs back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace tarnwick::batch {

class OrderedPool {
 public:
  // One job: run on a worker, then delivered by the owner in its turn. What
  // it produces is its own business: it keeps its result until deliver.
  class Job {
   public:
    virtual ~Job() = default;

    enum class Ran {
      done,
      // A resource (a descriptor) was lacking that other jobs in flight
      // hold: the job is run again, on the owner, once its turn to be
      // delivered has come and as soon as the workers have given theirs
      // back. Each run starts afresh.
      exhausted,
    };
    // On a worker, with lastTry false; when run again after exhausted, on
    // the owner, with lastTry true when no other job was running as it
    // began (nothing is left to wait for: the job is to settle as it can,
    // and exhausted counts as done). An exception thrown on a worker is
    // swallowed: the job is delivered as it stands.
    virtual Ran run(bool lastTry) = 0;

    // On the owner, in the order of add. An exception (the result could
    // not be written) drops the jobs taken out with it that were not yet
    // delivered, and passes on.
    virtual void deliver() = 0;

   private:
    friend class OrderedPool;
    bool toRun_ = false;
    bool retry_ = false;
    bool done_ = false;  // guarded by the pool's mutex
  };

  // The bounds on jobs in flight.
  struct Limits {
    std::size_t pending;  // added and not yet taken by a worker
    std::size_t window;   // added and not yet delivered
    // Taken by a worker and not yet delivered, for results that hold much
    // memory (a tree each); when below window, the owner also delivers
    // them one at a time, so that no more are ever held. A worker holds
    // one descriptor at a time, so at most as many as there are workers
    // are open.
    std::size_t held;

    // Those of the checker: 64 jobs per thread pending, 256 per thread in
    // the window, and, when results are heavy, one held per thread.
    static Limits forThreads(int threads, bool heavyResults);
  };

  // Starts up to threads workers, each with a stack of stackBytes; none
  // when the system gives no such thread (see started). Returns once every
  // worker started is ready.
  OrderedPool(int threads, std::size_t stackBytes, Limits limits);
  // Drops the jobs not yet taken and waits for those being run; nothing
  // more is delivered.
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Jobs are handed to the workers this many at a time: the owner holds
  // fewer than that before it hands them over, and the window and the
  // pending jobs may pass their limits by fewer than that as well.
  static constexpr std::size_t kBatch = 8;

  bool started() const { return started_ > 0; }
  int workers() const { return started_; }

  // Takes the next job, to be run and then delivered. Jobs are handed to
  // the workers a few at a time, which saves them waiting for the lock; the
  // owner waits (and delivers what is done meanwhile) while the window or
  // the pending jobs are full.
  void add(std::unique_ptr<Job> job) { take(std::move(job), true); }
  // Takes a job that is complete already: delivered in its turn, not run.
  void addDone(std::unique_ptr<Job> job) { take(std::move(job), false); }

  // Waits for every job in flight and delivers them; true when there were
  // any (they held descriptors and memory, now given back).
  bool drain();

 private:
  // What the owner waits for, if anything.
  enum class Wake { never, pendingHalved, headDone, anyDone };

  void take(std::unique_ptr<Job> job, bool toRun);
  void handOver();
  void waitFor(std::unique_lock<std::mutex>& lock, Wake wake);
  void deliverFinished(std::unique_lock<std::mutex>& lock);
  void settle(std::unique_lock<std::mutex>& lock, Job& job);
  static void work(void* pool);

  const Limits limits_;
  std::unique_ptr<platform::Thread[]> workers_;
  int started_ = 0;
  int ready_ = 0;  // workers started, guarded by the mutex

  std::mutex mutex_;
  std::condition_variable toRun_;    // for the workers
  std::condition_variable changed_;  // for the owner
  Wake wake_ = Wake::never;
  bool stopping_ = false;
  int running_ = 0;       // workers running a job
  std::size_t idle_ = 0;  // workers waiting for one
  std::deque<std::unique_ptr<Job>> window_;
  std::deque<Job*> pending_;
  std::size_t held_ = 0;
  std::vector<std::unique_ptr<Job>> batch_;     // the owner's alone
  std::vector<std::unique_ptr<Job>> finished_;  // the owner's alone
};

}  // namespace tarnwick::batch
