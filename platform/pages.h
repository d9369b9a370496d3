#pragma once
#include <atomic>
#include <cstddef>

// Makes the pages of a block of memory present, as a first write to each would, without
// changing what it holds: the faults are taken by the calling thread (one that does not serve
// the interface) rather than by the one that later writes there. The block may be in use by
// another thread meanwhile, as long as nobody frees it.
void touchPages(void *start, std::size_t bytes);
// The same, ending early once `stop` is set (looked at after every large page).
void touchPages(void *start, std::size_t bytes, const std::atomic<bool> &stop);

// Memory of its own for a long list, mapped apart from the allocator's heap (in large pages
// where the system gives them) with its pages made present by the calling thread: a thread
// that does not serve the interface makes it ready, and the list that takes it over writes
// there without a fault. A thread's first blocks from the allocator come in small pages, which
// cost several times as much to go over on a virtual machine; these never do. None when the
// system refuses. The block takes whole large pages.
[[nodiscard]] void *mapPresentPages(std::size_t bytes);
// Gives back a block of mapPresentPages of the same bytes.
void unmapPages(void *start, std::size_t bytes);
// Bytes of the blocks of mapPresentPages held now, for the memory figures (the allocator's
// own counts do not see them).
[[nodiscard]] std::size_t mappedPageBytes();

// Lowers the calling thread to the scheduler's idle class: work that makes memory ready ahead
// of time then takes the processor only while nothing else wants it, and never competes with
// the interface thread for its core.
void lowerToIdlePriority();
