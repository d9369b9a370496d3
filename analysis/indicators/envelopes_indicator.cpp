/*
 * Stores only a moving average and derives both envelopes from it and mWidth whenever a range or a
 * drawing is asked for. The period lives in the inner average, so period changes, resets and the
 * symbol are passed on to it. Readers go through average(), which may pick another indicator's
 * equal list.
 */
#include "analysis/indicators/envelopes_indicator.h"

#include <algorithm>

EnvelopesIndicator::EnvelopesIndicator() : mMA(std::make_unique<MAIndicator>())
{
    mName = QStringLiteral("Envelopes");
    mColor = IndicatorColor{0xFF69F0AE};
    // The inner average stays switched on; updateData looks at the outer flag alone.
    mMA->mEnabled = true;
}

void EnvelopesIndicator::resetData()
{
    mMA->resetData();
}

void EnvelopesIndicator::setSymbol(IndicatorHost *symbol)
{
    Indicator::setSymbol(symbol);
    mMA->setSymbol(symbol);
}

bool EnvelopesIndicator::setPeriod(int period)
{
    return mMA->setPeriod(period);
}

void EnvelopesIndicator::setParam(int index, const ParamValue &value)
{
    if (index != 2) {
        // For index 1 the base calls the virtual setPeriod, so the new period still lands in mMA.
        Indicator::setParam(index, value);
        return;
    }
    // Empty for a value of the wrong type or outside paramRange, which leaves the old width in
    // place.
    const auto width = realParam(2, value);
    if (!width || *width == mWidth)
        return;
    mWidth = *width;
    mMA->resetData();
    if (mEnabled)
        updateData();
}

// Half the average either side keeps the bars and both envelopes in one readable pane; a
// width beyond that (1e308 stored by an earlier build) leaves no drawable price range.
std::optional<ParamRange> EnvelopesIndicator::paramRange(int index) const
{
    if (index == 2)
        return ParamRange::realNumbers(50.0);
    return Indicator::paramRange(index);
}

ParamValue EnvelopesIndicator::getParam(int index) const
{
    switch (index) {
    case 0:
        return mColor;
    case 1:
        return qint64(mMA->mPeriod);
    case 2:
        return mWidth;
    default:
        return {};
    }
}

bool EnvelopesIndicator::updateData()
{
    if (!mEnabled)
        return false;
    updateInner(*mMA);
    return true;
}

const MAIndicator &EnvelopesIndicator::average() const
{
    return innerValues(*mMA);
}

MinMax EnvelopesIndicator::getMinMax(qint64 first, int count) const
{
    // Stays inverted, low above high, when no bar has a value. An average of 100 with a width of
    // 0.5 gives w = 0.005 and a range of 99.5 to 100.5.
    MinMax range{kMaxDouble, -kMaxDouble};
    const double w = mWidth / 100;
    const Values &values = average().mValues;
    const qint64 end = std::min<qint64>(first + count, qint64(values.size()));
    // The lines are drawn from the average's period on.
    for (qint64 k = std::max<qint64>({first, 0, mMA->mPeriod}); k < end; ++k) {
        if (values.hasValue(std::size_t(k))) {
            const double v = values[std::size_t(k)].raw();
            range.first = std::min(range.first, v - v * w);
            range.second = std::max(range.second, v + v * w);
        }
    }
    return range;
}
