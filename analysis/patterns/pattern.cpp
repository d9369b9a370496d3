/*
 * Turns a window's pattern switches and the host's indicators into the list of candlestick
 * patterns at a bar, and places their markers. PatternScanner's constructor reduces the switches
 * to a bit mask of table rows and finds the ATR values. Then at() passes one bar and that mask to
 * scanPatternRules and turns the returned bits back into copies of table rows. The scanner keeps a
 * reference to the bars and pointers into the indicators, so these must outlive it. trendSide
 * answers the trend question for the rules as well as for isUptrend and isDowntrend.
 */
#include "analysis/patterns/pattern.h"

#include "analysis/indicators/atr_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/log.h"
#include "analysis/patterns/pattern_rules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

const std::vector<Pattern> &patternTable()
{
    // A row's position here is also its bit in the masks and its case number in ruleAt and
    // candidateRows, so a row moved or inserted must be moved in those places too.
    static const std::vector<Pattern> table = {
        {QStringLiteral("AB"), QStringLiteral("Abandoned Baby")},
        {QStringLiteral("DC"), QStringLiteral("Dark Cloud Cover")},
        {QStringLiteral("DS"), QStringLiteral("Doji Star")},
        {QStringLiteral("TG"), QStringLiteral("Tasuki Gap")},
        {QStringLiteral("DD"), QStringLiteral("Dragonfly Doji")},
        {QStringLiteral("E"), QStringLiteral("Engulfing")},
        {QStringLiteral("ED"), QStringLiteral("Evening Doji Star")},
        {QStringLiteral("ES"), QStringLiteral("Evening Star")},
        {QStringLiteral("TM"), QStringLiteral("Three Methods")},
        {QStringLiteral("W"), QStringLiteral("Window")},
        {QStringLiteral("GD"), QStringLiteral("Gravestone Doji")},
        {QStringLiteral("H"), QStringLiteral("Hammer")},
        {QStringLiteral("HM"), QStringLiteral("Hanging Man")},
        {QStringLiteral("HR"), QStringLiteral("Harami")},
        {QStringLiteral("HC"), QStringLiteral("Harami Cross")},
        {QStringLiteral("IH"), QStringLiteral("Inverted Hammer")},
        {QStringLiteral("K"), QStringLiteral("Kicking")},
        {QStringLiteral("LS"), QStringLiteral("Long Shadow")},
        {QStringLiteral("M"), QStringLiteral("Marubozu")},
        {QStringLiteral("MD"), QStringLiteral("Morning Doji Star")},
        {QStringLiteral("MS"), QStringLiteral("Morning Star")},
        {QStringLiteral("N"), QStringLiteral("On Neck")},
        {QStringLiteral("P"), QStringLiteral("Piercing")},
        {QStringLiteral("SS"), QStringLiteral("Shooting Star")},
        {QStringLiteral("ST"), QStringLiteral("Spinning Top")},
        {QStringLiteral("3B"), QStringLiteral("Three Black Crows")},
        {QStringLiteral("3W"), QStringLiteral("Three White Solders")},
        {QStringLiteral("3S"), QStringLiteral("Tri-Star")},
        {QStringLiteral("T"), QStringLiteral("Tweezer")},
        {QStringLiteral("D"), QStringLiteral("Doji")}};
    return table;
}

// With useAll set the list is not read at all. Otherwise the first entry with the code decides, so
// a later duplicate has no effect.
bool PatternSwitchState::isOn(QStringView code) const
{
    if (useAll)
        return true;
    if (!switches)
        return false;
    for (const auto &[key, on] : *switches) {
        if (key == code)
            return on;
    }
    return false;
}

