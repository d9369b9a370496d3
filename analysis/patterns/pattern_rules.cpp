/*
 * Decides which table rows hold at one bar by comparing bodies, shadows and gaps with fractions of
 * the ATR. scanPatternRules builds one Candles view of the bar, lets candidateRows strike out rows
 * that cannot hold, and runs the remaining rules through ruleAt in table order while addHit
 * collects the results. The order matters because the last rule, doji, reads the hits gathered
 * before it. Row numbers tie the table, ruleAt and candidateRows together, so a change to a rule's
 * conditions has to be checked against its line in candidateRows.
 */
#include "analysis/patterns/pattern_rules.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The shorthands of the rules over bar k places before the bar under test.
// Every comparison is strict; one with NaN is false. The thresholds most rules
// share are worked out once per bar, with the same arithmetic as written.
class Candles
{
public:
    // Holds a reference to the context and a pointer into its bars, so it must not outlive either.
    // With an ATR of 3 the shared thresholds are 0.1, 1, 0.75 and 1.95.
    explicit Candles(const PatternContext &ctx)
        : A(ctx.atr), a30(A / 30), a3(A / 3), a4(A / 4), a65(0.65 * A), mCtx(ctx),
          mBar(ctx.bars.data() + ctx.index)
    {}

    const double A;
    const double a30; // A / 30
    const double a3;  // A / 3
    const double a4;  // A / 4
    const double a65; // 0.65 * A

    // The caller keeps index at 5 or more, and no rule looks back further than 4.
    [[nodiscard]] const Bar &b(int k) const { return mBar[-k]; }
    [[nodiscard]] double o(int k) const { return b(k).mOpen; }
    [[nodiscard]] double h(int k) const { return b(k).mHigh; }
    [[nodiscard]] double l(int k) const { return b(k).mLow; }
    [[nodiscard]] double c(int k) const { return b(k).mClose; }
    [[nodiscard]] double body(int k) const { return c(k) - o(k); }
    [[nodiscard]] double absBody(int k) const { return std::fabs(body(k)); }
    [[nodiscard]] double range(int k) const { return h(k) - l(k); }
    [[nodiscard]] double top(int k) const { return std::max(o(k), c(k)); }
    [[nodiscard]] double bottom(int k) const { return std::min(o(k), c(k)); }
    [[nodiscard]] double mid(int k) const { return (o(k) + c(k)) / 2; }
    // With t at 0 this asks only for a close above the open; a bar that closes where it opened is
    // neither white nor black.
    [[nodiscard]] bool white(int k, double t) const { return c(k) - o(k) > t; }
    [[nodiscard]] bool black(int k, double t) const { return o(k) - c(k) > t; }
    [[nodiscard]] bool doji(int k) const { return b(k).isDoji(a30); }
    // The trend of the bar before the bar under test, told once per bar.
    [[nodiscard]] bool up() const { return side() == 1; }
    [[nodiscard]] bool down() const { return side() == -1; }

private:
    // Looks the trend up at the first question and keeps it for the other rules of the bar. Rules
    // put up() and down() last in their conditions, so the lookup is made only once the shape
    // fits.
    [[nodiscard]] int side() const
    {
        if (mSide == kUnknown)
            mSide = trendSide(mCtx.trend, mCtx.index - 1, mCtx.bars);
        return mSide;
    }

    // Lies outside the -1, 0 and 1 that trendSide returns, so a stored 0 is not looked up again.
    static constexpr int kUnknown = 2;
    const PatternContext &mCtx;
    const Bar *mBar; // the bar under test
    mutable int mSide = kUnknown;
};

// 0 when the rule fails, else the direction it reports (2 for a neutral hit).
constexpr int kNeutral = kPatternNeutral;

// The doji must be cut off from both neighbours by full gaps, shadows included: for the bullish
// case both lows lie above its high.
int abandonedBaby(const Candles &x)
{
    if (x.doji(1) && x.white(0, x.a4) && x.l(0) > x.h(1) && x.black(2, x.a4) && x.l(2) > x.h(1))
        return 1;
    if (x.doji(1) && x.black(0, x.a4) && x.h(0) < x.l(1) && x.white(2, x.a4) && x.h(2) < x.l(1))
        return -1;
    return 0;
}

// Needs an open above the previous high and a close below the middle of the previous body. After a
// bar from 100 to 104 with a high of 105 and an ATR of 3, an open at 106 and a close at 101
// qualify, since 101 is under 102.
int darkCloud(const Candles &x)
{
    return x.white(1, x.A) && x.o(0) > x.h(1) && x.c(0) < x.mid(1) ? -1 : 0;
}

