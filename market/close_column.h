#pragma once
#include "market/bar.h"

#include <cstdint>
#include <vector>

// The closes of a bar list, one double a bar: the indicators that read nothing but closes go
// over eight bytes a bar instead of a whole bar record. The holder of the list keeps one column
// for every indicator that reads it and brings it in line at each ask (sync), at the cost of
// the bars that may have changed since the last one:
// - the last bar held is copied again every time: a live tick changes it in place;
// - bars after it are copied: new bars only ever add to the end;
// - everything else is copied afresh when the list may be another one: it lies elsewhere in
//   memory or holds fewer bars, its first bar or the one before the last held is another, or
//   the holder's generation moved on (it counts every change that makes the indicators start
//   from the first bar: a new list in the same memory, prices moved in place, bars changed
//   before the last one).
// So a live tick costs a bar and a new bar a few; no caller has to tell the column anything.
class CloseColumn
{
public:
    [[nodiscard]] const std::vector<double> &sync(const std::vector<Bar> &bars,
                                                  std::uint64_t generation);

private:
    [[nodiscard]] bool holdsEarlierState(const std::vector<Bar> &bars,
                                         std::uint64_t generation) const;

    std::vector<double> mCloses;
    const Bar *mData = nullptr;
    std::uint64_t mGeneration = 0;
    qint64 mFirstTime = 0;      // date-time of the first bar
    qint64 mBeforeLastTime = 0; // of the one before the last, 0 when there is only one
};
