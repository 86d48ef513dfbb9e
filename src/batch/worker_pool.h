// A pool of worker threads, each with a stack of a given size, and two
// queues of jobs: urgent ones go before the others. The program's walk and
// the language server both run their threads here.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace tarnwick::batch {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  struct Options {
    // The smallest stack a worker may do with (0: stackBytes).
    std::size_t smallestBytes = 0;
    // Each worker has a table of descriptors of its own (see
    // platform::ownDescriptorTable): for jobs that pass no descriptor
    // between threads, as a walk's helpers.
    bool ownDescriptors = false;
  };

  // Starts up to workers threads, each asking for a stack of stackBytes;
  // when the system refuses that much, a quarter of it, and so on down to
  // the smallest. With no worker started, submit runs each job at once on
  // the calling thread.
  WorkerPool(std::size_t workers, std::size_t stackBytes,
             const Options& options);
  WorkerPool(std::size_t workers, std::size_t stackBytes)
      : WorkerPool(workers, stackBytes, Options()) {}
  ~WorkerPool();  // finishes the queued jobs, then joins the workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Job job, bool urgent);

  std::size_t workers() const { return started_; }
  // The smallest stack a worker got (0 when none started).
  std::size_t smallestStack() const { return smallestStack_; }

 private:
  static void work(void* pool);
  bool take(Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> urgent_, background_;
  bool stopping_ = false;
  bool ownDescriptors_ = false;
  std::unique_ptr<platform::Thread[]> threads_;
  std::size_t started_ = 0;
  std::size_t smallestStack_ = 0;
};

}  // namespace tarnwick::batch
