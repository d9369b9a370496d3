#include "market/close_column.h"

bool CloseColumn::holdsEarlierState(const std::vector<Bar> &bars, std::uint64_t generation) const
{
    const std::size_t held = mCloses.size();
    if (held == 0 || held > bars.size() || bars.data() != mData || generation != mGeneration)
        return false;
    return bars.front().mDateTime == mFirstTime
           && (held < 2 ? 0 : bars[held - 2].mDateTime) == mBeforeLastTime;
}

const std::vector<double> &CloseColumn::sync(const std::vector<Bar> &bars,
                                             std::uint64_t generation)
{
    const std::size_t size = bars.size();
    if (holdsEarlierState(bars, generation)) {
        const std::size_t from = mCloses.size() - 1;
        mCloses.resize(size);
        for (std::size_t i = from; i < size; ++i)
            mCloses[i] = bars[i].mClose;
    } else {
        // Room for as many closes as the list has room for bars: the list's own growth moves it
        // elsewhere, which builds the column afresh anyway, so the column never grows by itself.
        std::vector<double> fresh;
        fresh.reserve(bars.capacity());
        for (const Bar &bar : bars)
            fresh.push_back(bar.mClose);
        mCloses.swap(fresh);
    }
    mData = bars.data();
    mGeneration = generation;
    mFirstTime = size == 0 ? 0 : bars.front().mDateTime;
    mBeforeLastTime = size < 2 ? 0 : bars[size - 2].mDateTime;
    return mCloses;
}