namespace {

// The value at index, none also before the first entry and past the last.
Value valueAt(const Values &values, qint64 index)
{
    // The cast makes a negative index huge, so the one test covers both ends.
    return values.hasValue(std::size_t(index)) ? values[std::size_t(index)] : kNone;
}

// Null when the indicator is absent or of another type. The pointer is not const because the
// scanner may have to make the ATR compute its values.
ATRIndicator *atrOf(const IndicatorHost &host)
{
    return dynamic_cast<ATRIndicator *>(host.getIndicator(QStringLiteral("Average True Range")));
}

// A Trend indicator that is switched off is treated as absent, which sends trendSide to the closes
// instead.
const STIndicator *trendOf(const IndicatorHost &host)
{
    const auto *trend =
        dynamic_cast<const STIndicator *>(host.getIndicator(QStringLiteral("Trend")));
    return trend && trend->mEnabled ? trend : nullptr;
}

} // namespace

// Takes the ATR values as they stand. Unlike the scanner's constructor it updates nothing, so an
// ATR that has no value at a bar leaves the fallback without a trend there.
TrendSource trendSourceOf(const IndicatorHost &host)
{
    TrendSource source;
    source.trend = trendOf(host);
    if (const ATRIndicator *atr = atrOf(host))
        source.atr = &atr->mValues;
    return source;
}

int trendSide(const TrendSource &source, qint64 index, const std::vector<Bar> &bars)
{
    if (index < 0 || std::size_t(index) >= bars.size())
        return 0;
    const double c0 = bars[std::size_t(index)].mClose;
    // When the indicator is there it alone decides: a bar without a value is in no trend, and the
    // closes are not tried.
    if (source.trend) {
        const Value trend = valueAt(source.trend->mValues, index);
        if (!trend.hasValue())
            return 0;
        const double v = trend.value();
        // The trend value under the close means an uptrend, over it a downtrend.
        return v < c0 ? 1 : (v > c0 ? -1 : 0);
    }
    // The closes 5 to 9 bars back must all exist.
    if (index < 9)
        return 0;
    const Value atr = source.atr ? valueAt(*source.atr, index) : kNone;
    if (!atr.hasValue())
        return 0;
    const double a = atr.value();
    auto c = [&](int k) { return bars[std::size_t(index - k)].mClose; };
    // Both look-backs must agree. With an ATR of 2, closes of 100 and 101 at 5 and 6 bars back and
    // 99 and 98 at 8 and 9, the close must be above 102 and above 100.4 to count as up.
    if (c0 > std::min(c(5), c(6)) + a && c0 > std::min(c(8), c(9)) + 1.2 * a)
        return 1;
    if (c0 < std::max(c(5), c(6)) - a && c0 < std::max(c(8), c(9)) - 1.2 * a)
        return -1;
    return 0;
}

bool isUptrend(const IndicatorHost &host, qint64 index, const std::vector<Bar> &bars)
{
    return trendSide(trendSourceOf(host), index, bars) == 1;
}

bool isDowntrend(const IndicatorHost &host, qint64 index, const std::vector<Bar> &bars)
{
    return trendSide(trendSourceOf(host), index, bars) == -1;
}

// Each early return leaves mUnits null, which makes at() answer with an empty list for every
// index.
PatternScanner::PatternScanner(const IndicatorHost &host, const PatternSwitchState &switches,
                               const std::vector<Bar> &bars)
    : mBars(bars)
{
    const auto &table = PATTERNS;
    // The mask has 32 bits, so rows past the 32nd could not be switched on.
    const std::size_t count = std::min<std::size_t>(table.size(), 32);
    if (switches.useAll) {
        // Shifting a 32-bit value by 32 is undefined, hence the separate case. Thirty rows give (1
        // << 30) - 1, the low thirty bits set.
        mRows = count == 32 ? ~0u : (1u << count) - 1;
    } else {
        for (std::size_t r = 0; r < count; ++r) {
            if (switches.isOn(table[r].mCode))
                mRows |= 1u << r;
        }
    }
    ATRIndicator *atr = atrOf(host);
    if (mRows == 0 || !atr)
        return;
    // Must come before the values are tested and pointed to below. An ATR that is switched on is
    // taken as it is, even when it is short.
    if (!atr->mEnabled && atr->mValues.size() < bars.size())
        atr->forceUpdate();
    const auto &values = atr->mValues;
    // Only the last value is judged here; at() checks that the bar it is asked about has a value
    // of its own.
    if (!hasLastValue(values) || values.back().value() <= 0) {
        qCDebug(lcAnalysis) << "patterns skipped: no usable volatility";
        return;
    }
    mUnits = &values;
    mTrend = {trendOf(host), &values};
}