// Only the doji's open is compared with the previous close, so the shadows of the two bars may
// overlap.
int dojiStar(const Candles &x)
{
    const double t = x.a65;
    if (x.black(1, t) && x.doji(0) && x.o(0) < x.c(1))
        return 1;
    if (x.white(1, t) && x.doji(0) && x.o(0) > x.c(1))
        return -1;
    return 0;
}

// The last bar must close inside the gap between the first two bodies without filling it. With
// white bodies 100 to 104 and 106 to 108, a black bar closing at 105 gives the bullish case,
// provided the first body is long enough for the ATR.
int tasukiGap(const Candles &x)
{
    const double t = x.a65;
    if (x.black(2, t) && x.black(1, 0) && x.o(1) - x.c(1) < x.o(2) - x.c(2) && x.o(1) < x.c(2) &&
        x.white(0, 0) && x.c(0) > x.o(1) && x.c(0) < x.c(2))
        return -1;
    if (x.white(2, t) && x.white(1, 0) && x.c(1) - x.o(1) < x.c(2) - x.o(2) && x.o(1) > x.c(2) &&
        x.black(0, 0) && x.c(0) < x.o(1) && x.c(0) > x.c(2))
        return 1;
    return 0;
}

// The upper shadow must stay under A / 60 while the whole bar spans more than A / 3, so nearly all
// of its length lies below the close.
int dragonflyDoji(const Candles &x)
{
    return x.doji(0) && x.h(0) - x.c(0) < x.a30 / 2 && x.h(0) - x.l(0) > x.a3 ? kNeutral : 0;
}

// The first body must be small, between A / 30 and A / 3. The second needs no size test, as
// opening and closing beyond both ends already makes it the larger one.
int engulfing(const Candles &x)
{
    if (x.black(1, x.a30) && x.o(1) - x.c(1) < x.a3 && x.o(0) < x.c(1) && x.c(0) > x.o(1))
        return 1;
    if (x.white(1, x.a30) && x.c(1) - x.o(1) < x.a3 && x.o(0) > x.c(1) && x.c(0) < x.o(1))
        return -1;
    return 0;
}

int eveningDojiStar(const Candles &x)
{
    return x.white(2, x.a65) && x.top(1) > x.c(2) && x.doji(1) && x.black(0, 0) && x.c(0) < x.mid(2)
               ? -1
               : 0;
}

// Differs from eveningDojiStar in the middle bar, whose body must lie between A / 30 and A / 4
// instead of being a doji.
int eveningStar(const Candles &x)
{
    return x.white(2, x.a65) && x.top(1) > x.c(2) && x.absBody(1) > x.a30 && x.absBody(1) < x.a4 &&
                   x.black(0, 0) && x.c(0) < x.mid(2)
               ? -1
               : 0;
}

int threeMethods(const Candles &x)
{
    const double t = x.a65;
    // The flag names the direction of the whole pattern, so the rising case wants three small
    // black bars. Their bodies must stay within the high and low of the long bar 4.
    auto inner = [&](bool rising) {
        for (int k = 3; k >= 1; --k) {
            const bool ok =
                rising
                    ? x.black(k, 0) && x.o(k) - x.c(k) < x.a4 && x.o(k) < x.h(4) && x.c(k) > x.l(4)
                    : x.white(k, 0) && x.c(k) - x.o(k) < x.a4 && x.c(k) < x.h(4) && x.o(k) > x.l(4);
            if (!ok)
                return false;
        }
        return true;
    };
    if (x.white(4, t) && inner(true) && x.white(0, t) && x.c(0) > x.c(4))
        return 1;
    if (x.black(4, t) && inner(false) && x.black(0, t) && x.c(0) < x.c(4))
        return -1;
    return 0;
}

// Compares whole ranges, so the shadows may not touch, and the bar's colour must agree with the
// side of the gap. No ATR threshold is involved.
int window(const Candles &x)
{
    if (x.black(0, 0) && x.h(0) < x.l(1))
        return -1;
    if (x.white(0, 0) && x.l(0) > x.h(1))
        return 1;
    return 0;
}

int gravestoneDoji(const Candles &x)
{
    return x.doji(0) && x.h(0) - x.c(0) > x.a3 && x.c(0) - x.l(0) < x.a30 ? -1 : 0;
}

