#include "platform/pages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void touchPages(void *start, std::size_t bytes)
{
    const std::atomic<bool> never{false};
    touchPages(start, bytes, never);
}

void touchPages(void *start, std::size_t bytes, const std::atomic<bool> &stop)
{
#if defined(__linux__)
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // The whole pages inside the block: the ones at its ends may hold other blocks.
    const std::uintptr_t first = (std::uintptr_t(start) + page - 1) / page * page;
    const std::uintptr_t end = (std::uintptr_t(start) + bytes) / page * page;
    if (end <= first)
        return;
#ifdef MADV_POPULATE_WRITE
    // A large page at a time: the kernel holds the map of the process's memory for each call,
    // and the interface thread's own mapping and unmapping (its allocator's) wait for it.
    constexpr std::uintptr_t kPiece = std::uintptr_t(2) << 20;
    std::uintptr_t at = first;
    while (at < end) {
        if (stop.load(std::memory_order_relaxed))
            return;
        const std::uintptr_t to = std::min(end, (at / kPiece + 1) * kPiece);
        if (madvise(reinterpret_cast<void *>(at), to - at, MADV_POPULATE_WRITE) != 0)
            break;
        at = to;
    }
    if (at >= end)
        return;
#else
    const std::uintptr_t at = first;
#endif
    // An older kernel: one byte of each page added to with an atomic add of 0, which writes
    // the page without changing it, also while another thread writes the same byte.
    for (std::uintptr_t byte = at; byte < end && !stop.load(std::memory_order_relaxed); byte += page)
        __atomic_fetch_add(reinterpret_cast<unsigned char *>(byte), 0, __ATOMIC_RELAXED);
#else
    (void)start;
    (void)bytes;
    (void)stop;
#endif
}

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;
std::atomic<std::size_t> gMapped{0};

std::size_t roundedToLargePages(std::size_t bytes)
{
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

} // namespace

void *mapPresentPages(std::size_t bytes)
{
#if defined(__linux__)
    if (bytes == 0)
        return nullptr;
    const std::size_t length = roundedToLargePages(bytes);
    // A large page more than asked for, so that the block can start on a large page's edge.
    void *mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto at = std::uintptr_t(mapped);
    const std::uintptr_t start = (at + kLargePage - 1) / kLargePage * kLargePage;
    if (start > at)
        munmap(mapped, start - at);
    if (const std::uintptr_t tail = at + length + kLargePage - (start + length); tail > 0)
        munmap(reinterpret_cast<void *>(start + length), tail);
#ifdef MADV_HUGEPAGE
    // Large pages to the end, the last too: on a virtual machine a small page costs more to
    // reach than the memory a large one leaves unused.
    madvise(reinterpret_cast<void *>(start), length, MADV_HUGEPAGE);
#endif
    touchPages(reinterpret_cast<void *>(start), length);
    gMapped += bytes;
    return reinterpret_cast<void *>(start);
#else
    (void)bytes;
    return nullptr;
#endif
}

void unmapPages(void *start, std::size_t bytes)
{
#if defined(__linux__)
    if (!start)
        return;
    munmap(start, roundedToLargePages(bytes));
    gMapped -= bytes;
#else
    (void)start;
    (void)bytes;
#endif
}

std::size_t mappedPageBytes()
{
    return gMapped.load();
}

void lowerToIdlePriority()
{
#if defined(__linux__)
    sched_param param{};
    param.sched_priority = 0;
    sched_setscheduler(0, SCHED_IDLE, &param);
#endif
}
