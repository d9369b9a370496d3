/*
 * Checks the candlestick pattern rules, the scanner that runs them over a long series, the trend
 * tests they lean on and the placing of pattern marks. Hand-made sets of five bars go through
 * PatternHost and detect, and the answer is compared with a stated result or with ReferenceRules,
 * a second, plain spelling of the same rules. RandomSeries feeds long seeded series to
 * PatternScanner, whose hits must equal those of plainRules, which runs the rules one at a time.
 * Both comparisons depend on table order, because the last row, D, is found only when no earlier
 * hit has "Doji" in its name.
 */
#include "analysis/indicators/atr_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/patterns/pattern.h"
#include "analysis/patterns/pattern_rules.h"
#include "common/fake_indicator_host.h"

#include <QRandomGenerator>
#include <QtTest>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Field order matters: the tables below fill it by position as open, high, low, close.
struct Ohlc
{
    double o, h, l, c;
};
// Bars 4, 3, 2, 1 and 0 places before the bar under test, oldest first.
using Five = std::array<Ohlc, 5>;
// Filler for places a rule does not look at. Its range is 0, so it fails the doji test, which
// wants a range above A/30, and its body is 0, so it fails each test for a white or black bar.
constexpr Ohlc flat{100, 100, 100, 100};
constexpr double kAtr = 30.0; // A/30 = 1, A/3 = 10, A/4 = 7.5, 0.65 A = 19.5

// A host whose ATR is fixed at kAtr and whose Trend, when asked for, puts the
// bar before the tested one in the given trend (0: stop value at its close).
struct PatternHost
{
    // The host keeps pointers to the two indicators below, so a copied PatternHost would still
    // point at the indicators of the original. Build it in place and pass it by reference.
    FakeIndicatorHost host;
    ATRIndicator atr;
    STIndicator trend;

    // Bar 0 is a flat filler and the five given bars become bars 1 to 5, so the tested bar has
    // index 5 and the one before it index 4. trendSide is 1 for up, -1 for down and 0 for neither.
    PatternHost(const Five &five, int trendSide, bool trendOn = true)
    {
        host.mBars.push_back(makeBar(0, flat.o, flat.h, flat.l, flat.c));
        for (int i = 0; i < 5; ++i) {
            const Ohlc &b = five[std::size_t(i)];
            host.mBars.push_back(makeBar(i + 1, b.o, b.h, b.l, b.c));
        }
        atr.mEnabled = true;
        atr.mValues.assign(host.mBars.size(), kAtr);
        trend.mEnabled = trendOn;
        // Only index 4 gets a stop value, since the trend is judged at the bar before the tested
        // one.
        trend.mValues.assign(host.mBars.size(), kNone);
        // The trend is the side of the stop the close lies on. With a close of 105 and side 1 the
        // stop is 55, below the close, so the trend is up; side -1 gives 155 and a downtrend; side
        // 0 gives 105, which counts as neither.
        trend.mValues[4] = host.mBars[4].mClose - 50.0 * trendSide;
        host.mIndicators = {&atr, &trend};
    }
};

// Tests bar 5, the last one of a PatternHost. The switches hold only a pointer to the list, which
// is enough here because the list outlives the call to getPatterns.
std::vector<Pattern> detect(const PatternHost &h, const std::vector<std::pair<QString, bool>> &on,
                            bool useAll = false)
{
    PatternSwitchState switches{useAll, &on};
    return getPatterns(h.host, switches, 5, h.host.mBars);
}

// A long series built from the candles the rules look for (dojis, long and
// marubozu bodies, hammers, gaps), on a grid of quarter points so that many
// comparisons meet their bounds exactly, with runs of drift so that the trend
// tests go both ways. ATR 30 makes every threshold exact; otherwise it varies
// per bar, and now and then is absent, zero or not a number.
struct RandomSeries
{
    FakeIndicatorHost host;
    ATRIndicator atr;
    STIndicator trend;

    RandomSeries(quint32 seed, int count, bool trendOn, bool fixedAtr, bool withNaN)
    {
        // The seed fixes the whole series, so a failing bar can be found again. The order of the
        // draws is part of that: one draw more or less anywhere shifts all that follow.
        QRandomGenerator random(seed);
        // The upper end of bounded() is exclusive, hence the + 1: grid(0, 1) gives 0, 0.25, 0.5,
        // 0.75 or 1. Quarters are exact in binary, so a body of exactly A/30 = 1 does occur and
        // tells < from <=.
        auto grid = [&](int lo, int hi) { return 0.25 * random.bounded(lo * 4, hi * 4 + 1); };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        double close = 1000;
        double drift = 0;
        for (int i = 0; i < count; ++i) {
            // The drift changes on average once in 20 bars and holds in between, which gives runs
            // long enough for a trend test that reads closes several bars back.
            if (random.bounded(20) == 0)
                drift = grid(-8, 8);
            // The bar opens near the last close. One bar in four then gets a gap of 3 to 40 up or
            // down, which the rules that compare an open or a whole bar with its neighbour need.
            double open = close + drift / 2 + grid(-2, 2);
            if (random.bounded(4) == 0)
                open += random.bounded(2) ? grid(3, 40) : -grid(3, 40);
            const bool up = random.bounded(2) == 0;
            double body = 0, upper = 0, lower = 0;
            // Three draws in eight fall to the ordinary candle at the end, two to the marubozu and
            // one to each other shape, so the shapes that the rules ask for are far more common
            // than in an even mix.
            switch (random.bounded(8)) {
            case 0: // doji
                body = grid(0, 1);
                upper = grid(0, 6);
                lower = grid(0, 6);
                break;
            case 1: // long body
                body = grid(10, 40);
                upper = grid(0, 4);
                lower = grid(0, 4);
                break;
            case 2: // marubozu
            case 3:
                body = grid(8, 40);
                upper = grid(0, 1);
                lower = grid(0, 1);
                break;
            case 4: // hammer or shooting star
                body = grid(3, 8);
                upper = grid(0, 3);
                lower = grid(15, 30);
                // The long shadow is drawn as the lower one; swapping the two in half of the cases
                // makes the shooting star.
                if (random.bounded(2))
                    std::swap(upper, lower);
                break;
            default:
                body = grid(0, 12);
                upper = grid(0, 8);
                lower = grid(0, 8);
                break;
            }
            // Half the drift leans on the body whatever its colour, so up is only a tendency: with
            // a drift of -8 and a body of 1 an up bar closes 1 - 4 = -3 from its open and is
            // black.
            close = open + (up ? body + drift / 2 : -body + drift / 2);
            // High and low are measured from the real open and close, after the drift, so the body
            // lies within the range even where the drift has turned its colour.
            double high = std::max(open, close) + upper;
            double low = std::min(open, close) - lower;
            // About one bar in 50 loses its high or its low to NaN. A comparison with NaN is false
            // both ways, so a shortcut that skips a rule on the reverse of a condition would
            // differ here from the rule itself.
            if (withNaN && random.bounded(50) == 0)
                (random.bounded(2) ? high : low) = nan;
            host.mBars.push_back(makeBar(i, open, high, low, close));
        }
        atr.mEnabled = true;
        for (int i = 0; i < count; ++i) {
            // The last bar has ATR 30 even in a series where it varies, so the series does not end
            // on an absent or zero ATR.
            if (fixedAtr || i == count - 1) {
                atr.mValues.push_back(30.0);
                continue;
            }
            // One bar in 40 each has no ATR, an ATR of 0, and NaN, or 7.5 where NaN is not wanted.
            // The rest lie between 5 and 60, so the bounds differ from bar to bar.
            switch (random.bounded(40)) {
            case 0:
                atr.mValues.push_back(kNone);
                break;
            case 1:
                atr.mValues.push_back(0.0);
                break;
            case 2:
                atr.mValues.push_back(withNaN ? nan : 7.5);
                break;
            default:
                atr.mValues.push_back(grid(5, 60));
                break;
            }
        }
        trend.mEnabled = trendOn;
        for (int i = 0; i < count; ++i) {
            const double c = host.mBars[std::size_t(i)].mClose;
            // One stop in eight is absent and one equals the close, the case that is neither
            // trend. The others lie within 20 points of the close on either side, so the trend
            // turns often.
            switch (random.bounded(8)) {
            case 0:
                trend.mValues.push_back(kNone);
                break;
            case 1:
                trend.mValues.push_back(c);
                break;
            default:
                trend.mValues.push_back(c + grid(-20, 20));
                break;
            }
        }
        // These point into this object, so a RandomSeries must stay where it was built.
        host.mIndicators = {&atr, &trend};
    }
};

