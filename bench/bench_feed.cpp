#include "core/feed_message.h"
#include "core/zlib_inflate.h"
#include "market/bar.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <zlib.h>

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
    const QByteArray plain = QByteArray("1US30\n") + serialize(minuteBars(count));
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size,
              reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), 6);
    out.truncate(qsizetype(size));
    return out;
}

// One message of live bar lines: one line per code.
QString barLines(int codes)
{
    QString text;
    for (int c = 0; c < codes; ++c)
        text += QStringLiteral("240105093000;C%1;10.5;11.25;10.25;11;%2\n").arg(c).arg(100 + c);
    return text;
}

} // namespace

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
