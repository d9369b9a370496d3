#pragma once
#include <cstddef>

// The allocator behind new and malloc in the program, its tests and its benchmarks: a library
// of the system's (mimalloc or jemalloc, as the build chose), set up before main runs so that
// its large blocks lie in large pages, where the system lets a process ask for them. A build
// with a sanitizer keeps the sanitizer's allocator, which holds its own account of every block.
namespace allocator {

// "mimalloc", "jemalloc" or "glibc".
[[nodiscard]] const char *name();

// Bytes of memory the allocator holds for the program now, its own statistics: what it has
// committed (mimalloc), the pages of live blocks (jemalloc), the heap and the mapped blocks
// (glibc). Freed memory kept for the next blocks counts while it is kept.
[[nodiscard]] std::size_t heldBytes();

// Bytes of the blocks the program holds now, its own statistics where it keeps them: the blocks
// of this thread's heap (mimalloc, whose figures are a thread's), of every thread (jemalloc,
// glibc).
[[nodiscard]] std::size_t bytesInUse();

// Gives the memory of freed blocks back to the system now rather than when the allocator's
// own delay runs out: a figure read after it counts only what the program still uses.
void release();

// While on, freed memory stays with the allocator however long, for a benchmark that makes
// results of millions of entries again and again and times the computation, not the system
// clearing fresh pages; off, the allocator's own delay again.
void keepFreedMemory(bool on);

} // namespace allocator
