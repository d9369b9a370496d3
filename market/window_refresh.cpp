#include "market/window_refresh.h"

#include "chart/chart_window.h"

void refreshChartWindow(const ChartWindow *window)
{
    // The window's view rebuilds itself from its model; until a view exists there is nothing.
    if (window)
        window->refreshState();
}
