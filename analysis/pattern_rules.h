#pragma once
#include "analysis/pattern.h"

// What one rule sees at the bar under test: the bars, the index, the
// volatility unit and the patterns already found at that bar.
struct PatternContext
{
    const TrendSource &trend;
    const std::vector<Bar> &bars;
    qint64 index;
    double atr;
    const std::vector<Pattern> &found;
};

// What a rule gives when it holds with the table's direction 0.
inline constexpr int kPatternNeutral = 2;

// The rules of table rows `rows` (in table order) at the context's bar; each
// hit is added to `found`, the context's list of patterns found so far.
void applyPatternRules(const PatternContext &ctx, const PatternRows &rows,
                       std::vector<Pattern> &found);

// -1 below, +1 above, 0 neither (also when the trend cannot be told).
[[nodiscard]] int trendSide(const TrendSource &source, qint64 index, const std::vector<Bar> &bars);