// The patterns at bars[index] with each switched-on rule run alone, in table order.
std::vector<std::pair<QString, int>> plainRules(const RandomSeries &series, quint32 rows,
                                                qint64 index)
{
    std::vector<std::pair<QString, int>> result;
    // Without an ATR at the bar there is no unit to measure with, and the result is empty.
    if (!series.atr.mValues.hasValue(std::size_t(index)))
        return result;
    const TrendSource trend = trendSourceOf(series.host);
    const PatternContext ctx{trend, series.host.mBars, index,
                             series.atr.mValues.value(std::size_t(index))};
    // Carries the hits of earlier rows into later rules. It starts afresh for each bar, so a Doji
    // row found on one bar has no say on the next.
    PatternHits found;
    for (std::size_t r = 0; r < PATTERNS.size(); ++r) {
        // Bit r stands for row r of PATTERNS. The table has 30 rows, so the mask fits in 32 bits.
        if (!(rows & (1u << r)))
            continue;
        if (const int d = testPatternRule(r, ctx, found)) {
            // The bit must be set before the next row is tried, because the last row, D, depends
            // on what was found before it. Rows switched off leave no bit and so do not keep D
            // out.
            found.rows |= 1u << r;
            // A neutral hit needs a value other than 0 inside the rules, where 0 means no pattern.
            // It is turned back into direction 0 here, to compare with the mDirection of a
            // reported Pattern.
            result.emplace_back(PATTERNS[r].mCode, d == kPatternNeutral ? 0 : d);
        }
    }
    return result;
}

// The rules as the table of patterns states them, one branch after the other, for bar k
// places before the bar under test (k = 0 the bar itself). 0: no pattern, 2: found with the
// table's direction 0.
class ReferenceRules
{
public:
    // Only a reference to the bars is kept, so they must outlive the object. index must be at
    // least 4, as TM reads the bar four places back. A side of 0 leaves both up and down false,
    // which shuts out each rule that asks for a trend.
    ReferenceRules(const std::vector<Bar> &bars, std::size_t index, double atr, int side)
        : A(atr), up(side == 1), down(side == -1), mBars(bars), mIndex(index)
    {}

    // Goes through the rows in table order, as the result is compared as an ordered list. D is
    // decided here and not in rule(), since it alone depends on other rows: it needs a doji and no
    // earlier hit with "Doji" in its name.
    [[nodiscard]] std::vector<std::pair<QString, int>> all() const
    {
        std::vector<std::pair<QString, int>> found;
        bool dojiFound = false;
        for (std::size_t r = 0; r < PATTERNS.size(); ++r) {
            const Pattern &row = PATTERNS[r];
            const int d =
                row.mCode == QLatin1String("D") ? (!dojiFound && doji(0) ? 2 : 0) : rule(r);
            if (d == 0)
                continue;
            // Set only after the row has matched, so a named doji rule that fails leaves D free.
            dojiFound = dojiFound || row.mName.contains(QLatin1String("Doji"));
            found.emplace_back(row.mCode, d == 2 ? 0 : d);
        }
        return found;
    }

private:
    const double A;
    const bool up, down;
    const std::vector<Bar> &mBars;
    const std::size_t mIndex;

    // Counts backwards from the tested bar. The subtraction is unsigned, so a k above mIndex would
    // wrap round to a huge index.
    const Bar &bar(int k) const { return mBars[mIndex - std::size_t(k)]; }
    double o(int k) const { return bar(k).mOpen; }
    double h(int k) const { return bar(k).mHigh; }
    double l(int k) const { return bar(k).mLow; }
    double c(int k) const { return bar(k).mClose; }
    double absBody(int k) const { return std::fabs(c(k) - o(k)); }
    double top(int k) const { return std::max(o(k), c(k)); }
    double bottom(int k) const { return std::min(o(k), c(k)); }
    // The middle of the body, not of the high-low range: a bar that opens at 100 and closes at 135
    // gives 117.5 whatever its shadows.
    double mid(int k) const { return (o(k) + c(k)) / 2; }
    // t is a strict lower bound for the body. With t = 0 only the colour is asked for, and a bar
    // that closes at its open is neither white nor black.
    bool white(int k, double t) const { return c(k) - o(k) > t; }
    bool black(int k, double t) const { return o(k) - c(k) > t; }
    // Both bounds are strict. At ATR 30 a body of 0.5 in a range of 3 is a doji, while a bar with
    // a range of exactly 1 is not, however small its body.
    bool doji(int k) const { return std::fabs(o(k) - c(k)) < A / 30 && h(k) - l(k) > A / 30; }
    // The first branch wins if both hold, and 0 means that neither does.
    static int pick(bool first, int d1, bool second, int d2)
    {
        return first ? d1 : second ? d2 : 0;
    }

