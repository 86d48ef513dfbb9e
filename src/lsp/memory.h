// Memory given back to the system. The texts of documents are large and
// short-lived: the C library's allocator would keep what they leave, and a
// server that opened a large document once would stay large. Where the
// allocator can be told (the GNU C library), blocks of a megabyte and more
// are mapped and unmapped one by one, and the free memory of every arena is
// given back after a large text goes.
#pragma once

#include <cstddef>

namespace tarnwick::lsp {

// Once, before the server starts.
void tuneAllocator();

// After a text of the size was freed; cheap for small texts, which leave
// nothing worth giving back.
void releaseMemory(std::size_t freedBytes);

}  // namespace tarnwick::lsp
