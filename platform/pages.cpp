#include "platform/pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

void touchPages(void *start, std::size_t bytes)
{
#if defined(__linux__)
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // The whole pages inside the block: the ones at its ends may hold other blocks.
    const std::uintptr_t first = (std::uintptr_t(start) + page - 1) / page * page;
    const std::uintptr_t end = (std::uintptr_t(start) + bytes) / page * page;
    if (end <= first)
        return;
#ifdef MADV_POPULATE_WRITE
    if (madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    // An older kernel: one byte of each page added to with an atomic add of 0, which writes
    // the page without changing it, also while another thread writes the same byte.
    for (std::uintptr_t at = first; at < end; at += page)
        __atomic_fetch_add(reinterpret_cast<unsigned char *>(at), 0, __ATOMIC_RELAXED);
#else
    (void)start;
    (void)bytes;
#endif
}