    // The case labels are row numbers of PATTERNS, with the row's code beside each. Moving or
    // inserting a row in the table means renumbering them here. A result of 1 or -1 is the
    // direction, 2 a hit without one.
    int rule(std::size_t row) const
    {
        const double a30 = A / 30, a65 = 0.65 * A;
        switch (row) {
        case 0: // AB
            return pick(
                doji(1) && white(0, A / 4) && l(0) > h(1) && black(2, A / 4) && l(2) > h(1), 1,
                doji(1) && black(0, A / 4) && h(0) < l(1) && white(2, A / 4) && h(2) < l(1), -1);
        case 1: // DC
            return white(1, A) && o(0) > h(1) && c(0) < mid(1) ? -1 : 0;
        case 2: // DS
            return pick(black(1, a65) && doji(0) && o(0) < c(1), 1,
                        white(1, a65) && doji(0) && o(0) > c(1), -1);
        case 3: // TG
            // The third bar closes inside the gap between the first two without filling it. In the
            // row TG the closes and opens are c(2) = 105 and o(1) = 103, and a close of 104 lies
            // between them; a close of 105 would fail.
            return pick(black(2, a65) && black(1, 0) && o(1) - c(1) < o(2) - c(2) && o(1) < c(2) &&
                            white(0, 0) && c(0) > o(1) && c(0) < c(2),
                        -1,
                        white(2, a65) && white(1, 0) && c(1) - o(1) < c(2) - o(2) && o(1) > c(2) &&
                            black(0, 0) && c(0) < o(1) && c(0) > c(2),
                        1);
        case 4: // DD
            // The close must be within A/60 of the high, 0.5 at ATR 30, with a range above 10, so
            // nearly the whole range lies below the body. The result is 2, as this row has no
            // direction.
            return doji(0) && h(0) - c(0) < a30 / 2 && h(0) - l(0) > A / 3 ? 2 : 0;
        case 5: // E
            return pick(black(1, a30) && o(1) - c(1) < A / 3 && o(0) < c(1) && c(0) > o(1), 1,
                        white(1, a30) && c(1) - o(1) < A / 3 && o(0) > c(1) && c(0) < o(1), -1);
        case 6: // ED
            // ED and ES differ only in the middle bar. A doji has a body below A/30, and ES wants
            // one above A/30, so the two cannot both hold, and a body of exactly A/30 gives
            // neither.
            return white(2, a65) && top(1) > c(2) && doji(1) && black(0, 0) && c(0) < mid(2) ? -1
                                                                                             : 0;
        case 7: // ES
            return white(2, a65) && top(1) > c(2) && absBody(1) > a30 && absBody(1) < A / 4 &&
                           black(0, 0) && c(0) < mid(2)
                       ? -1
                       : 0;
        case 8: { // TM
            // A long bar, three small ones against it, then a long bar that closes beyond the
            // first. The loop keeps the three within the high and low of the first bar, not within
            // its body.
            bool rising = white(4, a65) && white(0, a65) && c(0) > c(4);
            bool falling = black(4, a65) && black(0, a65) && c(0) < c(4);
            for (int k = 1; k <= 3; ++k) {
                rising = rising && black(k, 0) && o(k) - c(k) < A / 4 && o(k) < h(4) && c(k) > l(4);
                falling =
                    falling && white(k, 0) && c(k) - o(k) < A / 4 && c(k) < h(4) && o(k) > l(4);
            }
            return pick(rising, 1, falling, -1);
        }
        case 9: // W
            return pick(black(0, 0) && h(0) < l(1), -1, white(0, 0) && l(0) > h(1), 1);
        case 10: // GD
            return doji(0) && h(0) - c(0) > A / 3 && c(0) - l(0) < a30 ? -1 : 0;
        // The upper shadow may reach 2A/30, that is 2 at ATR 30, the body must lie between A/7 and
        // A/4, about 4.29 to 7.5, and the range must exceed 19.5. The bounds on body, shadow and
        // range together force a long lower shadow.
        case 11: // H
            return down && white(0, A / 7) && c(0) - o(0) < A / 4 && h(0) - c(0) < 2 * A / 30 &&
                           h(0) - l(0) > a65
                       ? 1
                       : 0;
        case 12: // HM
            // Close to H in shape, but for a black bar, with a smaller least body of A/30 and with
            // no trend asked for.
            return black(0, a30) && o(0) - c(0) < A / 4 && h(0) - o(0) < 2 * A / 30 &&
                           h(0) - l(0) > a65
                       ? -1
                       : 0;
        case 13: // HR
            // The whole second bar, shadows included, must lie inside the body of the first. HC
            // below asks this only of the second bar's body, so its shadows may stick out.
            return pick(
                white(0, a30) && c(0) - o(0) < A / 3 && black(1, a65) && h(0) < o(1) && l(0) > c(1),
                1,
                black(0, a30) && o(0) - c(0) < A / 3 && white(1, a65) && h(0) < c(1) && l(0) > o(1),
                -1);
        case 14: // HC
            return pick(black(1, a65) && doji(0) && top(0) < o(1) && bottom(0) > c(1), 1,
                        white(1, a65) && doji(0) && top(0) < c(1) && bottom(0) > o(1), -1);
        case 15: // IH
            return down && white(0, A / 7) && c(0) - o(0) < A / 4 && o(0) - l(0) < 2 * A / 30 &&
                           h(0) - l(0) > a65
                       ? 1
                       : 0;
        case 18: // M
            // Both shadows must be shorter than A/30. The colour alone gives the direction.
            return absBody(0) > A / 3 && h(0) - top(0) < a30 && bottom(0) - l(0) < a30
                       ? (c(0) > o(0) ? 1 : -1)
                       : 0;
        case 16: // K
            // The second bar must open beyond the first bar's open by more than A/4. After an open
            // of 100 that means below 92.5 at ATR 30, so 92 passes and 92.5 does not. Only the
            // first body has to be long; the second needs no more than A/30.
            return pick(
                white(1, A / 3) && h(1) - c(1) < a30 && o(1) - l(1) < a30 && black(0, a30) &&
                    o(0) < o(1) - A / 4 && h(0) - o(0) < a30 && c(0) - l(0) < a30,
                -1,
                black(1, A / 3) && h(1) - o(1) < a30 && c(1) - l(1) < a30 && white(0, a30) &&
                    o(0) > o(1) + A / 4 && h(0) - c(0) < a30 && o(0) - l(0) < a30,
                1);
        case 17: { // LS
            const double r = h(0) - l(0);
            // A shadow must take more than 0.7 of the range, so the two branches cannot both hold.
            // A range of 40 wants a shadow above 28: an upper one of 39 passes and one of 28 does
            // not.
            return pick(r > A / 2.5 && h(0) - top(0) > 0.7 * r, -1,
                        r > A / 2.5 && bottom(0) - l(0) > 0.7 * r, 1);
        }
        case 19: // MD
            // For MD the middle bar need only open below the close of the first, while MS below
            // wants its whole body there. In both the last bar opens above the middle body and
            // closes above the middle of the first.
            return down && black(2, a65) && doji(1) && o(1) < c(2) && white(0, 0) &&
                           o(0) > top(1) && c(0) > mid(2)
                       ? 1
                       : 0;
        case 20: // MS
            return down && black(2, a65) && absBody(1) > a30 && absBody(1) < A / 6 &&
                           top(1) < c(2) && white(0, 0) && o(0) > top(1) && c(0) > mid(2)
                       ? 1
                       : 0;
        case 21: // N
            // A small white bar that climbs back only to the low of the bar before it. With that
            // low at 104 a close of 103 is 1 away and passes, while 102 is exactly 2A/30 = 2 away
            // and fails.
            return black(1, a65) && white(0, 0) && c(0) - o(0) < A / 5 &&
                           std::fabs(c(0) - l(1)) < 2 * A / 30
                       ? -1
                       : 0;
        case 22: // P
            return down && black(1, A / 3) && o(0) < l(1) && c(0) > mid(1) ? 1 : 0;
        case 23: // SS
            // Takes either colour, where IH takes only white. A white bar of this shape is SS in
            // an uptrend and IH in a downtrend, which the rows below use with one and the same
            // bar.
            return up && absBody(0) > A / 7 && absBody(0) < A / 4 &&
                           bottom(0) - l(0) < 2 * A / 30 && h(0) - l(0) > a65
                       ? -1
                       : 0;
        case 24: // ST
            return absBody(0) > a30 && absBody(0) < A / 7 && h(0) - top(0) > absBody(0) &&
                           bottom(0) - l(0) > absBody(0)
                       ? 2
                       : 0;
        case 25: // 3B
            // Three long black bars, each opening within the body of the one before and closing
            // less than A/8 above its low. 3W is the same upside down.
            return black(2, a65) && black(1, a65) && black(0, a65) && c(2) - l(2) < A / 8 &&
                           c(1) - l(1) < A / 8 && c(0) - l(0) < A / 8 && o(1) < o(2) &&
                           o(1) > c(2) && o(0) < o(1) && o(0) > c(1)
                       ? -1
                       : 0;
        case 26: // 3W
            return white(2, a65) && white(1, a65) && white(0, a65) && h(2) - c(2) < A / 8 &&
                           h(1) - c(1) < A / 8 && h(0) - c(0) < A / 8 && o(1) < c(2) &&
                           o(1) > o(2) && o(0) < c(1) && o(0) > o(1)
                       ? 1
                       : 0;
        case 27: { // 3S
            const bool dojis = doji(2) && doji(1) && doji(0);
            // The middle body must clear both neighbours, and the trend must lead up to it: a star
            // above its neighbours needs an uptrend, one below them a downtrend.
            return pick(dojis && up && bottom(1) > top(2) && bottom(1) > top(0), -1,
                        dojis && down && top(1) < bottom(2) && top(1) < bottom(0), 1);
        }
        case 28: // T
            // The two branches are not mirror images: the white bar needs a body above 3A/30, 3 at
            // ATR 30, while the black one may be of any size above 0.
            return pick(down && black(1, a65) && white(0, 3 * A / 30) &&
                            std::fabs(l(0) - l(1)) < a30,
                        1, up && white(1, a65) && black(0, 0) && std::fabs(h(0) - h(1)) < a30, -1);
        default:
            // Reached by the row D, which all() answers before it would call this.
            return 0;
        }
    }
};

} // namespace

