// A small pool of worker threads, each with a stack large enough for the
// deepest nesting the parser accepts, and the nesting a check may accept on
// them. Two queues: work for the documents being edited goes before the
// check of a whole workspace.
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

  // Each worker asks for a stack of stackBytes. With no workers, submit
  // runs each job at once on the calling thread, whose stack holds
  // callerStackBytes (0: the platform's default, whose size is not known).
  // Returns once every worker knows the stack it got.
  WorkerPool(std::size_t workers, std::size_t stackBytes,
             std::size_t callerStackBytes);
  ~WorkerPool();  // finishes the queued jobs, then joins the workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Job job, bool urgent);

  // The levels of nesting a job may let the parser take: what the smallest
  // stack among the threads that run the jobs holds, as the program
  // reckons it.
  int nestingLimit() const { return nestingLimit_; }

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
  // Until every worker has started: how many have, and the smallest limit
  // their stacks allow.
  std::condition_variable started_;
  std::size_t startedWorkers_ = 0;
  int nestingLimit_;
  std::vector<std::thread> threads_;
};

}  // namespace tarnwick::lsp
