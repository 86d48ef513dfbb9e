// The pool: its threads, its queues, and the nesting its threads take.
#include "lsp/pool.h"

#include <algorithm>
#include <utility>

#include "platform/nesting.h"
#include "platform/platform.h"

namespace tarnwick::lsp {

WorkerPool::WorkerPool(std::size_t workers, std::size_t stackBytes,
                       std::size_t callerStackBytes)
    : stack_(stackBytes),
      nestingLimit_(workers > 0 ? kMaxNesting
                                : nestingLimitForStack(callerStackBytes)) {
  // Each worker is a thread that starts the real one with the large stack
  // and waits for it: the platform unit is the one place that knows how.
  // The system may grant less than was asked for, so the limit is known
  // only when every worker has started.
  for (std::size_t i = 0; i < workers; ++i)
    threads_.emplace_back([this] {
      Worker worker{this, 0};
      platform::runWithStack(stack_, work, &worker, &worker.stackBytes);
    });
  std::unique_lock<std::mutex> lock(mutex_);
  started_.wait(lock, [&] { return startedWorkers_ == threads_.size(); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::submit(Job job, bool urgent) {
  if (threads_.empty()) {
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

int WorkerPool::work(void* raw) {
  auto& worker = *static_cast<Worker*>(raw);
  WorkerPool& pool = *worker.pool;
  {
    const std::lock_guard<std::mutex> lock(pool.mutex_);
    pool.nestingLimit_ =
        std::min(pool.nestingLimit_, nestingLimitForStack(worker.stackBytes));
    ++pool.startedWorkers_;
  }
  pool.started_.notify_one();
  Job job;
  while (pool.take(job)) {
    job();
    job = nullptr;
  }
  return 0;
}

}  // namespace tarnwick::lsp
