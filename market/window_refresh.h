#pragma once
class ChartWindow;

// Rebuilds a chart window's view when it has one; nothing for none.
void refreshChartWindow(const ChartWindow *window);
