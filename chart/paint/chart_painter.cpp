#include "chart/paint/chart_painter.h"

#include "core/all_translations.h"
#include "core/completion_handle.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "service/appdata.h"
#include "chart/overlays/chart_overlays_wait.h"
#include "chart/paint/chart_text.h"
#include "chart/paint/price_pane.h"
#include "chart/window/chart_window.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double unsetRatio = 0.1;
constexpr int statusPixels = 16;
constexpr int spareSlots = 4;
constexpr qint64 barsBeforeSignal = 6;
// The scale runs above the highest bar by its margin and by the overlays drawn on it.
constexpr double scaleHeadroom = 1.1;
constexpr int mostPriceDigits = 15;

// The widest label a price column may have to show for prices up to top: the crosshair's tag
// shows any price of the range, with the integer digits of the top and the decimals that
// prices of that size get.
QString widestPriceLabel(int digits)
{
    const int decimals = labelFractionDigits(std::pow(10.0, digits - 1));
    return formatLabel(std::pow(10.0, digits) - std::pow(10.0, -decimals));
}

int integerDigits(double price)
{
    int digits = 1;
    for (double bound = 10; bound <= price && digits < mostPriceDigits; bound *= 10)
        ++digits;
    return digits;
}

// The price column is as wide as the widest label any chart has had to show in this run, and
// never narrower than its first measure: a label of five digits with decimals ("39,027.53" on
// US30) is wider than that measure and would be cut at the window's edge.
void fitLabelColumn(Symbol &s)
{
    static int measuredDigits = 0;
    static double measuredWidth = 0;
    const int digits = integerDigits(s.highestDrawHigh() * scaleHeadroom);
    if (digits != measuredDigits) {
        measuredDigits = digits;
        measuredWidth = ChartText(kPaneLabelPixels).size(widestPriceLabel(digits)).width();
    }
    s.fitLabelWidth(measuredWidth);
}

bool showsStatusLine(const ChartWindow &w, const Symbol &s)
{
    return s.mT1Bars.empty() || w.loading ||
           (s.mUpdaterScheduler && !s.mUpdaterScheduler->isCompleted());
}

void drawStatusLine(QPainter &canvas, const ChartWindow &w, const Symbol &s, QSizeF size)
{
    const QString text = s.mT1Bars.empty() && !w.loading ? msgText("no_data") : w.statusText;
    if (text.isEmpty())
        return;
    const ChartText status(statusPixels);
    // While the wait ring shows in the middle of the area, the line goes below it.
    const double top = w.loading ? WaitIndicator::belowRing(size) : size.height() / 2;
    status.draw(canvas, {(size.width() - status.width(text)) / 2, top}, text, Qt::black);
}

int countPaneIndicators(const Symbol &s)
{
    return int(std::count_if(indicatorsOf(s).begin(), indicatorsOf(s).end(), [](const auto &i) {
        return i->mEnabled && !i->usePriceWindow();
    }));
}

qint64 minuteOf(qint64 dateTime)
{
    return dateTime - dateTime % 100;
}

// Scrolls to a trade signal another screen asked for, once it is ready in this timeframe.
void jumpToSignal(ChartWindow &w, Symbol &s, const std::vector<Bar> &bars)
{
    if (!s.mSigToShow || s.mSigToShow->mTF != w.setting.tf || !s.mSigToShow->mReady)
        return;
    const qint64 target = minuteOf(s.mSigToShow->mTime);
    if (minuteOf(bars.front().mDateTime) < target) {
        const auto it = std::find_if(bars.begin(), bars.end(), [target](const Bar &b) {
            return minuteOf(b.mDateTime) >= target;
        });
        if (it != bars.end()) {
            s.mDrawBarIdx = std::max<qint64>(0, (it - bars.begin()) - barsBeforeSignal);
            w.resetGoLiveCounter();
            s.mLive = false;
        }
    }
    s.mSigToShow.reset();
}

// Fixes the first visible bar and gives the number of visible bars.
int clampView(Symbol &s, qint64 len, int capacity)
{
    const qint64 first = settledFirstBar(s.mDrawBarIdx, s.mLive, len, capacity);
    s.mDrawBarIdx = std::max<qint64>(first, 0);
    if (first < 0)
        return int(len);
    return int(std::min<qint64>(len - first, capacity));
}

void drawPanes(QPainter &canvas, Symbol &s, const PaneLayout &layout, double chartW, int count)
{
    if (layout.paneH <= 0)
        return;
    int o = 0;
    for (const auto &indicator : indicatorsOf(s)) {
        if (!indicator->mEnabled || indicator->usePriceWindow())
            continue;
        const QRectF pane(QPointF(0, layout.priceH + o * layout.paneH),
                          QPointF(chartW, layout.priceH + (o + 1) * layout.paneH));
        ++o;
        indicator->draw(canvas, pane, std::max(0, count));
    }
}

