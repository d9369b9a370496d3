// What the instrument reaches of its chart window: timeframe, crosshair and rebuild.
#include "market/symbol_window.h"

#include "market/symbol.h"

void refreshChartWindow(const SymbolWindow *window)
{
    // The window's view rebuilds itself from its model; until a view exists there is nothing.
    if (window)
        window->refreshState();
}

int Symbol::windowTimeframe() const
{
    if (!mWindow)
        return mTF;
    return mWindow->timeframe().value_or(mTF);
}

// The crosshair is the window view's; an instrument without a shown window keeps its own.
QPointF Symbol::tapPoint() const
{
    if (mWindow)
        if (const std::optional<QPointF> point = mWindow->viewTapPoint())
            return *point;
    return mTapPoint;
}

void Symbol::setTapPoint(QPointF point)
{
    if (mWindow && mWindow->viewTapPoint())
        mWindow->setViewTapPoint(point);
    else
        mTapPoint = point;
}

void Symbol::refreshWindow() const { refreshChartWindow(mWindow); }