// The limits on range, body and upper shadow together force a long lower shadow. With an ATR of 3
// the range is over 1.95, the body under 0.75 and the upper shadow under 0.2, which leaves more
// than 1 below the body.
int hammer(const Candles &x)
{
    const double A = x.A;
    return x.white(0, A / 7) && x.c(0) - x.o(0) < x.a4 && x.h(0) - x.c(0) < 2 * A / 30 &&
                   x.h(0) - x.l(0) > x.a65 && x.down()
               ? 1
               : 0;
}

// The hammer's proportions on a black bar, with a smaller minimum body of A / 30 and no trend
// condition.
int hangingMan(const Candles &x)
{
    const double A = x.A;
    return x.black(0, x.a30) && x.o(0) - x.c(0) < x.a4 && x.h(0) - x.o(0) < 2 * A / 30 &&
                   x.h(0) - x.l(0) > x.a65
               ? -1
               : 0;
}

// The second bar's whole range, shadows included, must fit inside the first body; haramiCross asks
// this only of the doji's body.
int harami(const Candles &x)
{
    if (x.white(0, x.a30) && x.c(0) - x.o(0) < x.a3 && x.black(1, x.a65) && x.h(0) < x.o(1) &&
        x.l(0) > x.c(1))
        return 1;
    if (x.black(0, x.a30) && x.o(0) - x.c(0) < x.a3 && x.white(1, x.a65) && x.h(0) < x.c(1) &&
        x.l(0) > x.o(1))
        return -1;
    return 0;
}

int haramiCross(const Candles &x)
{
    const double t = x.a65;
    if (x.black(1, t) && x.doji(0) && x.top(0) < x.o(1) && x.bottom(0) > x.c(1))
        return 1;
    if (x.white(1, t) && x.doji(0) && x.top(0) < x.c(1) && x.bottom(0) > x.o(1))
        return -1;
    return 0;
}

int invertedHammer(const Candles &x)
{
    const double A = x.A;
    return x.white(0, A / 7) && x.c(0) - x.o(0) < x.a4 && x.o(0) - x.l(0) < 2 * A / 30 &&
                   x.h(0) - x.l(0) > x.a65 && x.down()
               ? 1
               : 0;
}

// Both bars must be almost without shadows, under A / 30 at each end. The second has the opposite
// colour and opens more than A / 4 beyond the first bar's open, not merely beyond its close.
int kicking(const Candles &x)
{
    if (x.white(1, x.a3) && x.h(1) - x.c(1) < x.a30 && x.o(1) - x.l(1) < x.a30 &&
        x.black(0, x.a30) && x.o(0) < x.o(1) - x.a4 && x.h(0) - x.o(0) < x.a30 &&
        x.c(0) - x.l(0) < x.a30)
        return -1;
    if (x.black(1, x.a3) && x.h(1) - x.o(1) < x.a30 && x.c(1) - x.l(1) < x.a30 &&
        x.white(0, x.a30) && x.o(0) > x.o(1) + x.a4 && x.h(0) - x.c(0) < x.a30 &&
        x.o(0) - x.l(0) < x.a30)
        return 1;
    return 0;
}

int longShadow(const Candles &x)
{
    const double range = x.h(0) - x.l(0);
    if (!(range > x.A / 2.5))
        return 0;
    // The two cases exclude each other: in a range of 10, an upper shadow over 7 leaves less than
    // 3 for the lower one.
    if (x.h(0) - x.top(0) > 0.7 * range)
        return -1;
    if (x.bottom(0) - x.l(0) > 0.7 * range)
        return 1;
    return 0;
}

int marubozu(const Candles &x)
{
    // The minimum body also settles the direction below, since open and close cannot be equal
    // here.
    if (x.absBody(0) > x.a3 && x.h(0) - x.top(0) < x.a30 && x.bottom(0) - x.l(0) < x.a30)
        return x.c(0) > x.o(0) ? 1 : -1;
    return 0;
}

// Asks more of the last bar than the evening rules do: it must open above the doji's body as well
// as close past the middle of the first body, and the trend must be down.
int morningDojiStar(const Candles &x)
{
    return x.black(2, x.a65) && x.doji(1) && x.o(1) < x.c(2) && x.white(0, 0) &&
                   x.o(0) > x.top(1) && x.c(0) > x.mid(2) && x.down()
               ? 1
               : 0;
}

