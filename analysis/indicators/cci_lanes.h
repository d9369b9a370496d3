#pragma once
#include <cstddef>

// The parts of the Commodity Channel Index's computation that run bar by bar side by side, in
// lanes of 2, 4 or 8 doubles: each lane's figures are the same whatever the width (every
// operation of a bar in the same order), so the processor's widest lanes are taken.
namespace cci_lanes {

// Entries past `count` that the functions below may read and write: their arrays hold as many
// more. What they work out there is of whatever lay there and is not to be read.
constexpr std::size_t kPast = 16;

// 8 where the processor has AVX-512, 4 where it has AVX2, else 2.
[[nodiscard]] int widest();

// What the bars of a block give once the window sums of their typical prices are known: each
// bar's average typical price, the sum of |average - typical price| over its window (a chain of
// additions in the plain order, from the window's oldest price on), its mean deviation (0 where
// the window's prices are all equal: the rolling average may miss their value by a rounding
// step and must not fake one), and the quotient of the raw index. t[k] is the typical price of
// bar k of the block, with the `window` - 1 before it in front of t; means[k] holds the window
// sum of bar k on entry and the average on return; equal[k] is all ones where the window's
// prices are all equal, else 0.
void finishBlock(int lanes, const double *t, double *means, const long long *equal,
                 std::ptrdiff_t count, std::ptrdiff_t window, double scale, double *meanDevs,
                 double *quotients);

// Divides each of p[0] .. p[count - 1] by `divisor`; with keepNone an entry that holds the bits
// of none (Value) stays none.
void divideEach(int lanes, double *p, std::ptrdiff_t count, double divisor, bool keepNone);

} // namespace cci_lanes
