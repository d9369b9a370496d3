#include "chart/paint/chart_painter.h"
#include "common/chart_fixture.h"
#include "gui_app.h"
#include "ratio.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

const QSize screen(1920, 1080);

const QStringList defaults = {"Support/ Resistance", "Average Directional Index", "Trend",
                              "Bollinger Band", "MACD", "Relative Strength Index"};

// A paint against the plain fill of the same image, as "x_fill".
void paintChart(benchmark::State &state, bool allOn, int n = 600)
{
    ensureGuiApp();
    // At the default bar size, 1920 px less the price column show about 300 bars.
    auto w = chart_fixture::windowWithBars(chart_fixture::dailyBars(n, 9), defaults, allOn,
                                           screen.width(), screen.height() + 50);
    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    bench_ratio::measureBest(
        state,
        [&] {
            image.fill(0xFFF5F5F5);
            QPainter p(&image);
            ChartPainter(w.get()).paint(p, QSizeF(screen));
        },
        [&] { clearForPaint(image); }, 1.0, "x_fill");
    state.counters["visibleBars"] = double(qint64(w->symbol->mTnBars.size()) - w->symbol->mDrawBarIdx);
}

} // namespace

// What painting costs beyond clearing the image.
static void BM_chartFillOnly(benchmark::State &state)
{
    ensureGuiApp();
    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        clearForPaint(image);
}
BENCHMARK(BM_chartFillOnly)->Unit(benchmark::kMillisecond);

static void BM_chartPaintDefaults(benchmark::State &state) { paintChart(state, false); }
BENCHMARK(BM_chartPaintDefaults)->Unit(benchmark::kMillisecond);

static void BM_chartPaintAllSixteen(benchmark::State &state) { paintChart(state, true); }
BENCHMARK(BM_chartPaintAllSixteen)->Unit(benchmark::kMillisecond);

// The same paint of the newest bars of a list as long as five years of minutes (the argument: 0
// the default indicators, 1 all sixteen): what a paint costs must not grow with the bars held.
static void BM_chartPaintLongList(benchmark::State &state)
{
    paintChart(state, state.range(0) != 0, 332581);
}
BENCHMARK(BM_chartPaintLongList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
