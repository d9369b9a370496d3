// The price pane of a chart window: scale, grid, frame, last-price tag, candles, volume and
// the indicators drawn over the prices. Part of the chart windows, kept beside Symbol.
#include "market/symbol.h"
#include "market/timeframe.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/levels_indicator.h"
#include "service/appdata.h"
#include "chart/log.h"
#include "chart/paint/chart_text.h"
#include "chart/paint/price_pane.h"
#include "chart/paint/time_grid.h"
#include "chart/window/chart_window.h"

#include <QLineF>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

namespace {

// The instruments this painter draws belong to chart windows.
ChartWindow *chartWindowOf(const Symbol &symbol)
{
    return qobject_cast<ChartWindow *>(symbol.mWindow.data());
}

using namespace pane_colour;

constexpr double edgeLuminance = 0.8;
// Grid labels stand at least this many label rows apart.
constexpr double gridLabelRows = 1.5;

void correctTablePosition(ChartWindowSetting &s)
{
    if (s.tableOffsetX < 0 || s.tableOffsetX > 1)
        s.tableOffsetX = 0;
    if (s.tableOffsetY < 0 || s.tableOffsetY > 1)
        s.tableOffsetY = s.hBarsRatio;
}

void valueRange(PricePane &p)
{
    p.fMin = std::numeric_limits<double>::max();
    p.fMax = 0.0;
    p.maxVol = 0;
    for (int i = 0; i < p.count; ++i) {
        const Bar &b = p.bar(i);
        p.fMin = std::min(p.fMin, b.mLow);
        p.fMax = std::max(p.fMax, b.mHigh);
        p.maxVol = std::max(p.maxVol, b.mVolume);
    }
    for (const auto &indicator : indicatorsOf(p.symbol)) {
        if (!indicator->usePriceWindow() || !indicator->mEnabled)
            continue;
        // Scrolled back, the levels of the latest bars would only squeeze the old candles.
        if (!p.symbol.mLive && dynamic_cast<const LevelsIndicator *>(indicator.get()))
            continue;
        const auto [lo, hi] = indicator->getMinMax(p.first, p.count);
        p.fMin = std::min(p.fMin, lo);
        p.fMax = std::max(p.fMax, hi);
    }
    const double pad = (p.fMax - p.fMin) * 0.05;
    p.fMin -= 3 * pad;
    p.fMax += 2 * pad;
    p.scale = p.Hp / (p.fMax - p.fMin);
}

// The largest step that gives three lines or more, made coarser while its labels would stand
// closer than one and a half label rows apart on this pane's height.
void chooseGridStep(PricePane &p)
{
    const double range = p.fMax - p.fMin;
    const auto &steps = appData().mPriceSteps;
    auto it = std::find_if(steps.begin(), steps.end(),
                           [range](double step) { return range > step && range / step >= 3; });
    if (it == steps.end())
        --it;
    while (it != steps.begin() && *it * p.scale < gridLabelRows * p.labelH)
        --it;
    p.gridStep = *it;
}

void drawSplitMarkAndFrame(PricePane &p)
{
    QPainter &c = p.canvas;
    c.setPen(QPen(grey800, 1));
    c.drawLine(QLineF(p.W / 2.5, p.Hp - 2, p.W - p.W / 2.5, p.Hp - 2));
    c.drawLine(QLineF(p.W / 2.5, p.Hp + 2, p.W - p.W / 2.5, p.Hp + 2));
    c.setPen(QPen(black, 1));
    c.drawLine(QLineF(p.W, 0, p.W, p.fullHeight));
    c.drawLine(QLineF(0, p.Hp, p.W, p.Hp));
}

// A grid label stays inside the price pane's band of the column and gives way to the tags.
bool gridLabelFits(const PricePane &p, double y, const std::optional<QRectF> &lastTag,
                   const std::optional<QRectF> &crossTag)
{
    const double h = p.labelH;
    if (!(y > h / 2 && y < p.Hp - h / 2))
        return false;
    const QRectF text(p.W, y - h / 3, p.labelW, 2 * h / 3);
    return !(lastTag && lastTag->intersects(text)) && !(crossTag && crossTag->intersects(text));
}

void drawPriceGrid(PricePane &p)
{
    const ChartText &label = p.label;
    const double range = p.fMax - p.fMin;
    if (!p.priced() || !(range / p.gridStep > 2 && range / p.gridStep < 15))
        return;
    const std::optional<QRectF> lastTag = lastPriceBox(p);
    const std::optional<QRectF> crossTag = crosshairPriceBox(p);
    // In ten-thousandths, so that the multiples of the small steps come out exact.
    const double S = std::round(p.gridStep * 10000);
    const double top = p.fMax * 10000;
    for (double v = top - std::fmod(top, S); v / 10000 > p.fMin; v -= S) {
        const double price = v / 10000;
        const double y = p.y(price);
        p.canvas.setPen(QPen(grey200, 1));
        p.canvas.drawLine(QLineF(0, y, p.W, y));
        if (gridLabelFits(p, y, lastTag, crossTag))
            label.draw(p.canvas, {p.W, y - p.labelH / 3}, formatLabel(price), black);
    }
}

void drawLastPriceTag(PricePane &p)
{
    const std::optional<QRectF> box = lastPriceBox(p);
    if (!box)
        return;
    const Bar &last = p.bars.back();
    p.canvas.fillRect(*box, last.mClose >= last.mOpen ? blue : red);
    p.label.draw(p.canvas, {p.W, box->top() + p.labelH / 5}, formatLabel(last.mClose), white);
}

// The candles of the visible bars, collected per colour and painted in a few calls.
struct CandleBatch
{
    QColor body;
    QColor edge;
    std::vector<QLineF> edgeLines;
    std::vector<QRectF> bodies;
    std::vector<QLineF> volumes;
};

void collectCandle(const PricePane &p, int i, CandleBatch &batch)
{
    const Bar &b = p.bar(i);
    const double x = p.x(i);
    const double wick = x + p.step.iPX1;
    if (p.priced()) {
        if (b.mLow < b.mHigh)
            batch.edgeLines.emplace_back(wick, p.y(b.mLow), wick, p.y(b.mHigh));
        if (b.mOpen == b.mClose) {
            batch.edgeLines.emplace_back(x, p.y(b.mOpen), x + p.step.iPX2, p.y(b.mOpen));
        } else {
            const double top = std::min(p.y(b.mOpen), p.y(b.mClose));
            const double bottom = std::max(p.y(b.mOpen), p.y(b.mClose));
            batch.bodies.emplace_back(x, top, p.step.iPX2, bottom - top);
        }
    }
    // The highest visible volume reaches an eighth of the pane; no volume, no bars.
    if (p.maxVol > 0 && b.mVolume > 0) {
        const double h = double(b.mVolume) / double(p.maxVol) * p.Hp / 8;
        batch.volumes.emplace_back(wick, p.Hp, wick, p.Hp - h);
    }
}

// In the order of a candle: wick (and flat bodies) first, the body over it, then its outline,
// and the volume bar last.
void paintBatch(QPainter &c, const CandleBatch &batch, const QColor &volumeColor)
{
    c.setPen(QPen(batch.edge, 1));
    if (!batch.edgeLines.empty())
        c.drawLines(batch.edgeLines.data(), int(batch.edgeLines.size()));
    if (!batch.bodies.empty()) {
        c.setPen(Qt::NoPen);
        c.setBrush(batch.body);
        c.drawRects(batch.bodies.data(), int(batch.bodies.size()));
        c.setBrush(Qt::NoBrush);
        c.setPen(QPen(batch.edge, 1));
        c.drawRects(batch.bodies.data(), int(batch.bodies.size()));
    }
    c.setPen(QPen(volumeColor, 1));
    if (!batch.volumes.empty())
        c.drawLines(batch.volumes.data(), int(batch.volumes.size()));
}

CandleBatch batchOf(const QColor &body, double luminance)
{
    CandleBatch batch;
    batch.body = body;
    batch.edge = luminance > edgeLuminance ? black : body;
    return batch;
}

void drawCandles(PricePane &p)
{
    const AppData &app = appData();
    CandleBatch rising = batchOf(app.mUpBarColor, app.mUpBarLuminance);
    CandleBatch falling = batchOf(app.mDownBarColor, app.mDownBarLuminance);
    for (int i = 0; i < p.count; ++i) {
        const Bar &b = p.bar(i);
        collectCandle(p, i, b.mClose > b.mOpen ? rising : falling);
    }
    paintBatch(p.canvas, rising, blueAccent);
    paintBatch(p.canvas, falling, black87);
    for (int i = 0; i < p.count; ++i)
        drawBarMarks(p, i);
}

void drawOverlays(PricePane &p)
{
    const QRectF area(0, 0, p.W, p.Hp);
    for (const auto &indicator : indicatorsOf(p.symbol)) {
        if (indicator->mEnabled && indicator->usePriceWindow())
            indicator->draw(p.canvas, area, p.count, p.fMin, p.fMax);
    }
}

void paintPricePane(PricePane &p)
{
    p.symbol.mLive = p.first > qint64(p.bars.size()) - p.count - 2;
    p.showNames = !p.symbol.mFullName.isEmpty() && chartWindowOf(p.symbol)->toShowFullInfo();
    valueRange(p);
    collectBuySignals(p);
    chooseGridStep(p);
    drawSplitMarkAndFrame(p);
    drawPriceGrid(p);
    drawLastPriceTag(p);
    // An area lower than the time-label row leaves no room for the axis and the header lines.
    if (p.Hp > 0) {
        drawTimeGrid(p);
        drawCrosshairOrVolumeLine(p);
        drawSymbolNames(p);
        drawOfflineGlyph(p);
    }
    drawCandles(p);
    drawOverlays(p);
    drawPatternMarks(p);
}

} // namespace

