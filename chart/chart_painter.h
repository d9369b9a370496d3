#pragma once
#include <QSizeF>

class ChartWindow;
class QPainter;

// Heights of the parts of a chart area: the price pane on top, n indicator panes of paneH
// each below it, then the row of time labels.
struct PaneLayout
{
    double priceH = 0.0;
    double paneH = 0.0;
    double ratio = 0.0; // the split to keep in the record
};

// The split of a chart area of height areaH with n pane indicators; ratio is the record's
// hBarsRatio, of which a value of 0.1 or less means "choose one".
[[nodiscard]] PaneLayout paneLayout(double areaH, double labelH, int n, double ratio);

// Paints the chart area of one window: the status line, the price pane and one pane per
// enabled pane indicator. Everything is read from the window at the moment of painting.
class ChartPainter
{
public:
    explicit ChartPainter(ChartWindow *window) : window(window) {}

    void paint(QPainter &canvas, QSizeF size);

    ChartWindow *window;
};

// Measures the shared price-label box once per run.
void measureLabelBox();
