// The server's pool and the nesting its threads take.
#include "lsp/pool.h"

#include "platform/nesting.h"

namespace tarnwick::lsp {

WorkerPool::WorkerPool(std::size_t workers, std::size_t stackBytes,
                       std::size_t callerStackBytes)
    // The system may grant less than was asked for, down to 16 MB.
    : pool_(workers, stackBytes,
            batch::WorkerPool::Options{std::size_t{16} << 20}),
      nestingLimit_(pool_.workers() > 0
                        ? nestingLimitForStack(pool_.smallestStack())
                        : nestingLimitForStack(callerStackBytes)) {}

}  // namespace tarnwick::lsp
