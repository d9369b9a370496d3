/*
 * Holds what indicators share: parameters reached by index, the choice of bars to read, the
 * visible part of a list and the lowest and highest values in it. A new parameter value is checked
 * against the virtual paramRange before it is used, and a period then goes to the virtual
 * setPeriod. A subclass that forwards this to changePeriod has its lists cleared and computed
 * again. Bars come from the bound set first, then from the instrument, else from an empty list.
 */
#include "analysis/indicators/indicator.h"

#include "analysis/log.h"

#include <algorithm>
#include <stdexcept>

void Indicator::setParam(int index, const ParamValue &value)
{
    if (index == 0) {
        if (auto color = paramColor(value))
            mColor = *color;
    } else if (index == 1) {
        if (auto period = wholeParam(1, value))
            setPeriod(static_cast<int>(*period));
    }
}

ParamValue Indicator::getParam(int index) const
{
    switch (index) {
    case 0:
        return mColor;
    case 1:
        return qint64(mPeriod);
    default:
        return {};
    }
}

std::optional<ParamRange> Indicator::paramRange(int index) const
{
    // The type getParam returns decides: whole numbers get a range, while colours and reals get
    // none. A subclass with a real parameter has to override this, or realParam refuses every
    // value for it.
    if (std::holds_alternative<qint64>(getParam(index)))
        return ParamRange::wholeNumbers();
    return std::nullopt;
}

std::optional<qint64> Indicator::wholeParam(int index, const ParamValue &value) const
{
    const auto range = paramRange(index);
    return range ? range->wholeOf(value) : std::nullopt;
}

std::optional<double> Indicator::realParam(int index, const ParamValue &value) const
{
    const auto range = paramRange(index);
    return range ? range->realOf(value) : std::nullopt;
}

MinMax Indicator::getMinMax(qint64, int) const
{
    // The low is the largest double, so taking a minimum with it changes nothing; the high of 0.0
    // gives way to any positive value.
    return {kMaxDouble, 0.0};
}

bool Indicator::setPeriod(int)
{
    return false;
}

bool Indicator::enable(bool on)
{
    if (on == mEnabled)
        return false;
    // Set before the update, because an updateData may return at once while the flag is off.
    // Switching off keeps the stored values.
    mEnabled = on;
    if (on)
        updateData();
    return true;
}

const std::vector<Bar> &Indicator::getBars() const
{
    // Static, so the reference returned stays valid when there is neither a set nor an instrument.
    static const std::vector<Bar> none;
    if (mSymTF)
        return mSymTF->mBars;
    return mSymbol ? mSymbol->getDrawBars() : none;
}

namespace {

// One column of the bars an indicator reads: the bound set's when there is one, else the
// instrument's, else an empty one.
template<typename T>
const std::vector<T> &columnOf(const BarSet *set, const IndicatorHost *host,
                               const std::vector<T> &(BarSet::*ofSet)() const,
                               const std::vector<T> &(IndicatorHost::*ofHost)() const)
{
    static const std::vector<T> none;
    if (set)
        return (set->*ofSet)();
    return host ? (host->*ofHost)() : none;
}

} // namespace

const std::vector<double> &Indicator::getCloses() const
{
    return columnOf(mSymTF, mSymbol, &BarSet::closes, &IndicatorHost::getDrawCloses);
}

const std::vector<double> &Indicator::getBodies() const
{
    return columnOf(mSymTF, mSymbol, &BarSet::bodies, &IndicatorHost::getDrawBodies);
}

const std::vector<HighLow> &Indicator::getHighLows() const
{
    return columnOf(mSymTF, mSymbol, &BarSet::highLows, &IndicatorHost::getDrawHighLows);
}

const std::vector<double> &Indicator::getTrueRanges() const
{
    return columnOf(mSymTF, mSymbol, &BarSet::trueRanges, &IndicatorHost::getDrawTrueRanges);
}

double Indicator::getPixPerBar() const
{
    return mSymbol ? mSymbol->pixPerBar() : 6.0;
}

