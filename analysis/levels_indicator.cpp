/*
 * Holds the price levels of the window and reports their range. Others fill mLevels; resetting
 * empties it until they do so again.
 */
#include "analysis/levels_indicator.h"

#include <algorithm>

LevelsIndicator::LevelsIndicator()
{
    mName = QStringLiteral("Support/ Resistance");
    mEnabled = true;
}

void LevelsIndicator::resetData()
{
    mLevels.clear();
}

void LevelsIndicator::setParam(int index, const ParamValue &value)
{
    if (index == 0)
        Indicator::setParam(index, value);
}

ParamValue LevelsIndicator::getParam(int index) const
{
    return index == 0 ? ParamValue(mColor) : ParamValue();
}

bool LevelsIndicator::updateData()
{
    // The levels engine fills the levels; until it runs there are none.
    return false;
}

MinMax LevelsIndicator::getMinMax(qint64, int) const
{
    // An inverted range leaves a running minimum and maximum as they were when there are no
    // levels.
    if (mLevels.empty())
        return {kMaxDouble, -kMaxDouble};
    const auto [low, high] = std::minmax_element(mLevels.begin(), mLevels.end());
    return {*low, *high};
}
