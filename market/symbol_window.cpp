// What the instrument reaches of its chart window: timeframe, crosshair and rebuild.
#include "market/symbol.h"

#include "chart/chart_window.h"
#include "chart/chart_window_state.h"
#include "market/timeframe.h"
#include "market/window_refresh.h"

int Symbol::windowTimeframe() const
{
    if (!mWindow)
        return mTF;
    return getTF(mWindow->setting.tf).value_or(mTF);
}

// The crosshair is the window view's; an instrument without a shown window keeps its own.
QPointF Symbol::tapPoint() const
{
    if (mWindow && mWindow->state)
        return mWindow->state->tapPoint;
    return mTapPoint;
}

void Symbol::setTapPoint(QPointF point)
{
    if (mWindow && mWindow->state)
        mWindow->state->tapPoint = point;
    else
        mTapPoint = point;
}

void Symbol::refreshWindow() const { refreshChartWindow(mWindow); }