// The painter's own split, for n > 0 pane indicators.
PaneLayout defaultSplit(double areaH, double labelH, int n)
{
    PaneLayout layout;
    if (n <= 3) {
        layout.paneH = areaH / 6;
        layout.priceH = areaH - n * areaH / 6 - labelH;
    } else {
        layout.priceH = areaH / 3;
        layout.paneH = (areaH - areaH / 3 - labelH) / n;
    }
    layout.ratio = layout.priceH / areaH;
    return layout;
}

} // namespace

PaneLayout paneLayout(double areaH, double labelH, int n, double ratio)
{
    PaneLayout layout;
    if (n == 0) {
        layout.priceH = areaH - labelH;
        layout.ratio = layout.priceH / areaH;
        return layout;
    }
    if (ratio <= unsetRatio)
        return defaultSplit(areaH, labelH, n);
    // The trader's split is kept as it is; only the drawing fits it. A split dragged low, or the
    // one a paint without panes stored, would leave the panes thinner than a label row: they
    // keep that row each (or the painter's own split, where a row each does not fit), and the
    // split is drawn as low as that allows, so a drag still follows the pointer up to there.
    const double lowest =
        std::max(areaH - labelH - n * labelH, defaultSplit(areaH, labelH, n).priceH);
    layout.priceH = std::min(areaH * ratio, lowest);
    layout.paneH = (areaH - layout.priceH - labelH) / n;
    layout.ratio = ratio;
    return layout;
}

qint64 settledFirstBar(qint64 first, bool live, qint64 len, int capacity)
{
    if (first == Symbol::kUnsetDrawIdx)
        first = len - capacity;
    else if (live && first < len - capacity)
        first = len - capacity;
    if (first >= len)
        first = len - capacity;
    return first;
}

int barCapacity(double areaW, double labelW, const BarDrawSize &step)
{
    return int(std::round((areaW - labelW) / step.iPIXPERBAR)) - spareSlots;
}

qint64 firstVisibleBar(const ChartWindow &window)
{
    const Symbol *s = window.symbol.get();
    if (!s)
        return 0;
    measureLabelBox();
    const BarDrawSize &step = appData().mBARDRAWSZ[size_t(window.setting.barSizeIndex())];
    const int capacity = barCapacity(window.setting.currentWidth, *appData().mWLabel, step);
    const auto len = qint64(s->getDrawBars().size());
    return std::max<qint64>(0, settledFirstBar(s->mDrawBarIdx, s->mLive, len, capacity));
}

QRectF pricePaneRect(const ChartWindow &window, QSizeF area)
{
    if (!window.symbol)
        return {};
    measureLabelBox();
    const PaneLayout layout = paneLayout(area.height(), *appData().mHLabel,
                                         countPaneIndicators(*window.symbol),
                                         window.setting.hBarsRatio);
    return {0, 0, area.width() - *appData().mWLabel, layout.priceH};
}

void measureLabelBox()
{
    if (appData().mWLabel)
        return;
    const ChartText label(kPaneLabelPixels);
    const QSizeF box = label.size(QStringLiteral("300000"));
    appData().mWLabel = std::ceil(box.width());
    appData().mHLabel = 1.5 * std::ceil(box.height());
}

void ChartPainter::paint(QPainter &canvas, QSizeF size)
{
    if (appData().mSymsName.isEmpty() || !window || !window->symbol)
        return;
    ChartWindow &w = *window;
    Symbol &s = *w.symbol;
    if (showsStatusLine(w, s))
        drawStatusLine(canvas, w, s, size);
    if (s.mT1Bars.empty())
        return;
    measureLabelBox();
    fitLabelColumn(s);
    const double labelW = *appData().mWLabel;
    const double labelH = *appData().mHLabel;
    const double areaW = size.width();
    const double areaH = size.height();

    const PaneLayout layout = paneLayout(areaH, labelH, countPaneIndicators(s), w.setting.hBarsRatio);
    w.setting.hBarsRatio = layout.ratio;

    const BarDrawSize &step = appData().mBARDRAWSZ[size_t(w.setting.barSizeIndex())];
    const int capacity = barCapacity(areaW, labelW, step);

    const std::vector<Bar> &bars = s.getDrawBars();
    if (bars.empty())
        return;
    jumpToSignal(w, s, bars);
    const int count = clampView(s, qint64(bars.size()), capacity);

    s.drawBars(canvas, QSizeF(areaW - labelW, layout.priceH), count, areaH);
    drawPanes(canvas, s, layout, areaW - labelW, count);
}