int morningStar(const Candles &x)
{
    return x.black(2, x.a65) && x.absBody(1) > x.a30 && x.absBody(1) < x.A / 6 &&
                   x.top(1) < x.c(2) && x.white(0, 0) && x.o(0) > x.top(1) && x.c(0) > x.mid(2) &&
                   x.down()
               ? 1
               : 0;
}

// The white bar has to close within A / 15 of the previous low, on either side of it.
int onNeck(const Candles &x)
{
    return x.black(1, x.a65) && x.white(0, 0) && x.c(0) - x.o(0) < x.A / 5 &&
                   std::fabs(x.c(0) - x.l(1)) < 2 * x.A / 30
               ? -1
               : 0;
}

int piercing(const Candles &x)
{
    return x.black(1, x.a3) && x.o(0) < x.l(1) && x.c(0) > x.mid(1) && x.down() ? 1 : 0;
}

// The colour is left open: the body is measured without its sign, and only the small lower shadow
// and the trend give the direction.
int shootingStar(const Candles &x)
{
    const double A = x.A;
    return x.absBody(0) > A / 7 && x.absBody(0) < x.a4 && x.bottom(0) - x.l(0) < 2 * A / 30 &&
                   x.h(0) - x.l(0) > x.a65 && x.up()
               ? -1
               : 0;
}

int spinningTop(const Candles &x)
{
    const double body = x.absBody(0);
    // Each shadow must be longer than the body, so the body takes up less than a third of the bar.
    return body > x.a30 && body < x.A / 7 && x.h(0) - x.top(0) > body && x.bottom(0) - x.l(0) > body
               ? kNeutral
               : 0;
}

int threeBlackCrows(const Candles &x)
{
    const double t = x.a65;
    const double tail = x.A / 8;
    for (int k = 0; k <= 2; ++k) {
        if (!(x.black(k, t) && x.c(k) - x.l(k) < tail))
            return 0;
    }
    // Each later bar must open inside the body before it. threeWhiteSoldiers makes the same test
    // with the colours turned round.
    return x.o(1) < x.o(2) && x.o(1) > x.c(2) && x.o(0) < x.o(1) && x.o(0) > x.c(1) ? -1 : 0;
}

int threeWhiteSoldiers(const Candles &x)
{
    const double t = x.a65;
    const double tail = x.A / 8;
    for (int k = 0; k <= 2; ++k) {
        if (!(x.white(k, t) && x.h(k) - x.c(k) < tail))
            return 0;
    }
    return x.o(1) < x.c(2) && x.o(1) > x.o(2) && x.o(0) < x.c(1) && x.o(0) > x.o(1) ? 1 : 0;
}

int triStar(const Candles &x)
{
    if (!(x.doji(2) && x.doji(1) && x.doji(0)))
        return 0;
    // The middle doji's body must stand clear of both others. The trend asked for is the one at
    // that middle bar, as Candles looks one bar back.
    if (x.bottom(1) > x.top(2) && x.bottom(1) > x.top(0) && x.up())
        return -1;
    if (x.top(1) < x.bottom(2) && x.top(1) < x.bottom(0) && x.down())
        return 1;
    return 0;
}

int tweezer(const Candles &x)
{
    const double A = x.A;
    // The bullish case wants a second body of more than A / 10, while the bearish one accepts a
    // black body of any size.
    if (x.black(1, x.a65) && x.white(0, 3 * A / 30) && std::fabs(x.l(0) - x.l(1)) < x.a30 &&
        x.down())
        return 1;
    if (x.white(1, x.a65) && x.black(0, 0) && std::fabs(x.h(0) - x.h(1)) < x.a30 && x.up())
        return -1;
    return 0;
}

// The rows whose names hold "Doji": a "D" found after one of them is not reported.
quint32 dojiNamedRows()
{
    // Built once, from the display names, so renaming a table row can change which patterns
    // suppress "D". The table gives rows 2, 4, 6, 10, 19 and 29; the last is "D" itself, which is
    // not yet found when its rule runs.
    static const quint32 rows = [] {
        quint32 mask = 0;
        const auto &table = PATTERNS;
        for (std::size_t r = 0; r < table.size() && r < 32; ++r) {
            if (table[r].mName.contains(QLatin1String("Doji")))
                mask |= 1u << r;
        }
        return mask;
    }();
    return rows;
}

int doji(const Candles &x, const PatternHits &found)
{
    // Only rows that were run and held count. A pattern switched off does not hold "D" back, and
    // neither do Harami Cross or Tri-Star, whose names lack the word.
    if (found.any(dojiNamedRows()))
        return 0;
    return x.doji(0) ? kNeutral : 0;
}

