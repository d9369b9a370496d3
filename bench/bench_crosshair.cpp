#include "analysis/patterns/pattern.h"
#include "chart/paint/chart_painter.h"
#include "common/chart_fixture.h"
#include "gui_app.h"
#include "ratio.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

const QSize screen(1920, 1080);

const QStringList defaults = {"Support/ Resistance",
                              "Average Directional Index",
                              "Trend",
                              "Bollinger Band",
                              "MACD",
                              "Relative Strength Index",
                              "Pivot Point"};

} // namespace

// A pointer move over a full-screen window: the crosshair goes to the next slot and the whole
// chart area is painted again, with all thirty patterns looked for and marked; against the
// plain fill of the same image.
static void BM_crosshairMoveAllPatterns(benchmark::State &state)
{
    ensureGuiApp();
    auto w = chart_fixture::windowWithBars(chart_fixture::dailyBars(600, 9), defaults, false,
                                           screen.width(), screen.height() + 50);
    w->setting.useAllPatterns = true;
    // Scrolled back to 300 bars before the end: 300 visible of the 310 that would fit.
    w->symbol->mDrawBarIdx = 300;
    w->symbol->mLive = false;
    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    int slot = 0;
    bench_ratio::measureBest(
        state,
        [&] {
            slot = (slot + 7) % 300;
            w->symbol->setTapPoint(QPointF(slot * 6.0 + 3, 200 + slot));
            image.fill(0xFFF5F5F5);
            QPainter p(&image);
            ChartPainter(w.get()).paint(p, QSizeF(screen));
        },
        [&] { clearForPaint(image); }, 1.0, "x_fill");
    const Symbol &sym = *w->symbol;
    const PatternSwitchState all{true, nullptr};
    int marked = 0;
    for (qint64 i = sym.mDrawBarIdx; i < qint64(sym.mTnBars.size()); ++i)
        marked += !getPatterns(sym, all, i, sym.mTnBars).empty();
    state.counters["visibleBars"] = double(qint64(sym.mTnBars.size()) - sym.mDrawBarIdx);
    state.counters["markedBars"] = marked;
}
BENCHMARK(BM_crosshairMoveAllPatterns)->Unit(benchmark::kMillisecond);