int Symbol::toDrawTimeGrid(qint64 index, const std::vector<Bar> &bars)
{
    const ChartWindow *window = chartWindowOf(*this);
    const int tf = window ? window->getTimeframe() : mTF;
    return timeGridKind(index, bars, tf, !isFx());
}

// One error guard for the whole pane: an error ends the pane for this paint, what was drawn
// stays, and the painter goes on with the indicator panes.
void Symbol::drawBars(QPainter &canvas, const QSizeF &size, int count, double fullHeight)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    try {
        ChartWindow *window = chartWindowOf(*this);
        if (window)
            correctTablePosition(window->setting);
        const std::vector<Bar> &bars = getDrawBars();
        if (!bars.empty() && count > 0 && window) {
            const AppData &app = appData();
            PricePane pane(*this, canvas, bars);
            pane.W = size.width();
            pane.Hp = size.height();
            pane.fullHeight = fullHeight;
            pane.count = count;
            pane.first = mDrawBarIdx;
            pane.step = app.mBARDRAWSZ[size_t(window->setting.barSizeIndex())];
            pane.labelW = app.mWLabel.value_or(0.0);
            pane.labelH = app.mHLabel.value_or(0.0);
            paintPricePane(pane);
        }
    } catch (const std::exception &e) {
        qCWarning(lcChart) << "drawBars" << e.what();
    } catch (...) {
        qCWarning(lcChart) << "drawBars"
                           << "unknown error";
    }
    canvas.restore();
}