// The rule of table row `row`, the rows found before it at the bar in `found`.
int ruleAt(std::size_t row, const Candles &x, const PatternHits &found)
{
    // The case numbers are table positions; a row without a case gives 0 and so is not reported.
    switch (row) {
    case 0:
        return abandonedBaby(x);
    case 1:
        return darkCloud(x);
    case 2:
        return dojiStar(x);
    case 3:
        return tasukiGap(x);
    case 4:
        return dragonflyDoji(x);
    case 5:
        return engulfing(x);
    case 6:
        return eveningDojiStar(x);
    case 7:
        return eveningStar(x);
    case 8:
        return threeMethods(x);
    case 9:
        return window(x);
    case 10:
        return gravestoneDoji(x);
    case 11:
        return hammer(x);
    case 12:
        return hangingMan(x);
    case 13:
        return harami(x);
    case 14:
        return haramiCross(x);
    case 15:
        return invertedHammer(x);
    case 16:
        return kicking(x);
    case 17:
        return longShadow(x);
    case 18:
        return marubozu(x);
    case 19:
        return morningDojiStar(x);
    case 20:
        return morningStar(x);
    case 21:
        return onNeck(x);
    case 22:
        return piercing(x);
    case 23:
        return shootingStar(x);
    case 24:
        return spinningTop(x);
    case 25:
        return threeBlackCrows(x);
    case 26:
        return threeWhiteSoldiers(x);
    case 27:
        return triStar(x);
    case 28:
        return tweezer(x);
    case 29:
        return doji(x, found);
    default:
        return 0;
    }
}

void addHit(PatternHits &hits, std::size_t row, int direction)
{
    if (!direction)
        return;
    hits.rows |= 1u << row;
    // A neutral hit is stored as direction 0, so the bit in rows, not the direction, tells a hit
    // from a miss.
    hits.direction[row] = qint8(direction == kNeutral ? 0 : direction);
}

