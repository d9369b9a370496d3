/*
 * Finds the candlestick patterns that end at one bar and places their markers. getPatterns walks
 * the pattern table, skips the rows switched off, and tests the others with the average true range
 * at that bar as the unit of size. The trend helpers tell rules and callers which side of the
 * market a bar is on, and shiftPatternPos moves a marker clear of those already placed.
 */
#include "analysis/pattern.h"

#include "analysis/atr_indicator.h"
#include "analysis/pattern_rules.h"
#include "analysis/st_indicator.h"
#include "analysis/log.h"

#include <algorithm>
#include <cmath>
#include <optional>

const std::vector<Pattern> &patternTable()
{
    // A row's position is its rule number in pattern_rules.cpp, so rows and rule cases must be
    // reordered together. Doji stays last because its rule looks at what the earlier rows found.
    static const std::vector<Pattern> table = {
        {"AB", "Abandoned Baby"},     {"DC", "Dark Cloud Cover"},    {"DS", "Doji Star"},
        {"TG", "Tasuki Gap"},         {"DD", "Dragonfly Doji"},      {"E", "Engulfing"},
        {"ED", "Evening Doji Star"},  {"ES", "Evening Star"},        {"TM", "Three Methods"},
        {"W", "Window"},              {"GD", "Gravestone Doji"},     {"H", "Hammer"},
        {"HM", "Hanging Man"},        {"HR", "Harami"},              {"HC", "Harami Cross"},
        {"IH", "Inverted Hammer"},    {"K", "Kicking"},              {"LS", "Long Shadow"},
        {"M", "Marubozu"},            {"MD", "Morning Doji Star"},   {"MS", "Morning Star"},
        {"N", "On Neck"},             {"P", "Piercing"},             {"SS", "Shooting Star"},
        {"ST", "Spinning Top"},       {"3B", "Three Black Crows"},   {"3W", "Three White Solders"},
        {"3S", "Tri-Star"},           {"T", "Tweezer"},              {"D", "Doji"}};
    return table;
}

bool PatternSwitchState::isOn(QStringView code) const
{
    if (useAll)
        return true;
    // Without a switch list, or with a code missing from it, the pattern is off.
    if (!switches)
        return false;
    for (const auto &[key, on] : *switches) {
        if (key == code)
            return on;
    }
    return false;
}

namespace {

std::optional<double> valueAt(const Values &values, qint64 index)
{
    if (index < 0 || std::size_t(index) >= values.size())
        return std::nullopt;
    return values[std::size_t(index)];
}

ATRIndicator *atrOf(const IndicatorHost &host)
{
    return dynamic_cast<ATRIndicator *>(host.getIndicator(QStringLiteral("Average True Range")));
}

// -1 below, +1 above, 0 neither (also when the trend cannot be told).
int trendSide(const IndicatorHost &host, qint64 index, const std::vector<Bar> &bars)
{
    if (index < 0 || std::size_t(index) >= bars.size())
        return 0;
    const double c0 = bars[std::size_t(index)].mClose;
    auto *trend = dynamic_cast<STIndicator *>(host.getIndicator(QStringLiteral("Trend")));
    // An enabled trend decides alone: where it has no stop value the answer is 0, without falling
    // back on the closes.
    if (trend && trend->mEnabled) {
        const auto v = valueAt(trend->mValues, index);
        if (!v)
            return 0;
        return *v < c0 ? 1 : (*v > c0 ? -1 : 0);
    }
    // The closes 5 to 9 bars back must all exist.
    if (index < 9)
        return 0;
    ATRIndicator *atr = atrOf(host);
    const auto a = atr ? valueAt(atr->mValues, index) : std::nullopt;
    if (!a)
        return 0;
    auto c = [&](int k) { return bars[std::size_t(index - k)].mClose; };
    // The close must clear the lower close of both earlier pairs. With a range of 1, closes of 10
    // and 10.5 five and six bars back, and 9.8 and 10 eight and nine back, it has to exceed 11 on
    // both counts, so 11.1 is an uptrend.
    if (c0 > std::min(c(5), c(6)) + *a && c0 > std::min(c(8), c(9)) + 1.2 * *a)
        return 1;
    if (c0 < std::max(c(5), c(6)) - *a && c0 < std::max(c(8), c(9)) - 1.2 * *a)
        return -1;
    return 0;
}

} // namespace

bool isUptrend(const IndicatorHost &host, qint64 index, const std::vector<Bar> &bars)
{
    return trendSide(host, index, bars) == 1;
}

bool isDowntrend(const IndicatorHost &host, qint64 index, const std::vector<Bar> &bars)
{
    return trendSide(host, index, bars) == -1;
}

std::vector<Pattern> getPatterns(const IndicatorHost &host, const PatternSwitchState &switches,
                                 qint64 index, const std::vector<Bar> &bars)
{
    std::vector<Pattern> result;
    if (index < 5 || std::size_t(index) >= bars.size())
        return result;
    ATRIndicator *atr = atrOf(host);
    bool volatilityChecked = false;
    std::optional<double> unit;
    const auto &table = PATTERNS;
    for (std::size_t r = 0; r < table.size(); ++r) {
        const Pattern &row = table[r];
        if (!switches.isOn(row.mCode))
            continue;
        // Looked at once, and only when a switched-on row is reached, so with all patterns off the
        // range is never computed.
        if (!volatilityChecked) {
            volatilityChecked = true;
            if (!atr)
                return result;
            // A disabled indicator may lag behind the bars, so it is made to update before its
            // values are read.
            if (!atr->mEnabled && atr->mValues.size() < bars.size())
                atr->forceUpdate();
            const auto &values = atr->mValues;
            // The newest value decides whether the range is usable; the unit itself is then taken
            // at the bar under test.
            if (values.empty() || !values.back() || *values.back() <= 0) {
                qCDebug(lcAnalysis) << "patterns skipped: no usable volatility";
                return result;
            }
            unit = valueAt(values, index);
        }
        if (!unit)
            return result;
        const PatternContext ctx{host, bars, index, *unit, result};
        if (const int direction = applyPatternRule(ctx, r)) {
            result.push_back(row);
            // Zero already means no hit in a rule's answer, so a neutral hit travels as another
            // number and becomes 0 only here.
            result.back().mDirection = direction == kPatternNeutral ? 0 : direction;
        }
    }
    return result;
}

double shiftPatternPos(const std::vector<QPointF> &placed, double x, double y, double radius,
                       int position, double minY, double maxY)
{
    if (placed.empty())
        return y;
    // Odd positions move towards smaller y, even ones towards larger y.
    const double step = position % 2 != 0 ? -3.0 : 3.0;
    // Two circles of this radius touch at a distance of twice the radius, compared here squared
    // with a little room. With radius 5 the limit is 102: a marker at y 100 on top of another goes
    // through 103, 106 and 109 and rests at 112, where 144 is past the limit.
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
    if (!std::isfinite(maxMoves) || !std::isfinite(y))
        return y;
    double moves = 0;
    bool moved = true;
    // A move away from one marker can land on another checked earlier in the pass, so passes
    // repeat until one moves nothing.
    while (moved) {
        moved = false;
        for (const QPointF &p : placed) {
            const double dx = p.x() - x;
            const double dy = p.y() - y;
            if (!(dx * dx + dy * dy < limit))
                continue;
            y += step;
            moved = true;
            // A marker pushed past a bound stays on it, even if it overlaps there.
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