double Indicator::getPX1() const
{
    return mSymbol ? mSymbol->barMarkOffset() : 2.0;
}

void Indicator::setSymTF(BarSet *set)
{
    // Binding a set also switches the indicator on. Only the pointer is kept, so the set must
    // outlive its use here, and the lists stay as they are until the next reset or update.
    mEnabled = true;
    mSymTF = set;
}

void Indicator::logFailure(const char *what, const char *error) const
{
    qCDebug(lcAnalysis) << mName << what << "ended early:" << error;
}

bool Indicator::changePeriod(int period)
{
    if (period == mPeriod)
        return false;
    // The order matters: the update reads the new period, and without the reset it could keep
    // entries computed with the old one. The result is that of the update, so it can be false
    // although the period changed.
    mPeriod = period;
    resetData();
    return updateData();
}

qint64 Indicator::firstVisible() const
{
    return mSymbol ? mSymbol->drawBarIdx() : 0;
}

int Indicator::visibleCount(std::size_t size, int count) const
{
    // With 100 values, a first bar of 90 and a count of 50, 10 are visible; a first bar of 120
    // leaves -20, clamped to 0. A negative count is raised to 0 to keep the clamp's bounds in
    // order.
    const qint64 left = qint64(size) - firstVisible();
    return int(std::clamp<qint64>(left, 0, std::max(count, 0)));
}

double Indicator::lastVisible(const Values &values, qint64 first, int count)
{
    // Without this, a first bar of 5 and a count of 0 would return bar 4, which is not visible.
    if (count <= 0)
        throw std::out_of_range("no visible bar");
    return values.at(std::size_t(first + count - 1)).value();
}

void takeIn(const Values &values, qint64 first, int count, double &min, double &max)
{
    // Taken from the unclipped first bar: -3 with a count of 5 reads bars 0 and 1. The caller's
    // min and max are only widened, so several lists can be taken in one after another.
    const qint64 end = std::min<qint64>(first + count, qint64(values.size()));
    for (qint64 k = std::max<qint64>(first, 0); k < end; ++k) {
        if (const Value v = values[std::size_t(k)]; v.hasValue()) {
            min = std::min(min, v.raw());
            max = std::max(max, v.raw());
        }
    }
}

void takeInFrom(const Values &values, qint64 from, qint64 first, int count, double &min,
                double &max)
{
    // Leaves out bars before `from`: from 20, first 10 and a count of 30 read bars 20 to 39.
    const qint64 start = std::max(first, from);
    if (first + count > start)
        takeIn(values, start, int(first + count - start), min, max);
}

std::optional<IndicatorColor> paramColor(const ParamValue &value)
{
    if (auto color = std::get_if<IndicatorColor>(&value))
        return *color;
    return std::nullopt;
}

// NaN lies in no range: every comparison with it is false.
bool ParamRange::contains(double v) const
{
    // A real parameter must be above 0, so 0 itself is refused; the upper bound is included.
    return (whole ? v >= double(kMinWholeParam) : v > 0) && v <= highest;
}

std::optional<qint64> ParamRange::wholeOf(const ParamValue &value) const
{
    const auto *number = std::get_if<qint64>(&value);
    // A double is refused here even when it has no fraction, such as 14.0.
    if (!whole || !number || !contains(double(*number)))
        return std::nullopt;
    return *number;
}

// A real parameter stored without a point reads as a whole number; it is the same number.
std::optional<double> ParamRange::realOf(const ParamValue &value) const
{
    std::optional<double> number;
    if (const auto *r = std::get_if<double>(&value))
        number = *r;
    else if (const auto *w = std::get_if<qint64>(&value))
        number = double(*w);
    if (whole || !number || !contains(*number))
        return std::nullopt;
    return number;
}

MinMax valuesMinMax(const Values &values, qint64 first, int count)
{
    // Comes back unchanged, with the low above the high, when no entry in the span has a value.
    MinMax range{kMaxDouble, -kMaxDouble};
    takeIn(values, first, count, range.first, range.second);
    return range;
}
