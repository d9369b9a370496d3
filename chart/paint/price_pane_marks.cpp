#include "core/completion_handle.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "analysis/indicators/indicator.h"
#include "analysis/patterns/pattern.h"
#include "service/appdata.h"
#include "chart/paint/chart_painter.h"
#include "chart/paint/chart_text.h"
#include "chart/paint/crosshair.h"
#include "chart/paint/price_pane.h"
#include "chart/paint/time_grid.h"
#include "chart/widgets/icon_font.h"
#include "chart/window/chart_window.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

bool PricePane::priced() const
{
    return Hp > 0 && fMax > fMin && std::isfinite(scale) && scale > 0;
}

std::optional<QRectF> lastPriceBox(const PricePane &p)
{
    if (!p.priced())
        return std::nullopt;
    const Bar &last = p.bars.back();
    const double yt = p.y(last.mClose);
    const double h = p.labelH / 2;
    if (!(h < yt && yt < p.Hp - h))
        return std::nullopt;
    return QRectF(QPointF(p.W, yt - h), QPointF(p.W + p.labelW, yt + h));
}

// The bar under the crosshair: the slot just right of the last bar snaps to it, one further
// has none.
std::optional<qint64> crosshairBar(const PricePane &p, QPointF tap)
{
    return crosshairIndex(p.first, qint64(p.bars.size()), p.step.iPIXPERBAR, tap);
}

std::optional<qint64> crosshairIndex(qint64 first, qint64 len, double pixPerBar, QPointF tap)
{
    qint64 idx = first + qint64(std::round(tap.x() / pixPerBar));
    if (idx == len)
        idx = len - 1;
    if (idx < 0 || idx >= len)
        return std::nullopt;
    return idx;
}

std::optional<QRectF> crosshairPriceBox(const PricePane &p)
{
    const QPointF tap = p.symbol.tapPoint();
    if (!hasCrosshair(tap) || !crosshairBar(p, tap) || !(tap.y() < p.Hp) || !p.priced())
        return std::nullopt;
    const double h = p.labelH / 2;
    const double centre = std::clamp(tap.y(), h, std::max(h, p.Hp - h));
    return QRectF(QPointF(p.W, centre - h), QPointF(p.W + p.labelW, centre + h));
}

