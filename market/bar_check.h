#pragma once

// The check of every record that decoding runs before it writes any bar, in each of its forms:
// the portable one and those for wider vector registers. Decoding picks the widest the
// processor has; tests run each one the processor has against the portable one.
namespace bar_check_detail {

enum class CheckPath { Portable, Avx2, Avx512 };

// Whether this build and this processor can run the path.
[[nodiscard]] bool checkPathSupported(CheckPath path);

// Whether every record from begin to end is valid and of a later minute than the one before it,
// checked by the given path, which the processor must support (see checkPathSupported).
[[nodiscard]] bool allRecordsKeptBy(CheckPath path, const char *begin, const char *end);

} // namespace bar_check_detail
