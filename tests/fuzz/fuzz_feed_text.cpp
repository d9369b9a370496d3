// The text messages of the feed: kinds, bar lines, market depth, error replies, signal and
// analytics lines. Bar lines give only prices that stay finite as stored and real times of day;
// depth rows show only numbers as prices.
#include "core/readers/market_depth.h"
#include "core/readers/number_text.h"
#include "market/feed_message.h"
#include "service/signal_store.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = textOf(data, size);
    (void)feedTextKind(text);
    (void)errorReplyCode(text);
    const BarLineBatch batch = readBarLines(text);
    require(batch.keys.size() == qsizetype(batch.bars.size()), "keys and lists apart");
    for (const auto &bars : batch.bars) {
        for (const Bar &bar : bars) {
            // Bars are stored with single-precision prices: a price must stay finite there too.
            for (const double price : {bar.mOpen, bar.mHigh, bar.mLow, bar.mClose})
                require(std::isfinite(float(price)), "a bar line with a price that is not finite");
            require(bar.time() <= 235959 && bar.time() % 100 < 60 && bar.time() / 100 % 100 < 60,
                    "a bar line time that is no time of day");
            require(bar.mVolume > 0 && bar.mVolume <= 0xFFFFFFFFLL,
                    "a bar line volume that a record cannot hold");
        }
    }
    if (text.contains(QLatin1Char('[')) || text.contains(QLatin1Char('{'))) {
        const DepthMessage depth = readDepthMessage(text);
        const QList<DepthRow> rows = parseMarketDepth(
            depth.fields, depth.withTotals, depth.code.startsWith(QLatin1String("VN30F")));
        for (const DepthRow &row : rows)
            for (const QString &price : {row[1], row[2]})
                require(price.isEmpty() || price == QLatin1String("-") || readFiniteDecimal(price),
                        "a depth price that is no number shown");
    }
    SignalLines signalLines;
    TradeMap trades;
    const QStringList signalBatch = boundedSignalBatch(messageLines(text, 0));
    require(signalBatch.size() <= kSignalBatchLines, "a signal batch beyond its bound");
    for (const QString &line : signalBatch)
        (void)fileSignal(signalLines, trades, {}, line);
    QStringList analytics;
    mergeAnalytics(analytics, messageLines(text, 0));
    (void)analyticsDateFrom(analytics);
    if (const auto value = readFiniteDecimal(text))
        require(std::isfinite(*value), "a decimal that is not finite");
    return 0;
}