namespace {

using namespace pane_colour;

constexpr int priceLinePixels = 12;
constexpr int namePixels = 14;
constexpr int glyphPixels = 32;
constexpr int codePixels = 10;
constexpr int patternNamePixels = 18;
constexpr int dailyMinutes = 1440;
// Two time labels stand at least this far apart.
constexpr double timeLabelGap = 4.0;

// The header lines at the top left of the price pane, as one paint writes them.
struct HeaderText
{
    QString text;
    QPointF topLeft;
    int pixels;
};

QString volumeLine(const Symbol &s, const std::vector<Bar> &bars)
{
    const auto &request = s.mUpdaterScheduler;
    const bool showDelta = request && request->isCompleted() && s.mLastVolDelta >= 1;
    return volumeLineText(bars.back().mVolume, s.mLastVolDelta, showDelta);
}

// The price line of the crosshair bar or the volume line, below the names while they show.
HeaderText headerLine(const QString &text, bool showNames, double labelH)
{
    return {text, {1, showNames ? 2 * labelH : 1}, priceLinePixels};
}

// The full name, or the short one when the full name is wider than the pane, and the
// exchange line under it.
std::array<HeaderText, 2> nameLines(const Symbol &s, double W, double labelH)
{
    const ChartText names(namePixels);
    const QString title = names.width(s.mFullName) > W ? s.mShortName : s.mFullName;
    const QString info =
        s.mExtraInfo.isEmpty() ? s.mSubInfo : s.mExtraInfo + QStringLiteral(" | ") + s.mSubInfo;
    return {HeaderText{title, {1, 1}, namePixels}, HeaderText{info, {1, labelH}, namePixels}};
}

QRectF boxOf(const HeaderText &line)
{
    return ChartText(line.pixels).box(line.topLeft, line.text);
}

// The offline glyph at the top right of the pane, just left of the price column.
QRectF offlineGlyphBox(double W)
{
    const char32_t glyph = icon_glyph::offline;
    const double w = hasGlyph(glyph)
                         ? std::ceil(QFontMetricsF(iconFont(glyphPixels))
                                         .horizontalAdvance(glyphText(glyph)))
                         : glyphPixels;
    return {W - w, 1, w, glyphPixels};
}

qint64 minuteOf(qint64 dateTime)
{
    return dateTime / 100;
}

ChartWindow &windowOf(const PricePane &p)
{
    return *static_cast<ChartWindow *>(p.symbol.mWindow.data()); // the pane is drawn for a window
}

int windowTf(const PricePane &p)
{
    return getTF(windowOf(p).setting.tf).value_or(0);
}

// A triangle with its apex at (c, apexY) and its base baseY, one slot wide to each side.
QPolygonF triangle(double c, double apexY, double baseY, double halfWidth)
{
    return QPolygonF(
        {QPointF(c, apexY), QPointF(c - halfWidth, baseY), QPointF(c + halfWidth, baseY)});
}

void fillTriangle(QPainter &canvas, const QPolygonF &shape, const QColor &colour)
{
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(colour);
    canvas.drawPolygon(shape);
    canvas.setBrush(Qt::NoBrush);
}

void outlineTriangle(QPainter &canvas, const QPolygonF &shape, const QColor &colour)
{
    canvas.setPen(QPen(colour, 1.5));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolygon(shape);
}

// One triangle under the low per buy signal that starts in the bar's minute.
bool drawSignalMarks(PricePane &p, const Bar &bar, double c)
{
    const double pix = p.step.iPIXPERBAR;
    const double apex = p.y(bar.mLow) + 20;
    bool drawn = false;
    for (qint64 signal : p.buySignals) {
        if (minuteOf(signal) != minuteOf(bar.mDateTime))
            continue;
        fillTriangle(p.canvas, triangle(c, apex, apex + 1.8 * pix, pix), blue);
        drawn = true;
    }
    return drawn;
}

// The daily analytics of a local code: a buy under the low, market-wide or sell above the high.
void drawAnalyticsMark(PricePane &p, const Bar &bar, double c)
{
    if (windowTf(p) != dailyMinutes || p.symbol.isFx())
        return;
    const qint64 date = bar.mDateTime / 1000000;
    const double pix = p.step.iPIXPERBAR;
    const Symbol &s = p.symbol;
    if (s.mAnaBuy.contains(date)) {
        const double apex = p.y(bar.mLow) + 25;
        outlineTriangle(p.canvas, triangle(c, apex, apex + pix, pix), blue);
    } else if (s.mAnaMarket.contains(date)) {
        const double apex = p.y(bar.mHigh) - 20;
        fillTriangle(p.canvas, triangle(c, apex, apex - 1.8 * pix, pix), red);
    } else if (s.mAnaSell.contains(date)) {
        const double apex = p.y(bar.mHigh) - 25;
        outlineTriangle(p.canvas, triangle(c, apex, apex - 2 * pix, pix), red);
    }
}

bool isSwingLow(const std::vector<Bar> &bars, qint64 u, int n)
{
    const double low = bars.at(std::size_t(u)).mLow;
    for (int m = 2; m <= n; ++m) {
        if (bars.at(std::size_t(u - m)).mLow < low || bars.at(std::size_t(u + m)).mLow < low)
            return false;
    }
    return true;
}

bool isSwingHigh(const std::vector<Bar> &bars, qint64 u, int n)
{
    const double high = bars.at(std::size_t(u)).mHigh;
    if (!(high > bars.at(std::size_t(u - 1)).mHigh && high > bars.at(std::size_t(u + 1)).mHigh))
        return false;
    for (int m = 2; m <= n; ++m) {
        if (bars.at(std::size_t(u - m)).mHigh > high || bars.at(std::size_t(u + m)).mHigh > high)
            return false;
    }
    return true;
}

// The left edge of a label `width` wide placed at `left`, moved inwards as far as it must to
// stay whole between 0 and `right`: a label centred on a bar at the edge of the chart is not
// cut ("35,304.5" reading "5,304.5").
double inside(double left, double width, double right)
{
    return std::clamp(left, 0.0, std::max(0.0, right - width));
}

// Centred on its bar, over the candles: it keeps clear of the price column, and moves below
// the header lines where it would run into them; with no room left there it is left out.
void drawSwingLabel(PricePane &p, double price, double y, double x, const QColor &colour)
{
    const QString text = formatLabel(price);
    const double width = p.label.width(text);
    const double height = std::ceil(p.label.size(text).height());
    const double left = inside(x + p.step.iPIXPERBAR / 2 - width / 2, width, p.W);
    const double lowest = std::max(0.0, p.Hp - height);
    double top = std::clamp(y, 0.0, lowest);
    // The lines are not written top down: moved below one, the label may meet another.
    for (bool moved = true; moved && top <= lowest;) {
        moved = false;
        for (const QRectF &line : p.headerBoxes) {
            if (QRectF(left, top, width, height).intersects(line)) {
                top = line.bottom() + 1;
                moved = true;
            }
        }
    }
    if (top > lowest)
        return;
    p.label.draw(p.canvas, {left, top}, text, colour);
}

// Prices at the swing lows and highs of the "Pivot Point" window; a bar lower than both
// neighbours is tested as a low only.
void drawSwingPoint(PricePane &p, int i, double x)
{
    const Indicator *pivot = p.symbol.getIndicator(QStringLiteral("Pivot Point"));
    if (!pivot || !pivot->mEnabled)
        return;
    const int n = pivot->mPeriod;
    const qint64 u = p.first + i;
    const qint64 len = qint64(p.bars.size());
    if (!(n + 50 < u && u < len - n))
        return;
    const auto &bars = p.bars;
    const Bar &b = bars.at(std::size_t(u));
    if (b.mLow < bars.at(std::size_t(u - 1)).mLow && b.mLow < bars.at(std::size_t(u + 1)).mLow) {
        if (isSwingLow(bars, u, n))
            drawSwingLabel(p, b.mLow, p.y(b.mLow) + 15, x, red);
    } else if (isSwingHigh(bars, u, n)) {
        drawSwingLabel(p, b.mHigh, p.y(b.mHigh) - 15, x, blue);
    }
}

void drawCrosshairLines(PricePane &p, int k, QPointF tap)
{
    const double x = k * p.step.iPIXPERBAR + p.step.iPX1;
    p.canvas.setPen(QPen(indigo100, 1));
    p.canvas.drawLine(QLineF(x, p.fullHeight, x, 0));
    p.canvas.drawLine(QLineF(0, tap.y(), p.W, tap.y()));
}

// The tag's value is the pointer's price; its box stays inside the price pane's band.
void drawPriceTag(PricePane &p, QPointF tap)
{
    const std::optional<QRectF> box = crosshairPriceBox(p);
    if (!box)
        return;
    p.canvas.fillRect(*box, indigo);
    const QString text = formatLabel(p.fMin + (p.Hp - tap.y()) / p.scale);
    p.label.draw(p.canvas, {p.W, box->top() + p.labelH / 5}, text, white);
}

// The box of the crosshair's time tag in the time row: it follows the pointer, kept whole
// inside the chart area.
QRectF timeTagBox(const PricePane &p, const Bar &bar)
{
    const QPointF tap = p.symbol.tapPoint();
    const double w = p.label.width(timeTagText(bar.mDateTime));
    const double top = p.fullHeight - p.labelH + p.labelH / 8;
    const double left = inside(tap.x() - w / 2, w, p.W + p.labelW);
    return QRectF(QPointF(left, top), QPointF(left + w, p.fullHeight - p.labelH / 8));
}

// The bar the crosshair's time tag is written for, when there is a crosshair on a bar.
const Bar *crosshairTimeBar(const PricePane &p)
{
    const QPointF tap = p.symbol.tapPoint();
    if (!hasCrosshair(tap))
        return nullptr;
    const std::optional<qint64> idx = crosshairBar(p, tap);
    return idx ? &p.bars.at(std::size_t(*idx)) : nullptr;
}

// The box follows the pointer, while the vertical line keeps to the bar's slot.
void drawTimeTag(PricePane &p, const Bar &bar)
{
    const QRectF box = timeTagBox(p, bar);
    p.canvas.fillRect(box, indigo);
    p.label.draw(p.canvas, {box.left(), box.top() + 1}, timeTagText(bar.mDateTime), white);
}

void drawHeaderText(PricePane &p, const HeaderText &line)
{
    ChartText(line.pixels).draw(p.canvas, line.topLeft, line.text, black);
    p.headerBoxes.push_back(boxOf(line));
}

} // namespace

