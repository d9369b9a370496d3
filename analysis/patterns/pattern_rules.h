#pragma once
#include "analysis/patterns/pattern.h"

#include <array>

// What the rules see at the bar under test: the bars, the index and the volatility unit.
struct PatternContext
{
    const TrendSource &trend;
    const std::vector<Bar> &bars;
    qint64 index;
    double atr;
};

// The patterns found at one bar: a bit per table row and the direction each row reported.
struct PatternHits
{
    quint32 rows = 0;
    std::array<qint8, 32> direction{};

    [[nodiscard]] bool empty() const { return rows == 0; }
    [[nodiscard]] bool any(quint32 mask) const { return (rows & mask) != 0; }
};

// What a rule gives when it holds with the table's direction 0.
inline constexpr int kPatternNeutral = 2;

// The rule of table row `row` alone at the context's bar, `found` holding the rows found
// before it at that bar: 0 when it fails, else its direction (kPatternNeutral for 0).
[[nodiscard]] int testPatternRule(std::size_t row, const PatternContext &ctx,
                                  const PatternHits &found);

// The rules of the rows in mask `rows` at the context's bar, with the hits that
// testPatternRule gives row by row in table order; rules whose shared conditions fail
// at the bar are not run.
[[nodiscard]] PatternHits scanPatternRules(const PatternContext &ctx, quint32 rows);

// -1 below, +1 above, 0 neither (also when the trend cannot be told).
[[nodiscard]] int trendSide(const TrendSource &source, qint64 index, const std::vector<Bar> &bars);
