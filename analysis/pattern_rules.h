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

// The rule of copy's code at the context's bar: true when it holds, with the
// direction it gives set on copy.
[[nodiscard]] bool applyPatternRule(const PatternContext &ctx, Pattern &copy);