std::vector<Pattern> PatternScanner::at(qint64 index) const
{
    std::vector<Pattern> result;
    // Five bars of history cover the rules' look-back of four. Rules that ask for the trend test
    // the previous bar, so without the Trend indicator they can hold only from index 10 on.
    if (!mUnits || index < 5 || std::size_t(index) >= mBars.size())
        return result;
    if (!mUnits->hasValue(std::size_t(index)))
        return result;
    const PatternHits hits =
        scanPatternRules({mTrend, mBars, index, mUnits->value(std::size_t(index))}, mRows);
    if (hits.empty())
        return result;
    // The table's texts are literals: copying a row counts no references, and the list
    // is the one allocation of a bar with patterns.
    const auto &table = PATTERNS;
    result.reserve(std::size_t(std::popcount(hits.rows)));
    // Each round clears the lowest set bit, so rows come out in table order: 10100 in binary gives
    // row 2, then row 4.
    for (quint32 rest = hits.rows; rest != 0; rest &= rest - 1) {
        const auto r = std::size_t(std::countr_zero(rest));
        result.push_back(table[r]);
        // The table row itself has direction 0; the rule's answer goes into the copy.
        result.back().mDirection = hits.direction[r];
    }
    return result;
}

// Builds a scanner for a single bar, so the switch and indicator lookups are repeated at each
// call. For a run of bars keep one PatternScanner.
std::vector<Pattern> getPatterns(const IndicatorHost &host, const PatternSwitchState &switches,
                                 qint64 index, const std::vector<Bar> &bars)
{
    // Outside the list nothing is looked up, as no rule could run there.
    if (index < 5 || std::size_t(index) >= bars.size())
        return {};
    return PatternScanner(host, switches, bars).at(index);
}

double shiftPatternPos(const std::vector<QPointF> &placed, double x, double y, double radius,
                       int position, double minY, double maxY)
{
    if (placed.empty())
        return y;
    const double step = position % 2 != 0 ? -3.0 : 3.0;
    // This is a squared distance. For a radius of 5 it is 102, a little over the 100 at which two
    // circles just touch.
    const double limit = 4.0 * radius * radius + 2.0;
    // A marker overlaps another only within reach of it, so past the span of the
    // placed centres nothing can move it again. Counting the moves against that
    // span also ends the search with unbounded or unordered bounds, where a
    // large y would stop changing under the step.
    const double reach = std::sqrt(limit);
    double lo = y;
    double hi = y;
    for (const QPointF &p : placed) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    const double maxMoves = (hi - lo + 2.0 * reach) / 3.0 + 2.0 + double(placed.size());
    // An infinite or NaN position cannot be searched from, so it goes back unchanged.
    if (!std::isfinite(maxMoves) || !std::isfinite(y))
        return y;
    double moves = 0;
    bool moved = true;
    // A move away from one marker may run into another already passed in the list, so the list is
    // walked again until a whole pass moves nothing. With one marker at the same spot, radius 5
    // and an odd position, y goes from 100 to 97, 94, 91 and 88, where 144 is no longer below 102.
    while (moved) {
        moved = false;
        for (const QPointF &p : placed) {
            const double dx = p.x() - x;
            const double dy = p.y() - y;
            if (!(dx * dx + dy * dy < limit))
                continue;
            y += step;
            moved = true;
            // The bounds are tested only after a move: a y that overlaps nothing is returned even
            // when it lies outside them. At a bound the search ends without another overlap test.
            if (y > maxY)
                return maxY;
            if (y < minY)
                return minY;
            if (++moves > maxMoves)
                return y;
        }
    }
    return y;
}