// The rows that might hold at the bar: for each row, some of its own conditions (for a
// rule with two branches, some of each branch), so that a row left out could not have
// held. They are worked out without a jump, as bits, because most of them fail at most
// bars in no order a processor could learn; only the rows left in have their rules run.
quint32 candidateRows(const Candles &x)
{
    // A condition here may be looser than the rule's but not stricter: a looser one costs a wasted
    // call, a stricter one silently loses hits. Trend conditions are therefore left out, as for
    // the hammer in row 11, and the rule checks them itself.
    const double A = x.A;
    const double a30 = x.a30, a3 = x.a3, a4 = x.a4, a65 = x.a65, a7 = A / 7;
    const double a2_30 = 2 * A / 30;
    const double o0 = x.o(0), h0 = x.h(0), l0 = x.l(0), c0 = x.c(0);
    const double o1 = x.o(1), h1 = x.h(1), l1 = x.l(1), c1 = x.c(1);
    const double o2 = x.o(2), h2 = x.h(2), l2 = x.l(2), c2 = x.c(2);
    const double w0 = c0 - o0, w1 = c1 - o1, w2 = c2 - o2; // white(k, t): wk > t
    const double k0 = o0 - c0, k1 = o1 - c1, k2 = o2 - c2; // black(k, t): kk > t
    const double m0 = x.absBody(0), m1 = x.absBody(1);
    const double r0 = h0 - l0;
    const double top0 = x.top(0), bottom0 = x.bottom(0);
    // Bar::isDoji with A / 30, as doji(k) is.
    const bool doji0 = (m0 < a30) & (r0 > a30);
    // Both doji tests are written out by hand, so they have to follow any change to Bar::isDoji.
    const bool doji1 = (std::fabs(o1 - c1) < a30) & (h1 - l1 > a30);
    const bool long1 = m1 > a65;

    quint32 rows = 0;
    // The single & and | evaluate both sides and so avoid the jumps that && and || may bring. The
    // resulting bool becomes the bit of its row.
    auto maybe = [&rows](int row, bool could) { rows |= quint32(could) << row; };
    maybe(1, (w1 > A) & (o0 > h1));
    maybe(5, ((k1 > a30) & (o0 < c1) & (c0 > o1)) | ((w1 > a30) & (o0 > c1) & (c0 < o1)));
    // Of the three inner bars only the colour of bar 1 is tested here; the rule checks the rest.
    maybe(8,
          (m0 > a65) & (x.absBody(4) > a65) &
              (((w0 > a65) & (c0 > x.c(4)) & (k1 > 0)) | ((k0 > a65) & (c0 < x.c(4)) & (w1 > 0))));
    maybe(9, ((k0 > 0) & (h0 < l1)) | ((w0 > 0) & (l0 > h1)));
    maybe(11, (w0 > a7) & (w0 < a4) & (h0 - c0 < a2_30) & (r0 > a65));
    maybe(12, (k0 > a30) & (k0 < a4) & (h0 - o0 < a2_30) & (r0 > a65));
    maybe(15, (w0 > a7) & (w0 < a4) & (o0 - l0 < a2_30) & (r0 > a65));
    maybe(16, ((w1 > a3) & (h1 - c1 < a30) & (o1 - l1 < a30)) |
                  ((k1 > a3) & (h1 - o1 < a30) & (c1 - l1 < a30)));
    maybe(17, (r0 > A / 2.5) & ((h0 - top0 > 0.7 * r0) | (bottom0 - l0 > 0.7 * r0)));
    maybe(18, (m0 > a3) & (h0 - top0 < a30) & (bottom0 - l0 < a30));
    maybe(22, (k1 > a3) & (o0 < l1) & (c0 > x.mid(1)));
    maybe(23, (m0 > a7) & (m0 < a4) & (bottom0 - l0 < a2_30) & (r0 > a65));
    maybe(24, (m0 > a30) & (m0 < a7) & (h0 - top0 > m0) & (bottom0 - l0 > m0));
    // Dojis and long bodies are rare enough for a jump that is mostly not taken to
    // pay for the rows that need one.
    if (doji0 | doji1) {
        // The colours of the outer bars are left to the rule; the gaps alone already remove most
        // bars without such an opening.
        maybe(0, doji1 & (((l0 > h1) & (l2 > h1)) | ((h0 < l1) & (h2 < l1))));
        maybe(2, doji0 & long1);
        maybe(4, doji0 & (h0 - c0 < a30 / 2) & (r0 > a3));
        maybe(10, doji0 & (h0 - c0 > a3) & (c0 - l0 < a30));
        maybe(14, doji0 & long1);
        maybe(27, doji0 & doji1);
        maybe(29, doji0);
    }
    if (long1) {
        // The rows in this block need a body over 0.65 * A on the previous bar. Lowering that
        // threshold in one of their rules means moving its row out of the block.
        maybe(13, (m0 > a30) & (m0 < a3));
        maybe(21, (k1 > a65) & (w0 > 0) & (std::fabs(c0 - l1) < a2_30));
        maybe(28, ((k1 > a65) & (std::fabs(l0 - l1) < a30)) |
                      ((w1 > a65) & (std::fabs(h0 - h1) < a30)));
    }
    if (x.absBody(2) > a65) {
        // These rows share a long body two bars back, whatever its colour; each line then asks for
        // the colour its rule wants.
        maybe(3, ((k2 > a65) & (k1 > 0) & (w0 > 0)) | ((w2 > a65) & (w1 > 0) & (k0 > 0)));
        maybe(6, doji1 & (w2 > a65) & (k0 > 0));
        maybe(7, (w2 > a65) & (k0 > 0) & (m1 > a30));
        maybe(19, doji1 & (k2 > a65) & (w0 > 0));
        maybe(20, (k2 > a65) & (w0 > 0) & (m1 > a30));
        maybe(25, (k0 > a65) & (k1 > a65) & (k2 > a65));
        maybe(26, (w0 > a65) & (w1 > a65) & (w2 > a65));
    }
    return rows;
}

} // namespace

// Runs one rule without the candidateRows filter and returns its raw answer, in which a neutral
// hit is 2 rather than 0. For "D" the caller has to supply the earlier hits in found.
int testPatternRule(std::size_t row, const PatternContext &ctx, const PatternHits &found)
{
    return ruleAt(row, Candles(ctx), found);
}

PatternHits scanPatternRules(const PatternContext &ctx, quint32 rows)
{
    // One view serves all rules of the bar, so the thresholds and the trend are shared among them.
    const Candles x(ctx);
    PatternHits hits;
    // In table order, so that "D" sees the rows found before it.
    for (quint32 rest = rows & candidateRows(x); rest != 0; rest &= rest - 1) {
        const auto row = std::size_t(std::countr_zero(rest));
        // The same hits object is read by the rule and then extended, which is how doji sees the
        // earlier rows.
        addHit(hits, row, ruleAt(row, x, hits));
    }
    return hits;
}
