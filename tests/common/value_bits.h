#pragma once
// Value lists compared to the bit, for computations that must give the very same entries.
#include "analysis/values/values.h"

#include <QString>

#include <vector>

// Empty when both lists hold the same entries to the bit, else the first that differs.
inline QString bitDifference(const Values &ours, const Values &expected)
{
    if (ours.size() != expected.size())
        return QStringLiteral("%1 entries, expected %2").arg(ours.size()).arg(expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (ours[i].bits() != expected[i].bits())
            // The bits too: NaNs of either sign print alike.
            return QStringLiteral("at %1: %2 (%3), expected %4 (%5)")
                .arg(i)
                .arg(ours[i].raw(), 0, 'g', 17)
                .arg(ours[i].bits(), 16, 16, QLatin1Char('0'))
                .arg(expected[i].raw(), 0, 'g', 17)
                .arg(expected[i].bits(), 16, 16, QLatin1Char('0'));
    }
    return {};
}

// Empty when every list is the same to the bit as its counterpart.
inline QString bitDifference(const std::vector<Values> &ours, const std::vector<Values> &expected)
{
    if (ours.size() != expected.size())
        return QStringLiteral("%1 lists, expected %2").arg(ours.size()).arg(expected.size());
    for (std::size_t l = 0; l < expected.size(); ++l) {
        if (QString diff = bitDifference(ours[l], expected[l]); !diff.isEmpty())
            return QStringLiteral("list %1: %2").arg(l).arg(diff);
    }
    return {};
}
