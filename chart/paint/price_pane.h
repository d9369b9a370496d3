#pragma once
#include "core/bar_draw_size.h"
#include "market/bar.h"
#include "chart/paint/chart_text.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <optional>
#include <vector>

// The palette of the price pane (material design values) and the pixel size of its labels.
namespace pane_colour {
inline const QColor black{0xFF000000};
inline const QColor white{0xFFFFFFFF};
inline const QColor red{0xFFF44336};
inline const QColor blue{0xFF2196F3};
inline const QColor indigo{0xFF3F51B5};
inline const QColor indigo100{0xFFC5CAE9};
inline const QColor grey{0xFF9E9E9E};
inline const QColor grey200{0xFFEEEEEE};
inline const QColor grey800{0xFF424242};
inline const QColor blueAccent{0xFF448AFF};
// QColor(QRgb) drops the alpha: the 87 % black is read as ARGB.
inline const QColor black87 = QColor::fromRgba(0xDD000000);
inline const QColor brown{0xFF795548};
} // namespace pane_colour
inline constexpr int kPaneLabelPixels = 9;

class ChartWindow;
class QPainter;
class Symbol;
struct Pattern;

// What one paint of a price pane computes and its drawing steps share.
struct PricePane
{
    PricePane(Symbol &s, QPainter &c, const std::vector<Bar> &b) : symbol(s), canvas(c), bars(b) {}

    Symbol &symbol;
    QPainter &canvas;
    const std::vector<Bar> &bars;
    double W = 0.0;          // width of the price pane (without the label column)
    double Hp = 0.0;         // height of the price pane
    double fullHeight = 0.0; // the whole chart area
    int count = 0;
    qint64 first = 0;
    BarDrawSize step{};
    double labelW = 0.0;
    double labelH = 0.0;
    double fMin = 0.0;
    double fMax = 0.0;
    double scale = 0.0;
    qint64 maxVol = 0;
    double gridStep = 0.0;
    int crossOffset = -1;
    bool showNames = false;
    std::vector<qint64> buySignals;
    std::vector<QPointF> placedMarks;
    // The boxes of the header lines written so far in this paint; the marks give way to them.
    std::vector<QRectF> headerBoxes;
    // The style of the pane's price and time labels, made once per paint.
    const ChartText label{kPaneLabelPixels};

    [[nodiscard]] double y(double price) const { return Hp - (price - fMin) * scale; }
    [[nodiscard]] double x(int i) const { return i * step.iPIXPERBAR; }
    [[nodiscard]] const Bar &bar(int i) const { return bars.at(size_t(first + i)); }
    // Prices can be placed: the range is not empty and the pane has a height.
    [[nodiscard]] bool priced() const;
};

// The box of the last-price tag in the price column, when the last close is in view.
[[nodiscard]] std::optional<QRectF> lastPriceBox(const PricePane &pane);
// The index of the bar under the crosshair at tap, when there is one.
[[nodiscard]] std::optional<qint64> crosshairBar(const PricePane &pane, QPointF tap);
// The bar under a crosshair at tap over a view of len bars from first, pixPerBar apart.
[[nodiscard]] std::optional<qint64> crosshairIndex(qint64 first, qint64 len, double pixPerBar,
                                                   QPointF tap);
// The box of the crosshair's price tag, when the crosshair is on the price pane.
[[nodiscard]] std::optional<QRectF> crosshairPriceBox(const PricePane &pane);

// The steps of the price pane that belong to the time axis, the crosshair and the marks.
// Each runs inside the price pane's error guard.
void collectBuySignals(PricePane &pane);
void drawTimeGrid(PricePane &pane);
void drawCrosshairOrVolumeLine(PricePane &pane);
void drawSymbolNames(PricePane &pane);
void drawOfflineGlyph(PricePane &pane);
// Signal, analytics and swing-point marks of visible bar i, after its candle.
void drawBarMarks(PricePane &pane, int i);
void drawPatternMarks(PricePane &pane);
// The mark of the patterns found at one slot, and their names while the crosshair is on it.
void drawPatternMarks(PricePane &pane, const ChartText &code, int slot,
                      const std::vector<Pattern> &patterns);