void collectBuySignals(PricePane &p)
{
    p.buySignals.clear();
    const QString key =
        p.symbol.mName + QLatin1Char('|') + windowOf(p).setting.tf + QStringLiteral("|BUY");
    const auto it = appData().mTrades.find(key);
    if (it == appData().mTrades.end())
        return;
    const qint64 from = p.bar(0).mDateTime;
    const qint64 to = p.bar(p.count - 1).mDateTime;
    for (const Trade &trade : it->second) {
        if (trade.mTime >= from && trade.mTime <= to)
            p.buySignals.push_back(trade.mTime);
    }
}

void drawTimeGrid(PricePane &p)
{
    const ChartText &label = p.label;
    const int tf = windowTf(p);
    // The crosshair's time tag is written over the row later: the labels under it give way.
    const Bar *tagged = crosshairTimeBar(p);
    const std::optional<QRectF> tag =
        tagged ? std::optional<QRectF>(timeTagBox(p, *tagged)) : std::nullopt;
    qint64 lastLabel = -kGridSpacing;
    double lastRight = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < p.count; ++k) {
        const qint64 e = p.first + k;
        if (e < 1 || e - lastLabel < kGridSpacing)
            continue;
        const int kind = p.symbol.toDrawTimeGrid(e, p.bars);
        if (kind == kNoGridLine)
            continue;
        const double x = p.x(k);
        p.canvas.setPen(QPen(grey200, 1));
        p.canvas.drawLine(QLineF(x, p.fullHeight - p.labelH, x, 0));
        const QString text =
            timeGridLabel(p.bars.at(std::size_t(e)), p.bars.at(std::size_t(e - 1)), kind, tf);
        // Centred under its line, but never cut by the edges of the chart area: the first
        // and the last label move inwards as far as they must. A label that would touch the
        // one before, or stand under the tag, is left out; its line stays and the spacing
        // counts from it.
        const double width = label.width(text);
        const double left = inside(x - width / 2, width, p.W + p.labelW);
        const QPointF at(left, p.fullHeight - p.labelH + p.labelH / 8);
        lastLabel = e;
        if (left < lastRight + timeLabelGap || (tag && tag->intersects(label.box(at, text))))
            continue;
        label.draw(p.canvas, at, text, black);
        lastRight = left + width;
    }
}

