#pragma once
// Painting one chart window into an image and looking for colours at computed places.
#include "market/bar.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator_list.h"
#include "service/appdata.h"
#include "chart/paint/chart_painter.h"
#include "chart/window/chart_window.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cmath>
#include <memory>
#include <vector>

namespace pane_pixels {

inline constexpr QRgb background = 0xFFF5F5F5;

// A chart window of code in timeframe tf holding bars, at bar size step stepIdx, all
// indicators off.
inline std::unique_ptr<ChartWindow> windowOn(const QString &code, const QString &tf,
                                             std::vector<Bar> bars, int stepIdx = 1)
{
    ChartWindowSetting s;
    s.sym = code;
    s.tf = tf;
    s.barDrawSzIdx = stepIdx;
    auto w = std::make_unique<ChartWindow>(s);
    Symbol &sym = *w->symbol;
    sym.mTF = w->getTimeframe();
    sym.mT1Bars = bars;
    sym.mTnBars = std::move(bars);
    for (const auto &indicator : indicatorsOf(sym)) {
        indicator->mEnabled = false;
        indicator->resetData();
    }
    return w;
}

inline QImage paintArea(ChartWindow &w, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    QPainter p(&image);
    ChartPainter(&w).paint(p, QSizeF(size));
    return image;
}

// Pixels of exactly this colour inside the rectangle (clipped to the image).
inline int countColour(const QImage &image, QRect r, QRgb colour)
{
    r = r.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// An aliased shape edge at (x, y) lands on the pixel its coordinates round to or next to it.
inline bool colourNear(const QImage &image, double x, double y, QRgb colour, int reach = 1)
{
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    return countColour(image, QRect(QPoint(cx - reach, cy - reach), QPoint(cx + reach, cy + reach)),
                       colour) > 0;
}

inline double labelW()
{
    return *appData().mWLabel;
}
inline double labelH()
{
    return *appData().mHLabel;
}

} // namespace pane_pixels
