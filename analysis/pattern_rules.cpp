/*
 * Tests a bar, together with up to four bars before it, against the candlestick rules. A Candles
 * object wraps the context and gives the rules short names for prices, bodies and the preceding
 * trend, with sizes measured against the average true range A. ruleAt picks the rule by table row,
 * and applyPatternRules appends each hit with its direction, 1 for rising and -1 for falling. The
 * rules keep no state, but the Doji rule reads the patterns found so far, so the order of rows
 * matters.
 */
#include "analysis/pattern_rules.h"

#include <algorithm>
#include <cmath>

namespace {

// The shorthands of the rules over bar k places before the bar under test.
// Every comparison is strict; one with NaN is false.
class Candles
{
public:
    // Keeps a reference to the context and a pointer into its bars, so neither may be replaced or
    // resized while the object is in use.
    explicit Candles(const PatternContext &ctx)
        : mCtx(ctx), A(ctx.atr), mBar(ctx.bars.data() + ctx.index)
    {}

    const PatternContext &mCtx;
    const double A;

    // The caller keeps index at 5 or more, and no rule looks back further than 4.
    [[nodiscard]] const Bar &b(int k) const { return mBar[-k]; }
    [[nodiscard]] double o(int k) const { return b(k).mOpen; }
    [[nodiscard]] double h(int k) const { return b(k).mHigh; }
    [[nodiscard]] double l(int k) const { return b(k).mLow; }
    [[nodiscard]] double c(int k) const { return b(k).mClose; }
    [[nodiscard]] double body(int k) const { return c(k) - o(k); }
    [[nodiscard]] double absBody(int k) const { return std::fabs(body(k)); }
    [[nodiscard]] double top(int k) const { return std::max(o(k), c(k)); }
    [[nodiscard]] double bottom(int k) const { return std::min(o(k), c(k)); }
    [[nodiscard]] double mid(int k) const { return (o(k) + c(k)) / 2; }
    // With t = 0 this still asks for a close above the open, so a bar with equal prices is neither
    // white nor black.
    [[nodiscard]] bool white(int k, double t) const { return c(k) - o(k) > t; }
    [[nodiscard]] bool black(int k, double t) const { return o(k) - c(k) > t; }
    [[nodiscard]] bool doji(int k) const { return b(k).isDoji(A / 30); }
    // The trend of the bar before the bar under test.
    [[nodiscard]] bool up() const { return trendSide(mCtx.trend, mCtx.index - 1, mCtx.bars) == 1; }
    [[nodiscard]] bool down() const
    {
        return trendSide(mCtx.trend, mCtx.index - 1, mCtx.bars) == -1;
    }

private:
    const Bar *mBar; // the bar under test
};

// 0 when the rule fails, else the direction it reports (2 for a neutral hit).
constexpr int kNeutral = kPatternNeutral;

int abandonedBaby(const Candles &x)
{
    const double A = x.A;
    // The gaps are measured between shadows, not bodies. With A = 4, a black bar with low 17.5, a
    // doji with high 16.5 and a white bar with low 17 and a body over 1 give 1.
    if (x.doji(1) && x.white(0, A / 4) && x.l(0) > x.h(1) && x.black(2, A / 4) && x.l(2) > x.h(1))
        return 1;
    if (x.doji(1) && x.black(0, A / 4) && x.h(0) < x.l(1) && x.white(2, A / 4) && x.h(2) < x.l(1))
        return -1;
    return 0;
}

int darkCloud(const Candles &x)
{
    // With A = 4, a white bar from 10 to 15 with high 15.5 needs an open above 15.5 and a close
    // below its middle, 12.5.
    return x.white(1, x.A) && x.o(0) > x.h(1) && x.c(0) < x.mid(1) ? -1 : 0;
}

int dojiStar(const Candles &x)
{
    const double t = 0.65 * x.A;
    // Only the doji's open has to lie beyond the previous close; its shadows may reach back.
    if (x.black(1, t) && x.doji(0) && x.o(0) < x.c(1))
        return 1;
    if (x.white(1, t) && x.doji(0) && x.o(0) > x.c(1))
        return -1;
    return 0;
}

int tasukiGap(const Candles &x)
{
    const double t = 0.65 * x.A;
    // The last bar enters the gap without closing it, so the direction stays that of the first two
    // bars. With A = 4, black bars from 20 to 16 and 15 to 13, then a white close at 15.5, give
    // -1.
    if (x.black(2, t) && x.black(1, 0) && x.o(1) - x.c(1) < x.o(2) - x.c(2) && x.o(1) < x.c(2) &&
        x.white(0, 0) && x.c(0) > x.o(1) && x.c(0) < x.c(2))
        return -1;
    if (x.white(2, t) && x.white(1, 0) && x.c(1) - x.o(1) < x.c(2) - x.o(2) && x.o(1) > x.c(2) &&
        x.black(0, 0) && x.c(0) < x.o(1) && x.c(0) > x.c(2))
        return 1;
    return 0;
}

int dragonflyDoji(const Candles &x)
{
    // With A = 30 the close is less than 0.5 below the high and the range is over 10.
    return x.doji(0) && x.h(0) - x.c(0) < (x.A / 30) / 2 && x.h(0) - x.l(0) > x.A / 3 ? kNeutral
                                                                                      : 0;
}

int engulfing(const Candles &x)
{
    const double A = x.A;
    // The earlier body must be small but no doji: with A = 30, between 1 and 10. Bodies alone are
    // compared, so shadows may stick out.
    if (x.black(1, A / 30) && x.o(1) - x.c(1) < A / 3 && x.o(0) < x.c(1) && x.c(0) > x.o(1))
        return 1;
    if (x.white(1, A / 30) && x.c(1) - x.o(1) < A / 3 && x.o(0) > x.c(1) && x.c(0) < x.o(1))
        return -1;
    return 0;
}

int eveningDojiStar(const Candles &x)
{
    // Only the upper end of the doji's body must lie above the first close, and no trend is asked
    // for.
    return x.white(2, 0.65 * x.A) && x.top(1) > x.c(2) && x.doji(1) && x.black(0, 0) &&
                   x.c(0) < x.mid(2)
               ? -1
               : 0;
}

int eveningStar(const Candles &x)
{
    // The lower limit on the middle body, A / 30, keeps near-doji bars out of this rule.
    return x.white(2, 0.65 * x.A) && x.top(1) > x.c(2) && x.absBody(1) > x.A / 30 &&
                   x.absBody(1) < x.A / 4 && x.black(0, 0) && x.c(0) < x.mid(2)
               ? -1
               : 0;
}

int threeMethods(const Candles &x)
{
    const double t = 0.65 * x.A;
    auto inner = [&](bool rising) {
        // Bars 3 to 1 are small countermoves inside the range of bar 4. With A = 20, a white bar
        // from 100 to 114, three black bodies under 5 within its range and a white body over 13
        // closing above 114 give 1.
        for (int k = 3; k >= 1; --k) {
            const bool ok = rising ? x.black(k, 0) && x.o(k) - x.c(k) < x.A / 4 &&
                                         x.o(k) < x.h(4) && x.c(k) > x.l(4)
                                   : x.white(k, 0) && x.c(k) - x.o(k) < x.A / 4 &&
                                         x.c(k) < x.h(4) && x.o(k) > x.l(4);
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

int window(const Candles &x)
{
    // The bar's colour must agree with the side of the gap; a white bar below a gap is no hit.
    if (x.black(0, 0) && x.h(0) < x.l(1))
        return -1;
    if (x.white(0, 0) && x.l(0) > x.h(1))
        return 1;
    return 0;
}

int gravestoneDoji(const Candles &x)
{
    // The lower distance is taken from the close, not from the lower end of the body.
    return x.doji(0) && x.h(0) - x.c(0) > x.A / 3 && x.c(0) - x.l(0) < x.A / 30 ? -1 : 0;
}

int hammer(const Candles &x)
{
    const double A = x.A;
    // With A = 30 the body is under 7.5, the upper shadow under 2 and the range over 19.5, which
    // leaves a lower shadow of more than 10.
    return x.white(0, A / 7) && x.c(0) - x.o(0) < A / 4 && x.h(0) - x.c(0) < 2 * A / 30 &&
                   x.h(0) - x.l(0) > 0.65 * A && x.down()
               ? 1
               : 0;
}

int hangingMan(const Candles &x)
{
    const double A = x.A;
    // Accepts a smaller body than the hammer, from A / 30 up, and does not look at the trend.
    return x.black(0, A / 30) && x.o(0) - x.c(0) < A / 4 && x.h(0) - x.o(0) < 2 * A / 30 &&
                   x.h(0) - x.l(0) > 0.65 * A
               ? -1
               : 0;
}

int harami(const Candles &x)
{
    const double A = x.A;
    // The whole range of the bar, shadows included, must fit inside the previous body.
    if (x.white(0, A / 30) && x.c(0) - x.o(0) < A / 3 && x.black(1, 0.65 * A) && x.h(0) < x.o(1) &&
        x.l(0) > x.c(1))
        return 1;
    if (x.black(0, A / 30) && x.o(0) - x.c(0) < A / 3 && x.white(1, 0.65 * A) && x.h(0) < x.c(1) &&
        x.l(0) > x.o(1))
        return -1;
    return 0;
}

int haramiCross(const Candles &x)
{
    const double t = 0.65 * x.A;
    // Here only the doji's body must fit inside the previous one; its shadows may leave it.
    if (x.black(1, t) && x.doji(0) && x.top(0) < x.o(1) && x.bottom(0) > x.c(1))
        return 1;
    if (x.white(1, t) && x.doji(0) && x.top(0) < x.c(1) && x.bottom(0) > x.o(1))
        return -1;
    return 0;
}

int invertedHammer(const Candles &x)
{
    const double A = x.A;
    // The hammer's limits with the shadows exchanged: a short lower one forces a long upper one.
    return x.white(0, A / 7) && x.c(0) - x.o(0) < A / 4 && x.o(0) - x.l(0) < 2 * A / 30 &&
                   x.h(0) - x.l(0) > 0.65 * A && x.down()
               ? 1
               : 0;
}

int kicking(const Candles &x)
{
    const double A = x.A;
    // Two bars almost without shadows, opening apart. With A = 30, a white body over 10 is
    // followed by a black bar that opens more than 7.5 below the white bar's open.
    if (x.white(1, A / 3) && x.h(1) - x.c(1) < A / 30 && x.o(1) - x.l(1) < A / 30 &&
        x.black(0, A / 30) && x.o(0) < x.o(1) - A / 4 && x.h(0) - x.o(0) < A / 30 &&
        x.c(0) - x.l(0) < A / 30)
        return -1;
    if (x.black(1, A / 3) && x.h(1) - x.o(1) < A / 30 && x.c(1) - x.l(1) < A / 30 &&
        x.white(0, A / 30) && x.o(0) > x.o(1) + A / 4 && x.h(0) - x.c(0) < A / 30 &&
        x.o(0) - x.l(0) < A / 30)
        return 1;
    return 0;
}

int longShadow(const Candles &x)
{
    const double range = x.h(0) - x.l(0);
    // Negated so that a NaN range also ends here. Each shadow test below needs over 70 percent of
    // the range, so both cannot hold and their order is free.
    if (!(range > x.A / 2.5))
        return 0;
    if (x.h(0) - x.top(0) > 0.7 * range)
        return -1;
    if (x.bottom(0) - x.l(0) > 0.7 * range)
        return 1;
    return 0;
}

int marubozu(const Candles &x)
{
    // The body is larger than A / 3, so open and close differ and the colour settles the
    // direction.
    if (x.absBody(0) > x.A / 3 && x.h(0) - x.top(0) < x.A / 30 && x.bottom(0) - x.l(0) < x.A / 30)
        return x.c(0) > x.o(0) ? 1 : -1;
    return 0;
}

int morningDojiStar(const Candles &x)
{
    // Stricter than the evening form: the last bar must open above the doji's body, and the trend
    // before it must be down.
    return x.black(2, 0.65 * x.A) && x.doji(1) && x.o(1) < x.c(2) && x.white(0, 0) &&
                   x.o(0) > x.top(1) && x.c(0) > x.mid(2) && x.down()
               ? 1
               : 0;
}

int morningStar(const Candles &x)
{
    // The whole middle body lies below the first close, and its upper limit is A / 6, against A /
    // 4 in the evening form.
    return x.black(2, 0.65 * x.A) && x.absBody(1) > x.A / 30 && x.absBody(1) < x.A / 6 &&
                   x.top(1) < x.c(2) && x.white(0, 0) && x.o(0) > x.top(1) && x.c(0) > x.mid(2) &&
                   x.down()
               ? 1
               : 0;
}

int onNeck(const Candles &x)
{
    // A small white bar that closes near the previous low has recovered little, so it counts as
    // falling.
    return x.black(1, 0.65 * x.A) && x.white(0, 0) && x.c(0) - x.o(0) < x.A / 5 &&
                   std::fabs(x.c(0) - x.l(1)) < 2 * x.A / 30
               ? -1
               : 0;
}

int piercing(const Candles &x)
{
    // With A = 6, a black bar from 20 to 16 with low 15.5 needs an open below 15.5 and a close
    // above 18.
    return x.black(1, x.A / 3) && x.o(0) < x.l(1) && x.c(0) > x.mid(1) && x.down() ? 1 : 0;
}

int shootingStar(const Candles &x)
{
    const double A = x.A;
    // Either colour will do. The trend is asked last, so its lookup is made only for a bar whose
    // shape fits.
    return x.absBody(0) > A / 7 && x.absBody(0) < A / 4 && x.bottom(0) - x.l(0) < 2 * A / 30 &&
                   x.h(0) - x.l(0) > 0.65 * A && x.up()
               ? -1
               : 0;
}

int spinningTop(const Candles &x)
{
    const double body = x.absBody(0);
    // Both shadows must be longer than the body, and the lower limit on the body leaves the
    // flattest bars to the doji rules.
    return body > x.A / 30 && body < x.A / 7 && x.h(0) - x.top(0) > body &&
                   x.bottom(0) - x.l(0) > body
               ? kNeutral
               : 0;
}

int threeBlackCrows(const Candles &x)
{
    const double t = 0.65 * x.A;
    const double tail = x.A / 8;
    for (int k = 0; k <= 2; ++k) {
        // With A = 8 each of the three bodies is over 5.2 and each close less than 1 above its
        // low.
        if (!(x.black(k, t) && x.c(k) - x.l(k) < tail))
            return 0;
    }
    // Each later bar opens inside the body before it, so a bar that opens with a gap breaks the
    // pattern.
    return x.o(1) < x.o(2) && x.o(1) > x.c(2) && x.o(0) < x.o(1) && x.o(0) > x.c(1) ? -1 : 0;
}

int threeWhiteSoldiers(const Candles &x)
{
    const double t = 0.65 * x.A;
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
    // The middle body must clear both neighbours. The trend is read at that middle bar, the one
    // before the bar under test.
    if (x.bottom(1) > x.top(2) && x.bottom(1) > x.top(0) && x.up())
        return -1;
    if (x.top(1) < x.bottom(2) && x.top(1) < x.bottom(0) && x.down())
        return 1;
    return 0;
}

int tweezer(const Candles &x)
{
    const double A = x.A;
    // The two sides differ: the white bar needs a body over A / 10, while the black one below may
    // be of any size.
    if (x.black(1, 0.65 * A) && x.white(0, 3 * A / 30) && std::fabs(x.l(0) - x.l(1)) < A / 30 &&
        x.down())
        return 1;
    if (x.white(1, 0.65 * A) && x.black(0, 0) && std::fabs(x.h(0) - x.h(1)) < A / 30 && x.up())
        return -1;
    return 0;
}

int doji(const Candles &x)
{
    // Goes by the name, so Doji Star or Gravestone Doji silences this rule, while Harami Cross and
    // Tri-Star do not.
    for (const Pattern &p : x.mCtx.found) {
        if (p.mName.contains(QLatin1String("Doji")))
            return 0;
    }
    return x.doji(0) ? kNeutral : 0;
}

// The rule of table row `row`; one switch, so the rules are compiled into their
// caller rather than reached through a pointer for every row of every bar.
int ruleAt(std::size_t row, const Candles &x)
{
    // The case numbers are positions in the pattern table; a new row needs a case at the same
    // position, and a row without one never hits.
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
        return doji(x);
    default:
        return 0;
    }
}

} // namespace

void applyPatternRules(const PatternContext &ctx, const PatternRows &rows,
                       std::vector<Pattern> &found)
{
    const Candles x(ctx);
    const auto &table = PATTERNS;
    // Hits are appended in the order of the given rows.
    for (std::size_t r : rows) {
        if (const int direction = ruleAt(r, x)) {
            found.push_back(table[r]);
            found.back().mDirection = direction == kNeutral ? 0 : direction;
        }
    }
}
