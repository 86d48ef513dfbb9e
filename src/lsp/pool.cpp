#include "lsp/pool.h"

#include <algorithm>
#include <utility>

#include "driver/platform.h"
#include "lsp/checker.h"

namespace tarnwick::lsp {

WorkerPool::WorkerPool(std::size_t workers, std::size_t stackBytes)
    : stack_(stackBytes) {
  // Each worker is a thread that starts the real one with the large stack
  // and waits for it: the platform unit is the one place that knows how.
  for (std::size_t i = 0; i < workers; ++i)
    threads_.emplace_back([this] {
      Worker worker{this, 0};
      platform::runWithStack(stack_, work, &worker, &worker.stackBytes);
    });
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
  // The parser's nesting limit on this thread fits the stack it got.
  noteThreadStack(worker.stackBytes);
  Job job;
  while (pool.take(job)) {
    job();
    job = nullptr;
  }
  return 0;
}

}  // namespace tarnwick::lsp
