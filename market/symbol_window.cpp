// What the instrument reaches of its chart window: timeframe, crosshair and rebuild.
#include "market/symbol.h"

#include "chart/chart_window.h"
#include "market/timeframe.h"
#include "market/window_refresh.h"

int Symbol::windowTimeframe() const
{
    if (!mWindow)
        return mTF;
    return getTF(mWindow->setting.tf).value_or(mTF);
}

QPointF Symbol::tapPoint() const { return mTapPoint; }

void Symbol::setTapPoint(QPointF point) { mTapPoint = point; }

void Symbol::refreshWindow() const { refreshChartWindow(mWindow); }
