// The server's workers: the batch room's pool, each worker with a stack
// large enough for the deepest nesting the parser accepts, and the nesting
// a check may accept on them. Work for the documents being edited goes
// before the check of a whole workspace.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "batch/worker_pool.h"

namespace tarnwick::lsp {

class WorkerPool {
 public:
  using Job = batch::WorkerPool::Job;

  // Each worker asks for a stack of stackBytes. With no workers, submit
  // runs each job at once on the calling thread, whose stack holds
  // callerStackBytes (0: the platform's default, whose size is not known).
  WorkerPool(std::size_t workers, std::size_t stackBytes,
             std::size_t callerStackBytes);

  void submit(Job job, bool urgent) { pool_.submit(std::move(job), urgent); }

  // The levels of nesting a job may let the parser take: what the smallest
  // stack among the threads that run the jobs holds, as the program
  // reckons it.
  int nestingLimit() const { return nestingLimit_; }

  batch::WorkerPool& shared() { return pool_; }

 private:
  batch::WorkerPool pool_;
  int nestingLimit_;
};

}  // namespace tarnwick::lsp