void drawCrosshairOrVolumeLine(PricePane &p)
{
    const QPointF tap = p.symbol.tapPoint();
    if (!hasCrosshair(tap)) {
        p.crossOffset = -1;
        drawHeaderText(p, headerLine(volumeLine(p.symbol, p.bars), p.showNames, p.labelH));
        return;
    }
    const int k = int(std::round(tap.x() / p.step.iPIXPERBAR));
    p.crossOffset = k;
    const std::optional<qint64> idx = crosshairBar(p, tap);
    if (!idx)
        return;
    drawCrosshairLines(p, k, tap);
    drawPriceTag(p, tap);
    const Bar &bar = p.bars.at(std::size_t(*idx));
    drawTimeTag(p, bar);
    drawHeaderText(p, headerLine(priceLineText(bar), p.showNames, p.labelH));
}

void drawSymbolNames(PricePane &p)
{
    if (!p.showNames)
        return;
    for (const HeaderText &line : nameLines(p.symbol, p.W, p.labelH))
        drawHeaderText(p, line);
}

// Frozen prices look like a quiet market: a feed that is connected but has not been heard from
// since it was closed for silence wears the same mark as one that is not connected.
void drawOfflineGlyph(PricePane &p)
{
    if (appData().isFeedLive())
        return;
    drawIcon(p.canvas, offlineGlyphBox(p.W), icon_glyph::offline, red);
}

std::vector<QRectF> paneHeaderBoxes(const ChartWindow &window, QSizeF area)
{
    std::vector<QRectF> boxes;
    const Symbol *s = window.symbol.get();
    if (!s || s->mT1Bars.empty() || s->getDrawBars().empty())
        return boxes;
    measureLabelBox();
    const double labelH = *appData().mHLabel;
    const QRectF pane = pricePaneRect(window, area);
    if (!(pane.height() > 0))
        return boxes;
    const std::vector<Bar> &bars = s->getDrawBars();
    const bool showNames = !s->mFullName.isEmpty() && window.toShowFullInfo();
    if (showNames) {
        for (const HeaderText &line : nameLines(*s, pane.width(), labelH))
            boxes.push_back(boxOf(line));
    }
    const QPointF tap = s->tapPoint();
    if (!hasCrosshair(tap)) {
        boxes.push_back(boxOf(headerLine(volumeLine(*s, bars), showNames, labelH)));
    } else {
        const double pix = appData().mBARDRAWSZ[size_t(window.setting.barSizeIndex())].iPIXPERBAR;
        const auto idx = crosshairIndex(firstVisibleBar(window), qint64(bars.size()), pix, tap);
        if (idx)
            boxes.push_back(
                boxOf(headerLine(priceLineText(bars.at(std::size_t(*idx))), showNames, labelH)));
    }
    if (!appData().isFeedConnected())
        boxes.push_back(offlineGlyphBox(pane.width()));
    return boxes;
}

