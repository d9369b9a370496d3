/*
 * Gives each window its key from a counter starting at 1.
 */
#include "chart/chart_window.h"

namespace {
quint64 nextKey = 1;
}

ChartWindow::ChartWindow(ChartWindowSetting setting) : key(nextKey++), setting(std::move(setting))
{
}

ChartWindow::~ChartWindow() = default;
