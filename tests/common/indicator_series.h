#pragma once
// Series and settings the indicator tests, the benchmarks and the value differential share.
#include "analysis/indicators/indicator.h"
#include "common/fake_indicator_host.h"

#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

// A random walk of bars, the same for the same seed. With a pull, each close is drawn back
// towards 100 by that share of the open's distance from it: left free, a walk of millions of
// bars strays thousands from where it starts, below zero too, where no price lies.
inline std::vector<Bar> randomWalk(int count, quint32 seed = 7, double pull = 0.0)
{
    QRandomGenerator random(seed);
    std::vector<Bar> bars;
    bars.reserve(std::size_t(count));
    double close = 100;
    for (int i = 0; i < count; ++i) {
        const double open = close + random.generateDouble() - 0.5;
        close = open + (random.generateDouble() - 0.5) * 2;
        if (pull != 0.0)
            close += (100 - open) * pull;
        bars.push_back(makeBar(i, open, std::max(open, close) + random.generateDouble(),
                               std::min(open, close) - random.generateDouble(), close));
    }
    return bars;
}

// Short periods, so that the warm-ups fall inside the series.
inline void applyShortPeriods(Indicator &indicator, int position)
{
    const std::map<int, std::vector<std::pair<int, ParamValue>>> presets{
        {1, {{1, qint64(3)}}},
        {2, {{3, qint64(5)}}},
        {4, {{1, qint64(5)}}},
        {5, {{1, qint64(5)}}},
        {6, {{1, qint64(5)}}},
        {7, {{2, qint64(3)}, {3, qint64(4)}, {4, qint64(6)}}},
        {8, {{1, qint64(5)}, {2, 1.0}}},
        {9, {{5, qint64(3)}, {6, qint64(5)}, {7, qint64(8)}}},
        {10, {{1, 0.05}, {2, 0.3}}},
        {11, {{1, qint64(4)}}},
        {13, {{1, qint64(4)}}},
        // An averaging length above the window.
        {14, {{2, qint64(3)}, {3, qint64(5)}}},
    };
    if (auto found = presets.find(position); found != presets.end()) {
        for (const auto &[index, value] : found->second)
            indicator.setParam(index, value);
    }
}
