/*
 * Builds the indicators of one timeframe and measures trend runs on them. The constructor gives a
 * set its trend, and the one-hour set a moving average too, each pointing back at the set.
 * updateIndicators carries them on over the bars, resetIndicators makes them start over, and
 * getSTLength compares the trend's stop values with the closes.
 */
#include "analysis/levels/sym_tf.h"

#include "analysis/indicators/ma_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/log.h"

#include <cstdlib>
#include <stdexcept>

namespace {

const QString kTrend = QStringLiteral("Trend");

std::unique_ptr<Indicator> makeTrend(SymTF *set)
{
    auto trend = std::make_unique<STIndicator>();
    trend->mName = kTrend;
    trend->mEnabled = true;
    trend->mColor = IndicatorColor{0xFF3F51B5};
    trend->mDownColor = IndicatorColor{0xFFF44336};
    trend->mSymTF = set;
    // The ATR inside the trend has a set pointer of its own, so it is given the set separately.
    trend->mATR->setSymTF(set);
    return trend;
}

std::unique_ptr<Indicator> makeAverage(SymTF *set)
{
    auto average = std::make_unique<MAIndicator>();
    average->mName = QStringLiteral("Moving Average");
    average->mColor = IndicatorColor{0xFF448AFF};
    average->mPeriod = 40;
    average->mEnabled = true;
    average->mSymTF = set;
    return average;
}

} // namespace

SymTF::SymTF(int tf)
{
    mIndicators.push_back(makeTrend(this));
    if (tf == kMaTimeframe)
        mIndicators.push_back(makeAverage(this));
}

void SymTF::updateIndicators()
{
    for (const auto &indicator : mIndicators)
        indicator->updateData();
}

void SymTF::resetIndicators()
{
    barsRenewed();
    for (const auto &indicator : mIndicators)
        indicator->resetData();
}

Indicator *SymTF::getIndicator(const QString &name) const
{
    for (const auto &indicator : mIndicators) {
        if (indicator->mName == name)
            return indicator.get();
    }
    return nullptr;
}

const Values &SymTF::stopValues() const
{
    // A static empty list, so that a reference can be returned when there is no trend.
    static const Values none;
    const auto *trend = dynamic_cast<const STIndicator *>(getIndicator(kTrend));
    return trend ? trend->mValues : none;
}

int SymTF::getSTLength(qint64 index, int maxRun) const
{
    try {
        const Values &stops = stopValues();
        const auto at = std::size_t(index);
        if (index < 0)
            throw std::out_of_range("index before the first bar");
        // The sign turns both directions into one comparison: with stop 12 and close 10 it is -1,
        // and -12 < -10 holds. A stop equal to the close also gives -1, but fails the strict test
        // below, so the run is 0.
        const double sign = stops.at(at).value() >= mBars.at(at).mClose ? -1.0 : 1.0;
        int count = 0;
        // Stops before bar 18, so a run ending at bar 20 counts 2 bars at most.
        for (qint64 i = index; i > 18 && std::abs(count) < maxRun; --i) {
            const auto &stop = stops.at(std::size_t(i));
            if (!stop.hasValue())
                break;
            // Written so that a NaN on either side ends the run as well.
            if (!(stop.value() * sign < mBars.at(std::size_t(i)).mClose * sign))
                break;
            count += int(sign);
        }
        return count;
    } catch (const std::exception &e) {
        qCDebug(lcAnalysis) << "Trend run length at" << index << "not found:" << e.what();
        return 0;
    }
}
