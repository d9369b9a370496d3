#include "platform/allocator.h"

#include <cstdint>
#include <string>

#if defined(TARNWELL_USE_MIMALLOC)
#include <mimalloc.h>
#elif defined(TARNWELL_USE_JEMALLOC)
#include <jemalloc/jemalloc.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(TARNWELL_USE_MIMALLOC)

namespace {

// The large blocks of a long list come in whole large pages (transparent huge pages where the
// system offers no reserved ones): a few faults for megabytes instead of one for every 4 KiB.
// mimalloc decides whether to ask for them when it starts, before any constructor of the
// program runs: this runs earlier still, among the functions the program's loader calls before
// those of any library (which is why it lives in the program, not in a shared library).
void setUpAllocator(int, char **, char **)
{
    mi_option_enable(mi_option_large_os_pages);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kSetUp)(int, char **, char **) =
    &setUpAllocator;

} // namespace

namespace allocator {

const char *name()
{
    return "mimalloc";
}

std::size_t heldBytes()
{
    std::size_t elapsed = 0, user = 0, system = 0, rss = 0, peakRss = 0, commit = 0,
                peakCommit = 0, faults = 0;
    mi_process_info(&elapsed, &user, &system, &rss, &peakRss, &commit, &peakCommit, &faults);
    return commit;
}

std::size_t bytesInUse()
{
    std::size_t bytes = 0;
    mi_heap_visit_blocks(
        mi_heap_get_default(), false,
        [](const mi_heap_t *, const mi_heap_area_t *area, void *, std::size_t, void *arg) {
            if (area)
                *static_cast<std::size_t *>(arg) += area->used * area->block_size;
            return true;
        },
        &bytes);
    return bytes;
}

void release()
{
    mi_collect(true);
}

void keepFreedMemory(bool on)
{
    static const long delay = mi_option_get(mi_option_decommit_delay);
    static const long segmentDelay = mi_option_get(mi_option_segment_decommit_delay);
    constexpr long kHour = 3600L * 1000;
    mi_option_set(mi_option_decommit_delay, on ? kHour : delay);
    mi_option_set(mi_option_segment_decommit_delay, on ? kHour : segmentDelay);
}

} // namespace allocator

#elif defined(TARNWELL_USE_JEMALLOC)

// Read by jemalloc when it starts: every mapping it makes is asked to be backed by large pages.
extern "C" {
const char *malloc_conf = "thp:always,metadata_thp:auto";
}

namespace allocator {

const char *name()
{
    return "jemalloc";
}

// One of jemalloc's statistics, as of now (they are a snapshot taken when the epoch moves on).
std::size_t statistic(const char *name)
{
    std::uint64_t epoch = 1;
    std::size_t length = sizeof(epoch);
    mallctl("epoch", &epoch, &length, &epoch, length);
    std::size_t value = 0;
    length = sizeof(value);
    return mallctl(name, &value, &length, nullptr, 0) == 0 ? value : 0;
}

std::size_t heldBytes()
{
    return statistic("stats.active");
}

std::size_t bytesInUse()
{
    return statistic("stats.allocated");
}

void release()
{
    // 4096 stands for every arena (MALLCTL_ARENAS_ALL).
    mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}

void keepFreedMemory(bool on)
{
    // Each arena's delay, in milliseconds; -1 keeps freed pages for good.
    static const ssize_t delay = [] {
        ssize_t ms = 0;
        std::size_t length = sizeof(ms);
        return mallctl("arenas.dirty_decay_ms", &ms, &length, nullptr, 0) == 0 ? ms : 10000;
    }();
    unsigned arenas = 0;
    std::size_t length = sizeof(arenas);
    if (mallctl("arenas.narenas", &arenas, &length, nullptr, 0) != 0)
        return;
    ssize_t ms = on ? -1 : delay;
    for (unsigned i = 0; i < arenas; ++i) {
        const std::string key = "arena." + std::to_string(i) + ".dirty_decay_ms";
        mallctl(key.c_str(), nullptr, nullptr, &ms, sizeof(ms));
    }
}

} // namespace allocator

#else

namespace allocator {

const char *name()
{
    return "glibc";
}

std::size_t heldBytes()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

std::size_t bytesInUse()
{
    return heldBytes();
}

void release()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// glibc maps every large block afresh and unmaps it on free: the thresholds keep them in the
// heap while on, and go back to where glibc's own sliding threshold ends once large blocks have
// been freed.
void keepFreedMemory(bool on)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, on ? 512 << 20 : 32 << 20);
    mallopt(M_TRIM_THRESHOLD, on ? 1024 << 20 : 64 << 20);
#else
    (void)on;
#endif
}

} // namespace allocator

#endif
