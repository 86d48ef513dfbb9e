#include "batch/ordered_pool.h"

#include <utility>

namespace tarnwick::batch {

OrderedPool::Limits OrderedPool::Limits::forThreads(int threads,
                                                    bool heavyResults) {
  const auto count = static_cast<std::size_t>(threads);
  const std::size_t window = 256 * count;
  return Limits{64 * count, window, heavyResults ? count : window};
}

OrderedPool::OrderedPool(int threads, std::size_t stackBytes, Limits limits)
    : limits_(limits) {
  workers_ = std::make_unique<platform::Thread[]>(threads);
  for (int i = 0; i < threads; ++i) {
    if (!workers_[i].start(stackBytes, work, this)) break;
    ++started_;
  }
  // A thread may take a descriptor for a moment as it starts (the C
  // library's allocator asks for the number of cores when it makes a thread
  // its own arena): the jobs wait until every worker is ready, so that a
  // run short of descriptors opens what a serial run opens.
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return ready_ == started_; });
}

OrderedPool::~OrderedPool() {
  // A run that ends early (a result could not be written) drops the jobs
  // not yet taken and waits for those being run.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    pending_.clear();
  }
  toRun_.notify_all();
  for (int i = 0; i < started_; ++i) workers_[i].join();
}

void OrderedPool::take(std::unique_ptr<Job> job, bool toRun) {
  job->toRun_ = toRun;
  batch_.push_back(std::move(job));
  if (batch_.size() >= kBatch) handOver();
}

bool OrderedPool::drain() {
  handOver();
  std::unique_lock<std::mutex> lock(mutex_);
  const bool any = !window_.empty();
  for (;;) {
    deliverFinished(lock);
    if (window_.empty()) return any;
    waitFor(lock, Wake::headDone);
  }
}

// Puts the jobs taken into the window once there is room for them.
void OrderedPool::handOver() {
  if (batch_.empty()) return;
  std::size_t toRun = 0;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      deliverFinished(lock);
      if (pending_.size() >= limits_.pending) {
        // Woken when the workers have taken half of them, not at each.
        waitFor(lock, Wake::pendingHalved);
      } else if (window_.size() >= limits_.window) {
        waitFor(lock, Wake::headDone);
      } else {
        break;
      }
    }
    for (std::unique_ptr<Job>& job : batch_) {
      if (job->toRun_) {
        pending_.push_back(job.get());
        ++toRun;
      } else {
        job->done_ = true;
      }
      window_.push_back(std::move(job));
    }
    // One idle worker is woken, and it wakes the next if more are left:
    // waking a thread takes the waker several microseconds, which the owner
    // alone cannot afford for every job.
    wake = toRun > 0 && idle_ > 0;
  }
  batch_.clear();
  if (wake) toRun_.notify_one();
}

void OrderedPool::waitFor(std::unique_lock<std::mutex>& lock, Wake wake) {
  wake_ = wake;
  changed_.wait(lock);
  wake_ = Wake::never;
}

// Delivers the jobs at the head of the window that are done, unlocked while
// delivering. With light results, all those done are taken out at once and
// the lock is released once for them; a heavy one is taken out alone, so
// that no more are held than the limit.
void OrderedPool::deliverFinished(std::unique_lock<std::mutex>& lock) {
  const bool heavy = limits_.held < limits_.window;
  while (!window_.empty() && window_.front()->done_) {
    std::size_t wakeWorkers = 0;
    do {
      if (window_.front()->retry_) settle(lock, *window_.front());
      // A result delivered makes room for a worker to run the next job.
      if (window_.front()->toRun_ && held_-- == limits_.held &&
          !pending_.empty())
        ++wakeWorkers;
      finished_.push_back(std::move(window_.front()));
      window_.pop_front();
    } while (!heavy && !window_.empty() && window_.front()->done_);
    lock.unlock();
    for (; wakeWorkers > 0; --wakeWorkers) toRun_.notify_one();
    struct Relock {
      std::unique_lock<std::mutex>& lock;
      ~Relock() { lock.lock(); }
    } relock{lock};
    // Those not delivered when a delivery fails are dropped, unlocked.
    struct Drop {
      std::vector<std::unique_ptr<Job>>& jobs;
      ~Drop() { jobs.clear(); }
    } drop{finished_};
    for (std::unique_ptr<Job>& head : finished_) {
      head->deliver();
      head.reset();
    }
  }
}

// A job that lacked a descriptor is run again here, when its turn to be
// delivered has come, as soon as the workers have given back theirs: it
// settles as it can only when nothing else holds one, as in a serial run.
void OrderedPool::settle(std::unique_lock<std::mutex>& lock, Job& job) {
  job.retry_ = false;
  for (;;) {
    const bool lastTry = running_ == 0;
    lock.unlock();
    const Job::Ran ran = job.run(lastTry);
    lock.lock();
    if (ran == Job::Ran::done || lastTry) break;
    if (running_ > 0) waitFor(lock, Wake::anyDone);
  }
}

void OrderedPool::work(void* raw) {
  auto* pool = static_cast<OrderedPool*>(raw);
  Job* job = nullptr;
  Job::Ran ran = Job::Ran::done;
  bool wakeNext = false;
  {
    std::lock_guard<std::mutex> lock(pool->mutex_);
    ++pool->ready_;
  }
  pool->changed_.notify_one();
  for (;;) {
    {
      // The job just run is marked done and the next one taken in one go.
      std::unique_lock<std::mutex> lock(pool->mutex_);
      if (job) {
        --pool->running_;
        job->retry_ = ran == Job::Ran::exhausted;
        job->done_ = true;
        // The owner waits for the head also while it waits for the workers
        // to take jobs: they may be waiting for it to deliver.
        if (pool->wake_ == Wake::anyDone ||
            (pool->wake_ != Wake::never && job == pool->window_.front().get()))
          pool->changed_.notify_one();
      }
      const auto ready = [pool] {
        return pool->stopping_ ||
               (!pool->pending_.empty() && pool->held_ < pool->limits_.held);
      };
      while (!ready()) {
        ++pool->idle_;
        pool->toRun_.wait(lock);
        --pool->idle_;
      }
      if (pool->stopping_) return;
      job = pool->pending_.front();
      pool->pending_.pop_front();
      ++pool->running_;
      ++pool->held_;
      if (pool->wake_ == Wake::pendingHalved &&
          pool->pending_.size() <= pool->limits_.pending / 2)
        pool->changed_.notify_one();
      // The next idle worker is woken by this one, not by the owner, while
      // there is more to take.
      wakeNext = !pool->pending_.empty() && pool->idle_ > 0 &&
                 pool->held_ < pool->limits_.held;
    }
    if (wakeNext) pool->toRun_.notify_one();
    ran = Job::Ran::done;
    try {
      ran = job->run(false);
    } catch (...) {
      // Not even the failure could be kept (no memory left): the job is
      // delivered as it stands.
    }
  }
}

}  // namespace tarnwick::batch
