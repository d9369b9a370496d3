#include "platform/large_pages.h"

#include "platform/kept_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#ifdef __linux__
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kMapped = !kSanitized;
#else
constexpr bool kMapped = false;
#endif

// Blocks from this size on are taken from large pages, in whole granules; smaller ones from
// malloc, whose heap serves them well.
constexpr std::size_t kSmallestBlock = std::size_t(256) << 10;
constexpr std::size_t kGranule = std::size_t(64) << 10;

// Reads a short text file into text without taking memory: this runs inside the first
// allocation of the program. False when it cannot be read.
bool readSmallFile(const char *path, char (&text)[128])
{
#ifdef __linux__
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    return true;
#else
    (void)path;
    (void)text;
    return false;
#endif
}

std::size_t probeLargePageSize()
{
    char text[128];
    // "never" leaves the advice without effect; "always" and "madvise" take it.
    if (!readSmallFile("/sys/kernel/mm/transparent_hugepage/enabled", text) ||
        std::strstr(text, "[never]") != nullptr)
        return 0;
    if (!readSmallFile("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", text))
        return 0;
    std::size_t bytes = 0;
    for (const char *c = text; *c >= '0' && *c <= '9' && bytes < (std::size_t(1) << 40); ++c)
        bytes = bytes * 10 + std::size_t(*c - '0');
    // A power of two between a granule and 1 GiB, as large pages are; anything else is not
    // trusted.
    const bool plausible =
        bytes >= kSmallestBlock && bytes <= (std::size_t(1) << 30) && (bytes & (bytes - 1)) == 0;
    return plausible ? bytes : 0;
}

constexpr std::size_t kUnknown = ~std::size_t(0);
std::atomic<std::size_t> gPageSize{kUnknown};

// The blocks handed out, so that freeing one knows it and its length (only pointers at the
// start of a granule are looked for here, which malloc hands out rarely if ever), and the
// memory freed and kept for the next blocks: a list made again and again (the values of every
// indicator at each recompute) finds memory already touched, as it would in malloc's own heap,
// rather than a new mapping whose every large page is cleared again. A new mapping is made in
// whole large pages and what the block leaves of it is kept, so that blocks smaller than a
// large page share one. At most 64 MiB is kept, as much as malloc keeps free at the top of its
// heap at most.
using Block = KeptPieces::Piece;
constexpr std::size_t kMaxUsed = 4096;
constinit std::mutex gLock;
Block gUsed[kMaxUsed];
std::size_t gUsedCount = 0;
constinit KeptPieces gKept{std::size_t(64) << 20};
std::atomic<std::size_t> gInUse{0};

void unmap(std::uintptr_t at, std::size_t bytes)
{
#ifdef __linux__
    ::munmap(reinterpret_cast<void *>(at), bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

// Under the lock.
void keep(Block block)
{
    gKept.keep(block, unmap);
}

// Under the lock: the block recorded as handed out; false when the record is full.
bool recordUsed(Block block)
{
    if (gUsedCount == kMaxUsed)
        return false;
    gUsed[gUsedCount++] = block;
    gInUse.fetch_add(block.bytes, std::memory_order_relaxed);
    return true;
}

// A new mapping of `bytes` (whole large pages) starting on a large page; 0 when the system
// gives none.
std::uintptr_t mapAligned(std::size_t bytes, std::size_t page)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    void *raw =
        ::mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return 0;
    // Mapped a large page longer than needed, then cut to the part that starts on one.
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + page - 1) & ~std::uintptr_t(page - 1);
    if (aligned > start)
        unmap(start, aligned - start);
    const std::size_t after = page - (aligned - start);
    if (after != 0)
        unmap(aligned + bytes, after);
    // Advice only: refused, the block is backed by small pages as any other.
    ::madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
    return aligned;
#else
    (void)bytes;
    (void)page;
    return 0;
#endif
}

// A block of whole granules for `size` bytes from memory kept or newly mapped in large pages;
// null when the system gives no such mapping or the record is full (the caller then goes to
// malloc).
void *takeLarge(std::size_t size, std::size_t page)
{
    if (size > (std::size_t(1) << 46))
        return nullptr;
    const std::size_t bytes = (size + kGranule - 1) & ~(kGranule - 1);
    const std::lock_guard lock(gLock);
    std::uintptr_t at = gKept.take(bytes);
    if (at == 0) {
        const std::size_t mapped = (bytes + page - 1) & ~(page - 1);
        at = mapAligned(mapped, page);
        if (at == 0)
            return nullptr;
        if (mapped > bytes)
            keep({at + bytes, mapped - bytes});
    }
    if (!recordUsed({at, bytes})) {
        keep({at, bytes});
        return nullptr;
    }
    return reinterpret_cast<void *>(at);
}

// The block handed out at `at` kept for the next; false when it is not one of them.
bool releaseLarge(std::uintptr_t at)
{
    const std::lock_guard lock(gLock);
    for (std::size_t i = 0; i < gUsedCount; ++i) {
        if (gUsed[i].at == at) {
            const Block block = gUsed[i];
            gUsed[i] = gUsed[--gUsedCount];
            gInUse.fetch_sub(block.bytes, std::memory_order_relaxed);
            keep(block);
            return true;
        }
    }
    return false;
}

void *allocate(std::size_t size)
{
    if (size >= kSmallestBlock) {
        if (const std::size_t page = largePageSize()) {
            if (void *block = takeLarge(size, page))
                return block;
        }
    }
    for (;;) {
        if (void *block = std::malloc(size == 0 ? 1 : size))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void release(void *block) noexcept
{
    if (block == nullptr)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::size_t page = gPageSize.load(std::memory_order_relaxed);
    const bool mapping = kMapped && page != 0 && page != kUnknown;
    if (mapping && (at & (kGranule - 1)) == 0 && releaseLarge(at))
        return;
    std::free(block);
}

} // namespace

std::size_t largePageSize()
{
    if constexpr (!kMapped)
        return 0;
    std::size_t size = gPageSize.load(std::memory_order_relaxed);
    if (size == kUnknown) {
        size = probeLargePageSize();
        gPageSize.store(size, std::memory_order_relaxed);
    }
    return size;
}

std::size_t largeBlocksInUse()
{
    return gInUse.load(std::memory_order_relaxed);
}

std::size_t largeBlocksKept()
{
    const std::lock_guard lock(gLock);
    return gKept.total();
}

std::size_t setLargeBlocksKeptLimit(std::size_t bytes)
{
    const std::lock_guard lock(gLock);
    const std::size_t before = gKept.limit();
    gKept.setLimit(bytes, unmap);
    return before;
}

// The program's allocation functions, replaced as the language allows, so that every list
// takes its large blocks as above without naming an allocator of its own. Under a sanitizer
// they are malloc and free, which the sanitizer watches.
void *operator new(std::size_t size)
{
    return allocate(size);
}

void *operator new[](std::size_t size)
{
    return allocate(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void *block) noexcept
{
    release(block);
}

void operator delete[](void *block) noexcept
{
    release(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    release(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
    release(block);
}

void operator delete(void *block, const std::nothrow_t &) noexcept
{
    release(block);
}

void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    release(block);
}
