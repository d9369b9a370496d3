// Asking the server for the bars after the last one held.
#include "core/all_translations.h"
#include "core/completion_handle.h"
#include "core/core_state.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/wall_clock.h"
#include "core/zlib_inflate.h"
#include "market/feed_send.h"
#include "market/history_reader.h"
#include "market/log.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "market/symbol_window.h"

#include <QDate>

#include <cmath>

namespace {

// Packs a date the way mDateTime / 1000000 yields it, so the two compare as plain numbers: 5 March
// 2024 gives 20240305.
qint64 yyyymmdd(const QDate &date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

} // namespace

qint64 Symbol::referenceDay(const QDate &today)
{
    // Monday 4 March 2024 goes back 3 days and gives 20240301; Tuesday to Friday stay as they are.
    const int back = today.dayOfWeek() == Qt::Saturday ? 1
                     : today.dayOfWeek() == Qt::Sunday ? 2
                     : today.dayOfWeek() == Qt::Monday ? 3
                                                        : 0;
    return yyyymmdd(today.addDays(-back));
}

QString Symbol::historyCommand(const QString &wireName, qint64 lastDateTime, const QString &unsub)
{
    JsonNode node = JsonNode::object();
    node.insert("cmd", JsonNode::fromString("updatev3"));
    node.insert("name", JsonNode::fromString(wireName));
    node.insert("date", JsonNode::fromInt(lastDateTime / 1000000));
    // The seconds are cut off, so the request starts at the minute of the last held bar:
    // 20240301093015 gives date 20240301 and time 93000.
    node.insert("time", JsonNode::fromInt(lastDateTime % 1000000 - lastDateTime % 100));
    node.insert("unsub", JsonNode::fromString(unsub));
    return writeJson(node);
}

QCoro::Task<> Symbol::sendHistoryCmd(QString unsub, bool first)
{
    if (!coreState().isFeedConnected()) {
        // A request that cannot be sent still ends its handle: while the handle is incomplete,
        // addBars leaves mLastVolDelta alone.
        if (mUpdaterScheduler && !mUpdaterScheduler->isCompleted())
            mUpdaterScheduler->complete(true);
        co_return;
    }
    if (mT1Bars.empty())
        co_return;
    // Taken before the first wait, because the member behind it may not be read once the
    // instrument is gone.
    const auto life = alive();
    if (mWindow)
        mWindow->statusText = msgText("background_pull");
    refreshWindow();
    if (mT1Bars.back().mDateTime / 1000000 < referenceDay(wallClockToday())) {
        co_await fetchUpdate();
        if (life.expired())
            co_return;
    }
    // Checked again since the list may have been emptied during the wait, and back() below needs a
    // bar.
    if (mT1Bars.empty())
        co_return;
    // Reads the last bar afresh, so after a fetch the feed continues from the bars just merged.
    sendFeedText(historyCommand(normalizedName(), mT1Bars.back().mDateTime, unsub));
    // Levels are dropped under the code without its leading "1", the form mName has.
    if (!unsub.isEmpty())
        if (marketState().dropLevels)
            marketState().dropLevels(unsub.startsWith('1') ? unsub.mid(1) : unsub);
    if (first)
        sendExtraCommands();
}

void Symbol::sendExtraCommands()
{
    if (!marketState().extraFeedCommands)
        return;
    for (const QString &text : marketState().extraFeedCommands())
        sendFeedText(text);
}

// Posts the last held minute, feeds the reply to a reader piece by piece, then merges the bars
// into every instrument of the code. The list must not be empty on entry.
QCoro::Task<> Symbol::fetchUpdate()
{
    const auto life = alive();
    const qint64 last = mT1Bars.back().mDateTime;
    JsonNode body = JsonNode::object();
    body.insert("name", JsonNode::fromString(normalizedName()));
    body.insert("date", JsonNode::fromInt(last / 1000000));
    body.insert("time", JsonNode::fromInt(last % 1000000 - last % 100));
    // A local copy that turns null if the window is destroyed, usable after the wait even when the
    // instrument is not.
    QPointer<SymbolWindow> window = mWindow;
    if (window)
        window->loading = true;
    auto progress = [window, life, name = mName](qint64 received, qint64 total) {
        if (!window || life.expired())
            return;
        // An unknown or too small total leaves the text unchanged; 512 of 2048 bytes shows 25%.
        if (total > 0 && total >= received)
            window->statusText =
                name + " " + QString::number(std::llround(double(received) * 100 / double(total)))
                + "%";
        refreshChartWindow(window);
    };
    // Lives in the coroutine's frame, so the sink's reference to it holds throughout the awaited
    // request.
    HistoryReader reader;
    const auto sink = [&reader](QByteArrayView piece) { return reader.add(piece); };
    const HttpReply reply = co_await postJson(marketState().mServerHost, "/update",
                                              writeJson(body).toUtf8(), marketState().mToken,
                                              feedTiming().updateTimeout, progress,
                                              kHistoryReplyBytes, sink);
    if (life.expired()) {
        // The window's loading flag is the new code's load's now.
        qCInfo(lcMarket) << "history reply of a code no longer shown dropped";
        co_return;
    }
    // Cleared before the reply is judged, so a failed request does not leave the window loading.
    if (window)
        window->loading = false;
    // Only the body of a 200 reply goes to the reader, so one it refused was a 200 reply too.
    const bool refused = reply.failure == HttpReply::Failure::Refused;
    if (!reply.ok() && !refused)
        co_return;
    marketState().mLastDataTick = coreState().mTick;
    if (!reader.carriesBars())
        co_return;
    // A damaged reply is dropped whole; no part of it reaches the lists.
    if (refused || !reader.isWhole()) {
        qCWarning(lcMarket) << "history reply for" << mName << "does not decode";
        co_return;
    }
    std::vector<Bar> bars = reader.takeBars();
    // Shared pointers collected first keep the instruments alive and the loop independent of
    // changes to the symbol list.
    std::vector<std::shared_ptr<Symbol>> others;
    for (const auto &other : marketState().symbols())
        if (other.get() != this && other->mName == mName)
            others.push_back(other);
    // Alone, the instrument takes the bars as they were read: a copy of weeks of minutes would
    // hold the interface thread while its memory is first touched.
    if (others.empty())
        addBars(std::move(bars));
    else
        addBars(bars);
    for (const auto &other : others) {
        // With toSave false, only this instrument's own merge sends the received bars to the file.
        other->addBars(bars, false);
        other->refreshWindow();
    }
}
