#include "batch/worker_pool.h"

#include <utility>

namespace tarnwick::batch {

WorkerPool::WorkerPool(std::size_t workers, std::size_t stackBytes,
                       std::size_t smallestBytes) {
  if (workers == 0) return;
  threads_ = std::make_unique<platform::Thread[]>(workers);
  const std::size_t kSmallest = smallestBytes ? smallestBytes : stackBytes;
  std::size_t stack = stackBytes;
  while (!threads_[0].start(stack, work, this)) {
    if (stack / 4 < kSmallest) return;
    stack /= 4;
  }
  // The first worker starts the others, with the stack it got: a thread
  // takes some 30 microseconds to start, and the caller goes on meanwhile
  // (a walk lists its first directories while they start, when there is
  // little yet to share). One the system refuses is missing; the jobs run
  // on the others.
  const std::lock_guard<std::mutex> lock(mutex_);
  smallestStack_ = stack;
  started_ = 1;
  planned_ = workers;
  anyWorker_ = true;
}

WorkerPool::~WorkerPool() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    launched_.wait(lock, [this] { return !launching_; });
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::size_t i = 0; i < started_; ++i) threads_[i].join();
}

void WorkerPool::submit(Job job, bool urgent) {
  if (!anyWorker_) {
    job();
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    (urgent ? urgent_ : background_).push_back(std::move(job));
  }
  wake_.notify_one();
}

bool WorkerPool::take(Job& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] {
    return stopping_ || !urgent_.empty() || !background_.empty();
  });
  std::deque<Job>& queue = !urgent_.empty() ? urgent_ : background_;
  if (queue.empty()) return false;  // stopping with nothing left
  job = std::move(queue.front());
  queue.pop_front();
  return true;
}

// The first worker starts the others before it takes any job.
void WorkerPool::launch() {
  std::size_t count, stack;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_ || launching_ || started_ >= planned_) return;
    launching_ = true;
    count = planned_;
    stack = smallestStack_;
  }
  std::size_t started = 1;
  while (started < count && threads_[started].start(stack, work, this))
    ++started;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    started_ = started;
    planned_ = started;
    launching_ = false;
  }
  launched_.notify_all();
}

void WorkerPool::work(void* raw) {
  auto& pool = *static_cast<WorkerPool*>(raw);
  pool.launch();
  Job job;
  while (pool.take(job)) {
    job();
    job = nullptr;
  }
}

}  // namespace tarnwick::batch
