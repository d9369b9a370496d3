#pragma once
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

#include <vector>

struct BarDrawSize;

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
// hBarsRatio, of which a value of 0.1 or less means "choose one". A ratio above that is kept
// as it is, and drawn no lower than leaves each pane a label row.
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

// Number of bar slots across a chart area of width areaW.
[[nodiscard]] int barCapacity(double areaW, double labelW, const BarDrawSize &step);
// Where a paint puts the first visible bar of a list of len bars: the latest bars while the
// stored index is unset, follows the latest bar, or lies past the end. May be negative when
// all bars fit; the paint then starts at 0.
[[nodiscard]] qint64 settledFirstBar(qint64 first, bool live, qint64 len, int capacity);
// The first visible bar the next paint of the window would show, never negative. Input that
// arrives before the first paint computes with this, not with the unset index.
[[nodiscard]] qint64 firstVisibleBar(const ChartWindow &window);

// The price pane of a window's chart area of this size, as its next paint lays it out.
[[nodiscard]] QRectF pricePaneRect(const ChartWindow &window, QSizeF area);

// The boxes the next paint of the window writes at the top of its price pane, for a chart area
// of this size: the names while they show, the price line of the crosshair bar or the volume
// line, and the offline glyph. Empty when that paint writes none of them.
[[nodiscard]] std::vector<QRectF> paneHeaderBoxes(const ChartWindow &window, QSizeF area);

// Measures the shared price-label box once per run.
void measureLabelBox();
