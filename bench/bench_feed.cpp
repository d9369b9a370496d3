#include "core/completion_handle.h"
#include "core/zlib_inflate.h"
#include "market/aggregation.h"
#include "market/bar.h"
#include "market/feed_message.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "common/zlib_compress.h"
#include "ratio.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

std::vector<Bar> minuteBars(int count)
{
    std::vector<Bar> bars;
    bars.reserve(size_t(count));
    qint64 minute = 0;
    for (int i = 0; i < count; ++i, ++minute) {
        const qint64 day = 20240101 + (minute / 1440) % 28;
        const qint64 hhmm = (minute % 1440 / 60) * 100 + minute % 60;
        const double price = 1000.0 + (i % 97) * 0.5;
        bars.emplace_back(day, hhmm * 100, price, price + 2, price - 2, price + 1, 100 + i % 50);
    }
    return bars;
}

QByteArray zlibFrame(int count)
{
    return zlibCompress(QByteArray("1US30\n") + serialize(minuteBars(count)));
}

// One message of live bar lines: one line per code.
QString barLines(int codes)
{
    QString text;
    for (int c = 0; c < codes; ++c)
        text += QStringLiteral("240105093000;C%1;10.5;11.25;10.25;11;%2\n").arg(c).arg(100 + c);
    return text;
}

constexpr int kDispatchCodes = 100;
constexpr int kDispatchWindows = 10;
constexpr int kMessagesPerMinute = 60; // one message a second

QString dispatchCode(int c)
{
    return QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0'));
}

// The live bar of a code at a minute counted from 10:00 of the first day, as one line.
QString liveLine(int code, int minute, int second)
{
    const int fromStart = 600 + minute;
    const QDate day = QDate(2024, 1, 8).addDays(fromStart / 1440);
    const int minuteOfDay = fromStart % 1440;
    const double price = 20.0 + code + (minute % 17) * 0.05;
    return QStringLiteral("%1%2%3;%4;%5;%6;%7;%8;%9\n")
        .arg(day.toString(QStringLiteral("yyMMdd")))
        .arg(minuteOfDay / 60, 2, 10, QLatin1Char('0'))
        .arg(minuteOfDay % 60 * 100 + second, 4, 10, QLatin1Char('0'))
        .arg(dispatchCode(code))
        .arg(price)
        .arg(price + 0.1)
        .arg(price - 0.1)
        .arg(price + 0.05)
        .arg(100 + second * 10);
}

QString liveMessage(int minute, int second)
{
    QString text;
    for (int c = 0; c < kDispatchCodes; ++c)
        text += liveLine(c, minute, second);
    return text;
}

// Ten windows, each on one of the subscribed codes, with 600 stored minutes and the default
// indicators, their history requests answered.
struct DispatchWindows
{
    QTemporaryDir dir;

    DispatchWindows()
    {
        AppData &app = appData();
        app.mDir = dir.path();
        app.mFxSymsName.clear();
        app.mMdiController = std::make_unique<MdiController>();
        for (int w = 0; w < kDispatchWindows; ++w)
            addWindow(w * (kDispatchCodes / kDispatchWindows));
    }
    ~DispatchWindows() { appData().mMdiController.reset(); }

    static void addWindow(int code)
    {
        ChartWindowSetting setting;
        setting.sym = dispatchCode(code);
        setting.tf = QStringLiteral("m5");
        ChartWindow *window = appData().mMdiController->addWindow(setting);
        Symbol &symbol = *window->symbol;
        symbol.mIsFx = 0;
        symbol.mTF = 5;
        for (int m = -600; m < 0; ++m)
            symbol.mT1Bars.push_back(
                *readBarLines(liveLine(code, m + 1440, 59)).bars.front().begin());
        for (const Bar &bar : symbol.mT1Bars)
            addBar2TnBarList(bar, symbol.mTF, symbol.mTnBars, false);
        symbol.updateIndicators();
        symbol.mUpdaterScheduler = CompletionHandle::create();
        symbol.mUpdaterScheduler->complete(true);
        writeFile(setting.sym, serialize(symbol.mT1Bars));
        writeFile(setting.sym + QStringLiteral(".m15"), QByteArray());
    }

    static void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(appData().mDir.value() + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
};

} // namespace

// One message of live bar lines for 100 subscribed codes, ten of them in a window each with the
// default indicators, through the whole dispatch but the painting; a new minute (and its save)
// every 60 messages. Goal above 250,000 lines a second of processor time.
static void BM_feedDispatchBarLines(benchmark::State &state)
{
    const DispatchWindows windows;
    int message = 0;
    double spent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString text =
            liveMessage(1440 + message / kMessagesPerMinute, message % kMessagesPerMinute);
        ++message;
        state.ResumeTiming();
        const double t0 = bench_ratio::threadCpuNs();
        appData().onData(text);
        spent += bench_ratio::threadCpuNs() - t0;
    }
    // Against reading the same lines alone, the part of the work no dispatch can skip.
    const QString sample = liveMessage(1440, 30);
    const double readNs =
        bench_ratio::nsPerCall([&] { benchmark::DoNotOptimize(readBarLines(sample)); });
    const double perMessage = spent / double(state.iterations());
    state.counters["lines_per_cpu_second"] = kDispatchCodes * 1e9 / perMessage;
    state.counters["x_read_lines"] = perMessage / readNs;
    state.SetItemsProcessed(state.iterations() * kDispatchCodes);
}
BENCHMARK(BM_feedDispatchBarLines)->Unit(benchmark::kMicrosecond);

// Inflating and decoding the history frame of 7,200 one-minute bars; goal under 1 ms.
static void BM_feedFrameInflateDecode(benchmark::State &state)
{
    const QByteArray frame = zlibFrame(int(state.range(0)));
    for (auto _ : state) {
        auto bars = readBarFrame(frame);
        benchmark::DoNotOptimize(bars);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_feedFrameInflateDecode)->Arg(7200)->Unit(benchmark::kMicrosecond);

// Reading the bar lines of 100 codes from one message, the dispatch's own share of the work.
static void BM_feedReadBarLines(benchmark::State &state)
{
    const QString text = barLines(int(state.range(0)));
    for (auto _ : state) {
        auto batch = readBarLines(text);
        benchmark::DoNotOptimize(batch);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_feedReadBarLines)->Arg(100);

// The inflate alone, to tell its share from the decoder's.
static void BM_feedFrameInflate(benchmark::State &state)
{
    const QByteArray frame = zlibFrame(int(state.range(0)));
    for (auto _ : state) {
        auto bytes = inflateStream(frame, ZlibFormat::Zlib);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_feedFrameInflate)->Arg(7200)->Unit(benchmark::kMicrosecond);

static void BM_feedFrameDecodeOnly(benchmark::State &state)
{
    const QByteArray frame = *inflateStream(zlibFrame(int(state.range(0))), ZlibFormat::Zlib);
    const qsizetype newline = frame.indexOf('\n');
    for (auto _ : state) {
        auto bars = byteToBars(QByteArrayView(frame).sliced(newline + 1));
        benchmark::DoNotOptimize(bars);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_feedFrameDecodeOnly)->Arg(7200)->Unit(benchmark::kMicrosecond);
