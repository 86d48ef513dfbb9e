#include "batch/worker_pool.h"

#include <cstdlib>
#include <utility>

namespace tarnwick::batch {

WorkerPool::WorkerPool(std::size_t workers, std::size_t stackBytes,
                       const Options& options)
    : ownDescriptors_(options.ownDescriptors) {
  threads_ = std::make_unique<platform::Thread[]>(workers);
  const std::size_t kSmallest =
      options.smallestBytes ? options.smallestBytes : stackBytes;
  // The caller goes on as soon as they are made, without waiting for them
  // to run: a thread may take a while to be first scheduled (up to
  // milliseconds on a busy virtual machine), and a walk begins on the
  // caller's thread meanwhile. (Started by a first worker instead, every
  // worker would wait for that one to be scheduled.)
  for (std::size_t i = 0; i < workers; ++i) {
    std::size_t stack = stackBytes;
    while (!threads_[i].start(stack, work, this)) {
      if (stack / 4 < kSmallest) return;
      stack /= 4;
    }
    ++started_;
    if (smallestStack_ == 0 || stack < smallestStack_) smallestStack_ = stack;
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::size_t i = 0; i < started_; ++i) threads_[i].join();
}

void WorkerPool::submit(Job job, bool urgent) {
  if (started_ == 0) {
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

namespace {

// The C library makes a thread's heap at its first allocation and grows it
// as it is used, a call into the system each time, and every page of it is
// touched a first time by an input (its bytes, its tokens). Amid a walk
// that keeps every thread busy each of those takes its turn at the
// system's map of the process, and the threads' first inputs wait for it.
// A worker does it as it starts, while a walk has little yet to share out:
// it takes, touches and frees about what a thread's first inputs use,
// which the heap then keeps for them (the program keeps freed memory, see
// platform::prepareProcess). Over either library of the corpus this took
// 7 to 13 % off the time of eight threads and up to a third off that of
// fourteen (a page or one allocation alone took nothing off: it is the
// growing and touching); 2 MB did no better than 1.
void readyHeap() {
  constexpr std::size_t kBytes = std::size_t{1} << 20;
  constexpr std::size_t kPage = 4096;
  auto* bytes = static_cast<volatile char*>(std::malloc(kBytes));
  if (!bytes) return;
  for (std::size_t i = 0; i < kBytes; i += kPage) bytes[i] = 0;
  std::free(const_cast<char*>(bytes));
}

}  // namespace

void WorkerPool::work(void* raw) {
  auto& pool = *static_cast<WorkerPool*>(raw);
  if (pool.ownDescriptors_) platform::ownDescriptorTable();
  readyHeap();
  Job job;
  while (pool.take(job)) {
    job();
    job = nullptr;
  }
}

}  // namespace tarnwick::batch
