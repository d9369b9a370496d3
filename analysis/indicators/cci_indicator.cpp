#include "analysis/indicators/cci_indicator.h"
#include "analysis/indicators/cci_lanes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double typicalPrice(const Bar &bar)
{
    return (bar.mHigh + bar.mLow + bar.mClose) / 3;
}

// The widest lanes the processor has: each lane's figures are the same whatever their width.
const int kLanes = cci_lanes::widest();

} // namespace

CCIIndicator::CCIIndicator()
{
    mName = QStringLiteral("Commodity Channel Index");
    mColor = IndicatorColor{0xFFFF6E40};
}

QString CCIIndicator::getFullName() const
{
    return QStringLiteral("CCI(%1)").arg(mPeriod);
}

void CCIIndicator::resetData()
{
    mValues.clear();
    mRawBefore = {};
    mFirstRaw = kNoRaw;
}

bool CCIIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    const auto n = std::size_t(mPeriod);
    if (size < n) {
        mValues.resize(size);
        return false;
    }
    // Earlier calls with too few bars stored only none: start afresh, as a resumed line
    // would keep holes where a fresh one has values.
    if (mValues.size() > size || mValues.size() < n)
        resetData();
    const std::size_t start = std::max(n - 1, mValues.empty() ? 0 : mValues.size() - 1);
    // A computation cut short leaves no state to go on from: the next one starts afresh.
    if (!guarded("update", [&] { computeFrom(bars, start); })) {
        resetData();
        mValues.resize(size);
    }
    return true;
}

// By blocks of bars: the typical prices of a block and the window before it, their rolling
// average and mean deviation, then the raw index and its 3-bar average in order. The mean
// deviations of several bars are summed side by side, each in its own lane in the plain order:
// the sums of one bar are a chain of additions, and as many chains run at once as the
// processor's lanes hold, twice over.
void CCIIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const std::size_t size = bars.size();
    const auto n = std::size_t(mPeriod);
    const double scale = 0.015 / mPeriod;
    // Sized exactly when computed afresh (the list is empty then), grown by doubling on a live
    // chart.
    reserveRoom(mValues, size);
    mValues.resize(start);
    // The raw value computed last goes back to the one before the last stored one.
    if (mFirstRaw != kNoRaw && mFirstRaw >= start)
        mFirstRaw = kNoRaw;
    std::size_t firstRaw = mFirstRaw;
    // The raw values of the three bars before the one computed next.
    Value raw1 = mRawBefore[0], raw2 = mRawBefore[1], raw3;
    double sum3 = 0.0;

    constexpr std::size_t kBlock = 512;
    const auto window = std::ptrdiff_t(n);
    // typical[n + k] is the typical price of bar from + k; the n entries before, those of the
    // n bars before the block (0.0 before the first bar).
    std::vector<double> typical(n + kBlock + cci_lanes::kPast, 0.0);
    // Per bar of the block: the window sum of the typical prices (then their average), whether
    // they are all equal, the mean deviation, and the raw value where there is a deviation
    // (cci_lanes::finishBlock). Room past the block for the lanes that run past its last bar.
    std::array<double, kBlock + cci_lanes::kPast> means{}, meanDevs{}, quotients{};
    std::array<long long, kBlock + cci_lanes::kPast> flat{}; // all ones where all equal
    std::array<Value, kBlock + cci_lanes::kPast> out;
    double sum = 0.0;
    // Neighbours of unequal typical price in the window.
    std::ptrdiff_t changes = 0;
    for (std::size_t k = start >= n ? start - n : 0; k < start; ++k)
        typical[n - (start - k)] = typicalPrice(bars[k]);
    for (std::size_t from = start; from < size; from += kBlock) {
        const auto count = std::ptrdiff_t(std::min(kBlock, size - from));
        double *const t = typical.data() + n;
        // Each bar's typical price: the sum of its three prices, then that over 3.
        for (std::ptrdiff_t k = 0; k < count; ++k) {
            const Bar &bar = bars[from + std::size_t(k)];
            t[k] = bar.mHigh + bar.mLow + bar.mClose;
        }
        cci_lanes::divideEach(kLanes, t, count, 3, false);
        std::ptrdiff_t k = 0;
        if (from == start) {
            // The window sum started afresh at the first bar: the plain sum, newest first.
            sum = 0.0;
            changes = 0;
            for (std::ptrdiff_t j = 0; j < window; ++j) {
                sum += t[-j];
                if (j + 1 < window)
                    changes += t[-j] != t[-j - 1];
            }
            means[0] = sum;
            flat[0] = changes == 0 ? -1 : 0;
            k = 1;
        }
        for (; k < count; ++k) {
            sum += t[k] - t[k - window];
            changes += std::ptrdiff_t(t[k] != t[k - 1]) -
                       std::ptrdiff_t(t[k + 1 - window] != t[k - window]);
            means[std::size_t(k)] = sum;
            flat[std::size_t(k)] = changes == 0 ? -1 : 0;
        }
        // The window of bar from + k is t[k + 1 - n] .. t[k].
        cci_lanes::finishBlock(kLanes, t, means.data(), flat.data(), count, window, scale,
                               meanDevs.data(), quotients.data());
        for (std::size_t at = 0; at < std::size_t(count); ++at) {
            const std::size_t i = from + at;
            // No deviation: the raw value stays as it was.
            const Value raw = meanDevs[at] == 0.0 ? raw1 : Value(quotients[at]);
            if (firstRaw == kNoRaw && raw.hasValue())
                firstRaw = i;
            Value value;
            if (firstRaw != kNoRaw && i >= firstRaw + 2) {
                // The 3-bar average, its sum started afresh at its first bar computed here.
                if (i == std::max(start, firstRaw + 2))
                    sum3 = 0.0 + raw.raw() + raw1.raw() + raw2.raw();
                else
                    sum3 += raw.raw() - raw3.raw();
                value = sum3; // its third below
            }
            out[at] = value;
            raw3 = raw2;
            raw2 = raw1;
            raw1 = raw;
        }
        // The 3-bar averages: each sum over 3.
        static_assert(sizeof(Value) == sizeof(double));
        cci_lanes::divideEach(kLanes, reinterpret_cast<double *>(out.data()), count, 3.0, true);
        mValues.append(out.begin(), out.begin() + count);
        // The last n typical prices are the window before the next block.
        std::copy(t + count - window, t + count, typical.data());
    }
    mRawBefore = {raw2, raw3};
    mFirstRaw = firstRaw;
}
