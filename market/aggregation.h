#pragma once

#include "market/bar.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fold_detail {

// Date-times a bar of which is certain to fold into a last bar: those of its own bucket on its
// own day past its minute; once a bar of a later day folded into a daily or weekly bar (a Monday
// after a Sunday, a later day of the week), that whole day, as the rules for it read its date
// only. Under an hour, also those of the next bucket of its day, a bar of which opens the next
// bar; for the local market, where its session joins that bucket to the one before, that bucket
// folds and the one after it opens. Within these spans a bar needs a few comparisons; outside
// them the full rules decide. A pure function of the last bar's date-time, the timeframe and
// the market, and of the days seen to fold, so it holds for any list that ends in that bar.
struct Span
{
    qint64 from = 0;
    quint64 width = 0; // empty until worked out

    // Unsigned, so that one comparison tests both ends, whatever the date-time.
    [[nodiscard]] bool holds(qint64 dateTime) const
    {
        return quint64(dateTime) - quint64(from) < width;
    }
};

struct FoldRange
{
    qint64 lastDateTime = 0;
    qint64 key = 0;       // keyOf(tf, isFx); 0: nothing worked out yet
    int tf = 0;
    bool isFx = false;
    Span folds;           // a bar of these folds into the last bar
    Span opens;           // a bar of these opens the next bar
    qint64 day = 0;       // the last bar's day, yyyymmdd000000, under an hour
    int opensEndHour = 0; // the hour and minutes that end the bucket of opens
    int opensEndMm = 0;
};

// The range of the last bar folded into, on the thread folding: a history is folded bar after
// bar into the same last bar, so it is worked out about once a bucket rather than once a bar.
// The libraries are built position-independent, whose thread storage the compiler reaches by a
// call, so that every fold would save and restore the registers of one: they are linked into
// programs only, so the program's own model serves.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local FoldRange lastRange;

// The timeframe and the market in one number, so that the usual case tests both at once.
inline qint64 keyOf(int tf, bool isFx)
{
    return qint64(tf) * 2 + qint64(isFx);
}

inline qint64 bitsOf(const double &price)
{
    qint64 bits;
    std::memcpy(&bits, &price, sizeof bits);
    return bits;
}

inline void setBits(double &price, qint64 bits)
{
    std::memcpy(&price, &bits, sizeof bits);
}

// The fold of Bar::addBar, for a valid bar known to be of a later minute. Each fold waits for
// the high and the low the one before stored; the processor hands an integer just stored to
// the next load at once, a double only some cycles later, so the two are chosen on their bit
// patterns (about 2.1 against 3.3 ns a bar). The bar's prices are positive numbers, whose
// patterns order as they do; the choice is std::max's and std::min's for whatever the last bar
// holds, a NaN (which compares false) included.
inline void takeInto(Bar &last, const Bar &bar)
{
    constexpr qint64 infinity = 0x7FF0000000000000LL;           // above it: a NaN
    constexpr quint64 negativeInfinity = 0xFFF0000000000000ULL; // above it: a NaN, sign set
    last.mClose = bar.mClose;
    const qint64 high = bitsOf(last.mHigh);
    const qint64 barHigh = bitsOf(bar.mHigh);
    qint64 newHigh = high < barHigh ? barHigh : high; // a negative high compares below too
    newHigh = quint64(high) > negativeInfinity ? high : newHigh;
    setBits(last.mHigh, newHigh);
    const qint64 low = bitsOf(last.mLow);
    const qint64 barLow = bitsOf(bar.mLow);
    qint64 newLow = barLow < low ? barLow : low;
    newLow = low > infinity ? low : newLow;
    setBits(last.mLow, newLow);
    last.mVolume += bar.mVolume;
}

// Bar::isValid two prices at a time, the same comparisons (each false for a NaN), in a third of
// the scalar form's instructions (a compare and a set for each condition).
inline bool isValidBar(const Bar &bar)
{
#if defined(__SSE2__)
    const __m128d openHigh = _mm_loadu_pd(&bar.mOpen);
    const __m128d lowClose = _mm_loadu_pd(&bar.mLow);
    const __m128d low = _mm_unpacklo_pd(lowClose, lowClose);
    const __m128d high = _mm_unpackhi_pd(openHigh, openHigh);
    // low <= open, low <= high; low <= low, low <= close
    __m128d ok = _mm_and_pd(_mm_cmple_pd(low, openHigh), _mm_cmple_pd(low, lowClose));
    // 0 < low, high < 5 x low
    ok = _mm_and_pd(ok, _mm_cmplt_pd(_mm_unpacklo_pd(_mm_setzero_pd(), high),
                                     _mm_mul_pd(low, _mm_set_pd(kBarHighPerLow, 1))));
    // open, high, low and close below the ceiling
    const __m128d ceiling = _mm_set1_pd(kBarHighBelow);
    ok = _mm_and_pd(ok, _mm_and_pd(_mm_cmplt_pd(openHigh, ceiling), _mm_cmplt_pd(lowClose, ceiling)));
    // The rest of the test, with prices that pass it.
    return (_mm_movemask_pd(ok) == 3) &
           barFieldsValid(bar.mDateTime, 1.0, 1.0, 1.0, 1.0, bar.mVolume);
#else
    return bar.isValid();
#endif
}

void openNext(const Bar &bar, std::vector<Bar> &list, FoldRange &range);
void foldOrAppend(const Bar &bar, int tf, std::vector<Bar> &list, bool isFx);

} // namespace fold_detail

// Folds one base bar (one- or fifteen-minute) into the bar list of timeframe tf (minutes).
// isFx is true for a world-market code; the local market's session rules apply otherwise.
// Inline, as whole histories are folded a bar at a time: a bar of the known range costs a few
// comparisons in the caller's loop; the others go out of line.
inline void addBar2TnBarList(const Bar &bar, int tf, std::vector<Bar> &list, bool isFx)
{
    using namespace fold_detail;
    // The range is worked out only for a valid timeframe, so a match vouches for tf.
    FoldRange &range = lastRange;
    if (!list.empty() && list.back().mDateTime == range.lastDateTime && keyOf(tf, isFx) == range.key &&
        isValidBar(bar)) {
        if (range.folds.holds(bar.mDateTime))
            return takeInto(list.back(), bar);
        if (range.opens.holds(bar.mDateTime))
            return openNext(bar, list, range);
    }
    foldOrAppend(bar, tf, list, isFx);
}

// Whether a base bar joins the timeframe bar whose first base bar is `opening` rather than open
// the next bar: the bucket rules look at the first base bar of the last bar only.
[[nodiscard]] bool joinsBar(const Bar &opening, const Bar &bar, int tf, bool isFx);

// Merges received one-minute bars (oldest first) into a one-minute list. Returns the index of
// the first bar appended, inserted or replaced; -1 when nothing changed; 0 for an empty list,
// which takes no bars.
int mergeBars(std::vector<Bar> &list, const std::vector<Bar> &newBars);
// The same merge of bars the caller gives up: a run longer than the list of valid minutes all
// after its last one (a history fetch) becomes the list, the held bars moved to its front,
// rather than being copied into room made for it.
int mergeBars(std::vector<Bar> &list, std::vector<Bar> &&newBars);

// Index of the bar of that minute in a list of strictly increasing minutes, searched from the
// end (received and saved bars are near it); none when the list holds no bar of that minute.
[[nodiscard]] std::optional<std::size_t> findMinute(const std::vector<Bar> &bars, qint64 minute);
