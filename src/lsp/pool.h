// A small pool of worker threads, each with a stack large enough for the
// deepest nesting the parser accepts. Two queues: work for the documents
// being edited goes before the check of a whole workspace.
//
// The command line's directory walk could run on the same pool.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::lsp {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  // With no workers, submit runs each job at once on the calling thread.
  WorkerPool(std::size_t workers, std::size_t stackBytes);
  ~WorkerPool();  // finishes the queued jobs, then joins the workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Job job, bool urgent);

 private:
  struct Worker {
    WorkerPool* pool;
    std::size_t stackBytes;  // what the thread got
  };
  static int work(void* worker);
  bool take(Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> urgent_, background_;
  bool stopping_ = false;
  std::size_t stack_;
  std::vector<std::thread> threads_;
};

}  // namespace tarnwick::lsp
