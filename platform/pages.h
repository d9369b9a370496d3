#pragma once
#include <cstddef>

// Makes the pages of a block of memory present, as a first write to each would, without
// changing what it holds: the faults are taken by the calling thread (one that does not serve
// the interface) rather than by the one that later writes there. The block may be in use by
// another thread meanwhile, as long as nobody frees it.
void touchPages(void *start, std::size_t bytes);
