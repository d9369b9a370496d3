#pragma once
#include <cstddef>

// Large blocks in large pages.
//
// A long list (years of minutes, a column of one figure a bar, a value of an indicator for
// every bar) is written into memory the process has never touched, and each first touch of a
// small page costs the kernel a fault: on a virtual machine tens of microseconds, so that
// making a list of 300,000 bars spent most of its time in the kernel. Every block of at least
// 256 KiB that the program's allocation (new, and the lists built on it) hands out is
// taken from memory mapped in whole large pages and asked to be backed by them (on Linux,
// transparent huge pages where the system lets a process ask for them): a few faults instead
// of thousands. Where the system offers no large pages, or under
// a sanitizer that keeps its own account of every block, nothing changes.

// The size of a large page, 0 where there are none to ask for.
[[nodiscard]] std::size_t largePageSize();

// Bytes of the blocks handed out from large pages now, which malloc's own figures do not
// count, and of the memory freed there and kept for the next ones.
[[nodiscard]] std::size_t largeBlocksInUse();
[[nodiscard]] std::size_t largeBlocksKept();

// How much freed memory is kept at most (64 MiB unless changed); gives the limit before. The
// benchmarks raise it while they time computations whose results are made afresh each time,
// as they keep malloc's freed memory in its heap, so that they time the computation rather than
// the kernel clearing new pages.
std::size_t setLargeBlocksKeptLimit(std::size_t bytes);
