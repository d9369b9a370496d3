#pragma once
#include "analysis/pattern.h"

// What one rule sees at the bar under test: the bars, the index, the
// volatility unit and the patterns already found at that bar.
struct PatternContext
{
    const IndicatorHost &host;
    const std::vector<Bar> &bars;
    qint64 index;
    double atr;
    const std::vector<Pattern> &found;
};

// What a rule gives when it holds with the table's direction 0.
inline constexpr int kPatternNeutral = 2;

// The rule of table row `row` at the context's bar: 0 when it fails, else the
// direction it reports (kPatternNeutral for the table's 0).
[[nodiscard]] int applyPatternRule(const PatternContext &ctx, std::size_t row);