// Lets a QTest data column hold a Five and QFETCH read it back.
Q_DECLARE_METATYPE(Five)

class TestPatterns : public QObject
{
    Q_OBJECT

private slots:
    void table()
    {
        QCOMPARE(PATTERNS.size(), std::size_t(30));
        QCOMPARE(PATTERNS.front().mCode, QStringLiteral("AB"));
        QCOMPARE(PATTERNS.back().mCode, QStringLiteral("D"));
        // Stays at -1 if no such name is found, which passes the last check as well.
        qsizetype lastDoji = -1;
        for (std::size_t i = 0; i < PATTERNS.size(); ++i) {
            QCOMPARE(PATTERNS[i].mDirection, 0);
            if (PATTERNS[i].mCode != QLatin1String("D") &&
                PATTERNS[i].mName.contains(QLatin1String("Doji")))
                lastDoji = qsizetype(i);
        }
        // D has to come after each row with "Doji" in its name, because it looks only at the hits
        // made before it.
        QVERIFY(lastDoji < 29);
    }

    // Most rules have a row that matches and one that puts a price exactly on a bound, where
    // strict comparisons must fail. The bars are given oldest first and the trend as in
    // PatternHost. Where found is false the direction is not compared.
    void rules_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Five>("bars");
        QTest::addColumn<int>("trend");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("direction");
        auto row = [](const char *name, const char *code, Five five, int trend, bool found,
                      int dir) {
            QTest::newRow(name) << QString::fromLatin1(code) << five << trend << found << dir;
        };
        const Ohlc f = flat;
        row("W down", "W", {f, f, f, {105, 110, 105, 108}, {104, 104.9, 100, 101}}, 0, true, -1);
        // The low of the bar before is 105. A high of 104.9 leaves a gap, while 105 only touches
        // it.
        row("W down: high at low", "W", {f, f, f, {105, 110, 105, 108}, {104, 105, 100, 101}}, 0,
            false, 0);
        row("W up", "W", {f, f, f, {100, 105, 99, 102}, {106, 110, 105.5, 108}}, 0, true, 1);
        row("W up: low at high", "W", {f, f, f, {100, 105, 99, 102}, {106, 110, 105, 108}}, 0,
            false, 0);
        row("M white", "M", {f, f, f, f, {100, 111, 99.5, 110.5}}, 0, true, 1);
        row("M black", "M", {f, f, f, f, {110.5, 111, 99.5, 100}}, 0, true, -1);
        // A body of 110 - 100 = 10 is exactly A/3. The row M white passes with 10.5.
        row("M body at A/3", "M", {f, f, f, f, {100, 110.5, 99.5, 110}}, 0, false, 0);
        row("LS upper", "LS", {f, f, f, f, {100, 140, 100, 101}}, 0, true, -1);
        row("LS upper at 0.7", "LS", {f, f, f, f, {100, 140, 100, 112}}, 0, false, 0);
        row("LS lower", "LS", {f, f, f, f, {139, 140, 100, 140}}, 0, true, 1);
        row("D", "D", {f, f, f, f, {100, 102, 99, 100.5}}, 0, true, 0);
        row("D range at A/30", "D", {f, f, f, f, {100, 100.5, 99.5, 100}}, 0, false, 0);
        row("DS up", "DS", {f, f, f, {120, 121, 99, 100}, {99, 100, 98, 99.5}}, 0, true, 1);
        // The body is 119.5 - 100 = 19.5, exactly 0.65 A.
        row("DS body at 0.65A", "DS", {f, f, f, {119.5, 121, 99, 100}, {99, 100, 98, 99.5}}, 0,
            false, 0);
        row("E up", "E", {f, f, f, {105, 106, 99, 100}, {99, 107, 98, 106}}, 0, true, 1);
        row("E open at close", "E", {f, f, f, {105, 106, 99, 100}, {100, 107, 98, 106}}, 0, false,
            0);
        row("HM", "HM", {f, f, f, f, {120, 121, 100, 115}}, 0, true, -1);
        row("HM range at 0.65A", "HM", {f, f, f, f, {120, 121, 101.5, 115}}, 0, false, 0);
        row("H", "H", {f, f, f, f, {115, 121, 100, 120}}, -1, true, 1);
        row("H no downtrend", "H", {f, f, f, f, {115, 121, 100, 120}}, 0, false, 0);
        row("H range at 0.65A", "H", {f, f, f, f, {115, 121, 101.5, 120}}, -1, false, 0);
        row("ST", "ST", {f, f, f, f, {100, 105, 97, 102}}, 0, true, 0);
        row("ST shadow at body", "ST", {f, f, f, f, {100, 104, 97, 102}}, 0, false, 0);
        row("3W", "3W", {f, f, {100, 121, 99, 120}, {110, 131, 109, 130}, {120, 141, 119, 140}}, 0,
            true, 1);
        // The upper shadow of the last bar is 143.75 - 140 = 3.75, which is exactly A/8.
        row("3W shadow at A/8", "3W",
            {f, f, {100, 121, 99, 120}, {110, 131, 109, 130}, {120, 143.75, 119, 140}}, 0, false,
            0);
        row("3B", "3B", {f, f, {140, 141, 119, 120}, {130, 131, 109, 110}, {120, 121, 99, 100}}, 0,
            true, -1);
        row("3B shadow at A/8", "3B",
            {f, f, {140, 141, 119, 120}, {130, 131, 109, 110}, {120, 121, 96.25, 100}}, 0, false,
            0);
        const Ohlc tm4{100, 126, 99, 125};
        row("TM", "TM",
            {tm4,
             {115, 116, 109, 110},
             {113, 114, 107, 108},
             {111, 112, 105, 106},
             {106, 131, 105, 130}},
            0, true, 1);
        row("TM body at 0.65A", "TM",
            {tm4,
             {115, 116, 109, 110},
             {113, 114, 107, 108},
             {111, 112, 105, 106},
             {106, 126, 105, 125.5}},
            0, false, 0);
        row("GD", "GD", {f, f, f, f, {100.25, 115, 99.5, 100}}, 0, true, -1);
        row("GD upper at A/3", "GD", {f, f, f, f, {100.25, 110, 99.5, 100}}, 0, false, 0);
        row("DD", "DD", {f, f, f, f, {99.75, 100.25, 85, 100}}, 0, true, 0);
        row("DD range at A/3", "DD", {f, f, f, f, {99.75, 100.25, 90.25, 100}}, 0, false, 0);
        row("ES", "ES", {f, f, {100, 126, 99, 125}, {126, 129, 125, 128}, {124, 125, 109, 110}}, 0,
            true, -1);
        row("ES body at A/4", "ES",
            {f, f, {100, 126, 99, 125}, {126, 134, 125, 133.5}, {124, 125, 109, 110}}, 0, false, 0);
        // The middle body of 1 is on the lower bound, as 7.5 in the row above is on the upper one.
        row("ES body at A/30", "ES",
            {f, f, {100, 126, 99, 125}, {126, 128, 125, 127}, {124, 125, 109, 110}}, 0, false, 0);
        row("AB", "AB", {f, f, {120, 121, 105, 110}, {100, 101, 99, 100.5}, {102, 113, 101.5, 112}},
            0, true, 1);
        row("AB low at high", "AB",
            {f, f, {120, 121, 105, 110}, {100, 101, 99, 100.5}, {102, 113, 101, 112}}, 0, false, 0);
        row("HC", "HC", {f, f, f, {130, 131, 99, 100}, {110, 112, 108, 110.5}}, 0, true, 1);
        row("HC not doji", "HC", {f, f, f, {130, 131, 99, 100}, {110, 110.5, 109.5, 110}}, 0, false,
            0);
        row("HR", "HR", {f, f, f, {130, 131, 99, 100}, {105, 112, 104, 110}}, 0, true, 1);
        row("HR body at A/3", "HR", {f, f, f, {130, 131, 99, 100}, {105, 116, 104, 115}}, 0, false,
            0);
        row("K", "K", {f, f, f, {100, 115.5, 99.5, 115}, {92, 92.5, 84.5, 85}}, 0, true, -1);
        row("K gap at A/4", "K", {f, f, f, {100, 115.5, 99.5, 115}, {92.5, 93, 84.5, 85}}, 0, false,
            0);
        row("N", "N", {f, f, f, {130, 131, 104, 105}, {101, 104, 100, 103}}, 0, true, -1);
        row("N close at 2A/30", "N", {f, f, f, {130, 131, 104, 105}, {101, 104, 100, 102}}, 0,
            false, 0);
        row("P", "P", {f, f, f, {120, 121, 104, 105}, {103, 114, 102, 113}}, -1, true, 1);
        row("P close at mid", "P", {f, f, f, {120, 121, 104, 105}, {103, 114, 102, 112.5}}, -1,
            false, 0);
        row("SS", "SS", {f, f, f, f, {100, 121, 99, 105}}, 1, true, -1);
        row("SS no uptrend", "SS", {f, f, f, f, {100, 121, 99, 105}}, 0, false, 0);
        row("IH", "IH", {f, f, f, f, {100, 121, 99, 105}}, -1, true, 1);
        row("IH lower at 2A/30", "IH", {f, f, f, f, {100, 121, 98, 105}}, -1, false, 0);
        row("T", "T", {f, f, f, {130, 131, 100, 105}, {101, 111, 100.5, 110}}, -1, true, 1);
        row("T lows A/30 apart", "T", {f, f, f, {130, 131, 100, 105}, {101, 111, 101, 110}}, -1,
            false, 0);
        row("T stop at close", "T", {f, f, f, {130, 131, 100, 105}, {101, 111, 100.5, 110}}, 0,
            false, 0);
        row("DC", "DC", {f, f, f, {100, 136, 99, 135}, {137, 138, 116, 117}}, 0, true, -1);
        row("DC open at high", "DC", {f, f, f, {100, 136, 99, 135}, {136, 138, 116, 117}}, 0, false,
            0);
        row("TG", "TG", {f, f, {130, 131, 104, 105}, {103, 104, 94, 95}, {96, 105, 95, 104}}, 0,
            true, -1);
        row("TG close at close", "TG",
            {f, f, {130, 131, 104, 105}, {103, 104, 94, 95}, {96, 106, 95, 105}}, 0, false, 0);
        row("ED", "ED", {f, f, {100, 126, 99, 125}, {126, 127, 125.5, 126.5}, {124, 125, 109, 110}},
            0, true, -1);
        row("ED not doji", "ED",
            {f, f, {100, 126, 99, 125}, {126, 126.5, 125.5, 126}, {124, 125, 109, 110}}, 0, false,
            0);
        row("MD", "MD", {f, f, {125, 126, 99, 100}, {98, 99, 97.5, 98.5}, {99, 116, 98.5, 115}}, -1,
            true, 1);
        row("MD close at mid", "MD",
            {f, f, {125, 126, 99, 100}, {98, 99, 97.5, 98.5}, {99, 116, 98.5, 112.5}}, -1, false,
            0);
        row("MS", "MS", {f, f, {125, 126, 99, 100}, {95, 98, 94, 97}, {98, 116, 97, 115}}, -1, true,
            1);
        row("MS body at A/6", "MS",
            {f, f, {125, 126, 99, 100}, {92, 98, 91, 97}, {98, 116, 97, 115}}, -1, false, 0);
        // Three dojis with a body of 0.5 and a range of 1.5. The middle body, 102 to 102.5, lies
        // clear above the 100 to 100.5 of its neighbours.
        const Five tri{
            f, f, {100, 101, 99.5, 100.5}, {102, 103, 101.5, 102.5}, {100, 101, 99.5, 100.5}};
        row("3S", "3S", tri, 1, true, -1);
        row("3S no uptrend", "3S", tri, 0, false, 0);
        // The second branches: the first ones mirrored (each price p read as 200 - p).
        auto mirrored = [&row](const char *name, const char *code, Five five, int trend, int dir) {
            // High and low change places, since the highest price becomes the lowest: a bar of
            // 105, 106, 99, 100 turns into 95, 101, 94, 100. Flat bars at 100 map onto themselves,
            // so the filler stays as it is.
            for (Ohlc &b : five)
                b = {200 - b.o, 200 - b.l, 200 - b.h, 200 - b.c};
            // trend and dir are those of the unmirrored case and are negated here, so the calls
            // below state the opposite of what they expect. T down is given -1 and 1 and is tested
            // in an uptrend for direction -1.
            row(name, code, five, -trend, true, -dir);
        };
        mirrored("AB down", "AB",
                 {f, f, {120, 121, 105, 110}, {100, 101, 99, 100.5}, {102, 113, 101.5, 112}}, 0, 1);
        mirrored("DS down", "DS", {f, f, f, {120, 121, 99, 100}, {99, 100, 98, 99.5}}, 0, 1);
        mirrored("TG up", "TG",
                 {f, f, {130, 131, 104, 105}, {103, 104, 94, 95}, {96, 105, 95, 104}}, 0, -1);
        mirrored("E down", "E", {f, f, f, {105, 106, 99, 100}, {99, 107, 98, 106}}, 0, 1);
        mirrored("TM down", "TM",
                 {tm4,
                  {115, 116, 109, 110},
                  {113, 114, 107, 108},
                  {111, 112, 105, 106},
                  {106, 131, 105, 130}},
                 0, 1);
        mirrored("HR down", "HR", {f, f, f, {130, 131, 99, 100}, {105, 112, 104, 110}}, 0, 1);
        mirrored("HC down", "HC", {f, f, f, {130, 131, 99, 100}, {110, 112, 108, 110.5}}, 0, 1);
        mirrored("K up", "K", {f, f, f, {100, 115.5, 99.5, 115}, {92, 92.5, 84.5, 85}}, 0, -1);
        mirrored("3S up", "3S", tri, 1, -1);
        mirrored("T down", "T", {f, f, f, {130, 131, 100, 105}, {101, 111, 100.5, 110}}, -1, 1);
    }

    // Switches on only the code of the row, so other patterns that the same bars form do not
    // disturb the count.
    void rules()
    {
        QFETCH(QString, code);
        QFETCH(Five, bars);
        QFETCH(int, trend);
        QFETCH(bool, found);
        QFETCH(int, direction);
        const PatternHost h(bars, trend);
        const auto result = detect(h, {{code, true}});
        QCOMPARE(result.size(), std::size_t(found ? 1 : 0));
        if (found) {
            QCOMPARE(result[0].mCode, code);
            QCOMPARE(result[0].mDirection, direction);
        }
    }

    // Every row above is a starting point: each price of the five bars, the volatility unit
    // and the trend are moved in quarter points across the bounds of every rule, and all
    // thirty rules must give what the table states at each step (a bound moved, made
    // inclusive or compared with another price shows where the two part).
    void boundarySweep_data() { rules_data(); }

    void boundarySweep()
    {
        QFETCH(Five, bars);
        QFETCH(int, trend);
        PatternHost h(bars, trend);
        // Runs both versions on the present state of h. An empty string means they agree;
        // otherwise it lists the codes with their directions. The order of the hits is compared
        // too.
        auto mismatch = [&h]() -> QString {
            const double before = h.host.mBars[4].mClose;
            const double stop = h.trend.mValues[4].value();
            // The trend is worked out anew because the sweep moves the close of bar 4 while its
            // stop stays. A stop 50 away is out of reach of the 40 points moved, but a stop at the
            // close turns into an up or down trend at the first quarter step.
            const int side = stop < before ? 1 : stop > before ? -1 : 0;
            const auto expected = ReferenceRules(h.host.mBars, 5, h.atr.mValues[5].value(), side).all();
            std::vector<std::pair<QString, int>> got;
            for (const Pattern &p : detect(h, {}, true))
                got.emplace_back(p.mCode, p.mDirection);
            if (got == expected)
                return {};
            QStringList a, b;
            for (const auto &[code, d] : expected)
                a << code + QString::number(d);
            for (const auto &[code, d] : got)
                b << code + QString::number(d);
            return QStringLiteral("rules %1, found %2").arg(a.join(u' '), b.join(u' '));
        };
        const char *names[] = {"open", "high", "low", "close"};
        double Bar::*prices[] = {&Bar::mOpen, &Bar::mHigh, &Bar::mLow, &Bar::mClose};
        // Starts at 1, since bar 0 is filler in front of the five bars of the row.
        for (std::size_t k = 1; k < h.host.mBars.size(); ++k) {
            Bar &bar = h.host.mBars[k];
            for (int p = 0; p < 4; ++p) {
                const double base = bar.*prices[p];
                // 160 steps of 0.25 move the price 40 points either way, more than the largest
                // bound, A = 30.
                for (int step = -160; step <= 160; ++step) {
                    bar.*prices[p] = base + 0.25 * step;
                    // Skips candles that cannot exist, with a high or low inside the body. The
                    // price may be left moved here, as the next step sets it from base again.
                    if (bar.mHigh < std::max(bar.mOpen, bar.mClose) ||
                        bar.mLow > std::min(bar.mOpen, bar.mClose))
                        continue;
                    const QString failed = mismatch();
                    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("bar %1 %2 at %3: %4")
                                                              .arg(5 - k)
                                                              .arg(QLatin1String(names[p]))
                                                              .arg(bar.*prices[p])
                                                              .arg(failed)));
                }
                // Only one price may differ from the row at a time. The trend and ATR loops below
                // also rely on the bars being back as they were.
                bar.*prices[p] = base;
            }
        }
        for (int side : {-1, 0, 1}) {
            // Measured from the restored close of bar 4, with the same 50 points as in
            // PatternHost.
            h.trend.mValues[4] = h.host.mBars[4].mClose - 50.0 * side;
            for (int quarter = 1; quarter <= 240; ++quarter) {
                // Runs the ATR from 0.25 to 60 with the prices held still, so all the bounds move
                // together across the fixed bars.
                h.atr.mValues.assign(h.host.mBars.size(), 0.25 * quarter);
                const QString failed = mismatch();
                QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("trend %1, ATR %2: %3")
                                                          .arg(side)
                                                          .arg(0.25 * quarter)
                                                          .arg(failed)));
            }
        }
    }

    void switches_data()
    {
        QTest::addColumn<bool>("useAll");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("found");
        QTest::newRow("all off") << false << false << false;
        QTest::newRow("switched on") << false << true << true;
        QTest::newRow("use all") << true << false << true;
    }

    void switches()
    {
        QFETCH(bool, useAll);
        QFETCH(bool, on);
        QFETCH(bool, found);
        const Ohlc f = flat;
        const PatternHost h({f, f, f, f, {100, 111, 99.5, 110.5}}, 0);
        // use all must win over a switch that is off, which the third row of the data checks.
        const auto result = detect(h, {{"M", on}}, useAll);
        bool hasM = false;
        for (const Pattern &p : result)
            hasM = hasM || p.mCode == QLatin1String("M");
        QCOMPARE(hasM, found);
        // A code missing from the map is off.
        QCOMPARE(detect(h, {{"W", true}}).size(), std::size_t(0));
    }

    void tableOrderAndDoji()
    {
        const Ohlc f = flat;
        // Harami cross: no "Doji" in its name, so "D" is found after it.
        const PatternHost cross({f, f, f, {130, 131, 99, 100}, {110, 112, 108, 110.5}}, 0);
        // D comes first in the switch list but second in the result: the table sets the order, not
        // the list.
        const auto both = detect(cross, {{"D", true}, {"HC", true}});
        QCOMPARE(both.size(), std::size_t(2));
        QCOMPARE(both[0].mCode, QStringLiteral("HC"));
        QCOMPARE(both[1].mCode, QStringLiteral("D"));
        // Doji star found first keeps "D" out.
        const PatternHost star({f, f, f, {120, 121, 99, 100}, {99, 100, 98, 99.5}}, 0);
        const auto one = detect(star, {{"D", true}, {"DS", true}});
        QCOMPARE(one.size(), std::size_t(1));
        QCOMPARE(one[0].mCode, QStringLiteral("DS"));
    }

    // The scanner skips rules by conditions they share and keeps its hits as bits;
    // over a long series it must report what the rules give one by one.
    void scannerMatchesPlainRules_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("trendOn");
        QTest::addColumn<bool>("fixedAtr");
        QTest::addColumn<bool>("withNaN");
        QTest::addColumn<quint32>("rows"); // 0: all, through useAllPatterns
        QTest::newRow("all, trend off, ATR 30") << 1u << false << true << false << 0u;
        QTest::newRow("all, trend on, ATR 30") << 2u << true << true << false << 0u;
        QTest::newRow("all, trend off, ATR varies") << 3u << false << false << false << 0u;
        QTest::newRow("all, trend on, NaN") << 4u << true << false << true << 0u;
        // The bits left out are 2, 4, 6, 10 and 19, the rows DS, DD, ED, GD and MD. With those
        // off, D must be reported even on bars where one of them would have matched.
        QTest::newRow("doji rows off, D on") << 5u << false << true << false << 0x3ff7fbabu;
        // Bits 1, 3, 5 and so on up to 29, so D is on while DS, DD, ED, GD and MD are not all
        // switched with it.
        QTest::newRow("odd rows") << 6u << true << true << false << 0x2aaaaaaau;
        QTest::newRow("D only") << 7u << false << true << false << (1u << 29);
    }

    void scannerMatchesPlainRules()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, trendOn);
        QFETCH(bool, fixedAtr);
        QFETCH(bool, withNaN);
        QFETCH(quint32, rows);
        const RandomSeries series(seed, 100000, trendOn, fixedAtr, withNaN);
        std::vector<std::pair<QString, bool>> on;
        // With rows = 0 each entry here is off, so the hits come from the use-all switch alone.
        for (std::size_t r = 0; r < PATTERNS.size(); ++r)
            on.emplace_back(PATTERNS[r].mCode, (rows & (1u << r)) != 0);
        const PatternSwitchState switches{rows == 0, &on};
        // 1u << 30 less 1 sets the 30 lowest bits, one for each row. The form holds only while the
        // table has fewer than 32 rows.
        const quint32 tested = rows == 0 ? (1u << PATTERNS.size()) - 1 : rows;
        // One scanner serves the whole series, so anything it carries from bar to bar is tested as
        // well. The series, the switches and the list are declared before it and so outlive it.
        const PatternScanner scanner(series.host, switches, series.host.mBars);
        std::array<int, 30> hits{};
        // Bar 5 has the four bars before it that the longest rule reads. With the Trend off, bars
        // 5 to 8 still lack the closes needed for a trend, so that edge is covered too.
        for (qint64 i = 5; i < qint64(series.host.mBars.size()); ++i) {
            const auto expected = plainRules(series, tested, i);
            const auto found = scanner.at(i);
            std::vector<std::pair<QString, int>> got;
            for (const Pattern &p : found)
                got.emplace_back(p.mCode, p.mDirection);
            if (got != expected) {
                QStringList a, b;
                for (const auto &[code, d] : expected)
                    a << code + QString::number(d);
                for (const auto &[code, d] : got)
                    b << code + QString::number(d);
                QFAIL(qPrintable(QStringLiteral("bar %1: rules %2, scanner %3")
                                     .arg(i)
                                     .arg(a.join(u' '), b.join(u' '))));
            }
            for (const Pattern &p : found) {
                for (std::size_t r = 0; r < PATTERNS.size(); ++r)
                    hits[r] += PATTERNS[r].mCode == p.mCode;
            }
        }
        // The comparison only means something where the patterns occur.
        if (rows == 0 && fixedAtr) {
            // Asked only of the series with all rows on and a fixed ATR. A change to RandomSeries
            // that makes a pattern too rare fails here instead of quietly testing nothing.
            for (std::size_t r = 0; r < PATTERNS.size(); ++r)
                QVERIFY2(hits[r] >= 3, qPrintable(PATTERNS[r].mCode + QString::number(hits[r])));
        }
    }

    void noVolatility()
    {
        const Ohlc f = flat;
        PatternHost h({f, f, f, f, {100, 111, 99.5, 110.5}}, 0);
        // The last value belongs to the tested bar, which matches M at ATR 30, so the empty result
        // comes from the ATR alone.
        h.atr.mValues.back() = 0.0;
        QCOMPARE(detect(h, {}, true).size(), std::size_t(0));
        h.atr.mValues.back() = kNone;
        QCOMPARE(detect(h, {}, true).size(), std::size_t(0));
    }

    // With the Trend off the tests read closes 5 to 9 bars back: an index
    // where those do not exist is in neither trend, and nothing is read.
    void trendOffLookBack_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("down");
        // The farthest close is 9 bars back. Index 8 would need bar -1, while index 9 reaches
        // exactly bar 0 and is the first that can be in a trend.
        QTest::newRow("index 4") << 4 << false;
        QTest::newRow("index 8") << 8 << false;
        QTest::newRow("index 9") << 9 << true;
    }

    void trendOffLookBack()
    {
        QFETCH(int, index);
        QFETCH(bool, down);
        FakeIndicatorHost host;
        for (int i = 0; i < 10; ++i) {
            // Closes fall by 10 a bar from 200 to 110, so wherever there is enough history the
            // answer is a downtrend, and an uptrend is wrong at each index.
            const double c = 200.0 - 10.0 * i;
            host.mBars.push_back(makeBar(i, c, c, c, c));
        }
        ATRIndicator atr;
        atr.mEnabled = true;
        atr.mValues.assign(host.mBars.size(), 5.0);
        host.mIndicators = {&atr};
        QCOMPARE(isDowntrend(host, index, host.mBars), down);
        QVERIFY(!isUptrend(host, index, host.mBars));
    }

    void shiftPos_data()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("maxY");
        QTest::addColumn<double>("expected");
        // The starting y is 100 and a radius of 5 moves it by 12. Position 2 goes to 112, which is
        // lower on the screen as y grows downwards, and position 1 to 88.
        QTest::newRow("even moves down") << 5.0 << 2 << 0.0 << 500.0 << 112.0;
        QTest::newRow("odd moves up") << 5.0 << 1 << 0.0 << 500.0 << 88.0;
        // The wanted 112 lies past the maximum of 105 and stops there, as 88 stops at 95 in the
        // next row.
        QTest::newRow("clamped at max") << 5.0 << 2 << 0.0 << 105.0 << 105.0;
        QTest::newRow("clamped at min") << 5.0 << 1 << 95.0 << 500.0 << 95.0;
        QTest::newRow("unbounded") << 5.0 << 2 << -inf << inf << 112.0;
        // An infinite radius with NaN bounds must leave the mark at 100 and not yield an infinite
        // or NaN position.
        QTest::newRow("endless overlap, no bounds") << inf << 2 << nan << nan << 100.0;
    }

    void shiftPos()
    {
        QFETCH(double, radius);
        QFETCH(int, position);
        QFETCH(double, minY);
        QFETCH(double, maxY);
        QFETCH(double, expected);
        // With nothing placed yet there is nothing to avoid, so the y comes back unchanged in each
        // row.
        QCOMPARE(shiftPatternPos({}, 0, 100, radius, position, minY, maxY), 100.0);
        // A mark at the very point asked for, so the two overlap at any radius used here.
        const std::vector<QPointF> placed{{0, 100}};
        QCOMPARE(shiftPatternPos(placed, 0, 100, radius, position, minY, maxY), expected);
    }
};

// Runs the tests without a GUI. The class is declared in a .cpp, so its moc output has to be
// included below it, or its meta-object code would not be linked in.
QTEST_GUILESS_MAIN(TestPatterns)
#include "tst_patterns.moc"