void drawBarMarks(PricePane &p, int i)
{
    if (!p.priced())
        return;
    const Bar &bar = p.bar(i);
    const double x = p.x(i);
    const double c = x + p.step.iPX1;
    if (!drawSignalMarks(p, bar, c))
        drawAnalyticsMark(p, bar, c);
    drawSwingPoint(p, i, x);
}

void drawPatternMarks(PricePane &p)
{
    if (!p.priced())
        return;
    const ChartWindowSetting &setting = windowOf(p).setting;
    const PatternSwitchState switches{setting.useAllPatterns, &setting.pattern};
    // One scanner per repaint: the switched-on rules, the ATR and the Trend are
    // looked up once, not once per visible bar.
    const PatternScanner scanner(p.symbol, switches, p.bars);
    std::vector<std::pair<int, std::vector<Pattern>>> found;
    for (int l = 0; l < p.count; ++l) {
        auto list = scanner.at(p.first + l);
        if (!list.empty())
            found.emplace_back(l, std::move(list));
    }
    p.placedMarks.clear();
    const ChartText code(codePixels);
    for (const auto &[slot, list] : found)
        drawPatternMarks(p, code, slot, list);
}

namespace {

QColor patternColour(int direction)
{
    if (direction == 1)
        return blue;
    return direction == 0 ? grey : red;
}

// The circle fits the code; the wide and the narrow letters get a rounder fit.
double markRadius(const QString &code, double width)
{
    double r = width * 1.2 / double(code.size());
    if (code == QLatin1String("W") || code == QLatin1String("M"))
        r /= 1.5;
    else if (code == QLatin1String("H") || code == QLatin1String("N"))
        r /= 1.2;
    else if (code == QLatin1String("IH"))
        r *= 1.2;
    return r;
}

void drawPatternNames(PricePane &p, const std::vector<Pattern> &patterns)
{
    QStringList names;
    for (const Pattern &pattern : patterns)
        names << pattern.mName;
    const QString text = names.join(QStringLiteral(" | "));
    if (text.isEmpty())
        return;
    const ChartText style(patternNamePixels, QFont::Bold);
    const QSizeF size = style.size(text);
    const double width = std::ceil(size.width());
    style.draw(p.canvas, {inside((p.W - width) / 2, width, p.W), p.Hp - std::ceil(size.height())},
               text, brown);
}

} // namespace

void drawPatternMarks(PricePane &p, const ChartText &codeStyle, int slot,
                      const std::vector<Pattern> &patterns)
{
    const Pattern &p0 = patterns.front();
    const Bar &bar = p.bar(slot);
    const QColor colour = patternColour(p0.mDirection);
    const QSizeF size = codeStyle.size(p0.mCode);
    const double w = std::ceil(size.width());
    const double h = std::ceil(size.height());
    const double r = markRadius(p0.mCode, w);
    const double cx = slot * p.step.iPIXPERBAR + p.step.iPX1;
    // Bearish marks sit above the bar, the others below it.
    const bool above = p0.mDirection < 0;
    const double lowerY = above ? 1 : p.y(bar.mLow);
    const double upperY = above ? p.y(bar.mHigh) : p.Hp;
    const double startY = above ? p.y(bar.mHigh) / 2 : (p.y(bar.mLow) + p.Hp) / 2;
    const double t = shiftPatternPos(p.placedMarks, cx, startY, r, slot, lowerY, upperY);
    p.placedMarks.emplace_back(cx, t);

    p.canvas.setPen(QPen(colour, 1));
    p.canvas.setBrush(Qt::NoBrush);
    p.canvas.drawEllipse(QPointF(cx, t + h / 2), r, r);
    codeStyle.draw(p.canvas, {cx - w / 2, t}, p0.mCode, colour);
    if (slot == p.crossOffset)
        drawPatternNames(p, patterns);
}
