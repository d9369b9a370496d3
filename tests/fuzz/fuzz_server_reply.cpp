// The bodies of the server's HTTP replies, read as text, as a JSON object, as one JSON string
// and as lines, in the character sets a content type may name, and then by the readers of each
// request: the account id of a sign-in, the topic list, the signal and analytics lines and the
// price adjustments. Each keeps what its format promises.
#include "core/http_client.h"
#include "market/adjustment.h"
#include "market/market_state.h"
#include "service/push_topics.h"
#include "service/sign_in.h"
#include "service/signal_store.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

bool isDigits(const QString &text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

void readAccountId(const HttpReply &reply)
{
    try {
        require(isDigits(userIdOf(reply)), "an account id that is no whole number");
    } catch (const std::runtime_error &) {
    }
}

void readTopics(const QString &text)
{
    try {
        for (const QString &topic : readTopicsReply(text).topics)
            require(topic.size() >= 6 && !topic.contains(QLatin1Char('|')) &&
                        !topic.contains(QLatin1Char(';')),
                    "a topic name of another form");
    } catch (const std::runtime_error &) {
    }
}

void readLines(const QStringList &lines)
{
    SignalLines signalLines;
    TradeMap trades;
    const QStringList batch = boundedSignalBatch(lines);
    require(batch.size() <= kSignalBatchLines, "a signal batch beyond its bound");
    for (const QString &line : batch)
        (void)fileSignal(signalLines, trades, {}, line);
    require(signalLines.size() <= batch.size(), "more signal lines than were filed");
    QStringList analytics;
    mergeAnalytics(analytics, lines);
    require(analytics.size() <= 800, "analytics beyond their bound");
    MarketState &market = marketState();
    market.mSymAdjInfo.clear();
    loadAdjInfo(lines);
    for (const auto &[code, info] : market.mSymAdjInfo)
        require(std::isfinite(info.mRefPrice) && info.mRefPrice > 0 && info.mDate >= 0,
                "an adjustment of no price");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const types[] = {"application/json", "text/plain; charset=utf-8",
                                        "text/plain; charset=iso-8859-1", ""};
    HttpReply reply;
    reply.status = 200;
    reply.contentType = QString::fromLatin1(types[data[0] % 4]);
    reply.body = bytesOf(data + 1, size - 1);
    (void)reply.text();
    (void)reply.jsonObject();
    readAccountId(reply);
    if (const auto text = reply.jsonString())
        readTopics(*text);
    if (const auto lines = reply.jsonLines()) {
        require(reply.jsonString().has_value(), "lines of a reply that is no string");
        readLines(*lines);
    }
    return 0;
}
