/*
 * Brings the stored analytics and signal lines up to date, by HTTP requests in pullAnaSiggen and
 * by command texts for the feed in extraFeedCommands. Both ask from the date of the newest stored
 * entry, so that little is sent twice. Pulled lines are merged into AppData, written to their
 * files and shown on the charts or the home page. A pull asks for analytics before signals and
 * returns its number of failures, zero when both worked; a refused token ends it at once, because
 * dropApiToken has forgotten the token that the next request would need.
 */
#include "core/all_translations.h"
#include "core/async.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/preferences.h"
#include "core/readers/number_text.h"
#include "core/readers/reply_lines.h"
#include "core/secure_file.h"
#include "core/wall_clock.h"
#include "market/symbol.h"
#include "service/app_config.h"
#include "service/appdata.h"
#include "service/log.h"
#include "service/sign_in.h"
#include "service/signal_store.h"
#include "service/site_dashboard.h"

#include <QDate>

#include <stdexcept>

namespace {

// 5 March 2024 gives 20240000 + 300 + 5 = 20240305.
qint64 yyyymmdd(const QDate &date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

QString command(const QString &cmd, const char *key, qint64 value)
{
    JsonNode node = JsonNode::object();
    node.insert("cmd", JsonNode::fromString(cmd));
    node.insert(key, JsonNode::fromInt(value));
    return writeJson(node);
}

// The "date_from" of "getsiggen": everything again on the first request of a Monday.
qint64 feedSignalsDateFrom()
{
    AppData &app = appData();
    const QDate today = wallClockToday();
    // The day is noted as soon as the date is asked for, so a second call on the same Monday falls
    // through to the ordinary date.
    if (today.dayOfWeek() == Qt::Monday && app.mLastRefreshAnaSiggen != yyyymmdd(today)) {
        app.mLastRefreshAnaSiggen = yyyymmdd(today);
        preferences::set(QStringLiteral("lastRefreshAnaSiggen"), app.mLastRefreshAnaSiggen);
        return 0;
    }
    return signalsDateFrom(app.mTrades, app.mGenSignals);
}


constexpr const char *kAnalyticsFile = "analytics.md5";

QCoro::Task<HttpReply> askSince(QString path, qint64 dateFrom)
{
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("date_from"), JsonNode::fromInt(dateFrom));
    co_return co_await postJson(appData().mServerHost, path, writeJson(body).toUtf8(),
                                appData().mToken, std::nullopt, {}, kLinesReplyBytes);
}

// The lines of a pull's reply that its store files: a reply may hold far more, which are only
// read past.
QStringList pulledLines(const HttpReply &reply, LineWindow window, const char *what)
{
    qsizetype total = 0;
    const auto lines = replyLines(reply, window, &total);
    if (!lines)
        throw std::runtime_error("reply lines are no JSON string");
    // total counts the lines of the whole reply, so a smaller list means that the window cut some
    // off.
    if (lines->size() < total)
        qCWarning(lcService) << what << "reply of" << total << "lines:" << lines->size()
                             << (window.newest ? "newest" : "first") << "read";
    return *lines;
}

// A refused token ends the pull; a request without any answer is an error of the pull.
bool tokenRefused(const HttpReply &reply)
{
    // Other answered statuses, errors included, return false: the caller has to check for 200
    // itself.
    if (reply.refusedToken()) {
        dropApiToken();
        return true;
    }
    if (!reply.answered())
        throw std::runtime_error(reply.errorText.toStdString());
    return false;
}

void refreshHome()
{
    if (appData().mHomeState)
        appData().mHomeState->refresh();
}

// Files the new signals and tells the user about a few of them.
void fileNewSignals(const QStringList &lines)
{
    AppData &app = appData();
    int added = 0;
    bool updated = false;
    for (const QString &line : boundedSignalBatch(lines)) {
        if (line.isEmpty())
            continue;
        // The result is 1 for a new signal, kSignalUpdated for an open trade that got its result,
        // and 0 for a line that was ignored.
        const qint64 result = app.addGenSignal(line);
        added += result == 1 ? 1 : 0;
        updated = updated || result == kSignalUpdated;
    }
    // One to four new signals give a toast, five or more give none. The home page is refreshed
    // when none was added, even if nothing was updated.
    if (added == 0)
        refreshHome();
    else if (added < 5 && app.mHomeState)
        app.mHomeState->showToast(msgText("received_sig") + QString::number(added));
    // An update can rewrite a stored line without adding one, so it needs the file written too.
    if (added > 0 || updated)
        detach(writeSecurelyAside(app.mGenSignals, QLatin1String(kSignalsFile)));
}

} // namespace

void AppData::addAna(const QStringList &lines)
{
    // The kept lines stand at the end of the store: with 10 stored and 3 kept, mid(7) below yields
    // the last three.
    const qsizetype kept = mergeAnalytics(mAnalytics, boundedAnalyticsBatch(lines));
    detach(writeSecurelyAside(mAnalytics, QLatin1String(kAnalyticsFile)));
    // The charts mark the days the store kept, not every line a batch carried.
    const QStringList stored = mAnalytics.mid(mAnalytics.size() - kept);
    for (const auto &symbol : symbols())
        symbol->addAna(stored);
}

QCoro::Task<qint64> AppData::pullAnaSiggen()
{
    qint64 failures = 0;
    // An empty last line has no date, and analyticsDateFrom would then ask for everything again.
    if (!mAnalytics.isEmpty() && mAnalytics.last().isEmpty())
        mAnalytics.removeLast();
    const HttpReply analytics = co_await askSince(QStringLiteral("/getana"),
                                                  analyticsDateFrom(mAnalytics));
    if (tokenRefused(analytics))
        co_return 1;
    // A failed analytics request is only counted; the signals are still asked for. A body of three
    // bytes or fewer is taken as no new lines.
    if (analytics.status != 200)
        ++failures;
    else if (analytics.body.size() > 3)
        addAna(pulledLines(analytics, {kAnalyticsLines, true}, "analytics"));

    // Uses signalsDateFrom directly, so a pull does not use up the full Monday request meant for
    // the feed.
    const HttpReply siggen = co_await askSince(QStringLiteral("/getsiggen"),
                                                signalsDateFrom(mTrades, mGenSignals));
    if (tokenRefused(siggen))
        co_return 1;
    if (siggen.status != 200)
        co_return failures + 1;
    // Signals are read from the start of the reply and analytics from its end, matching the ends
    // that boundedSignalBatch and boundedAnalyticsBatch keep.
    fileNewSignals(pulledLines(siggen, {kSignalBatchLines, false}, "signal"));
    co_return failures;
}

QStringList AppData::extraFeedCommands()
{
    // Building the list has an effect: feedSignalsDateFrom may mark Monday's full request as made,
    // so call this only when the commands will be sent. Without a dashboard its date is 0.
    return {command("getana", "date_from", analyticsDateFrom(mAnalytics)),
            command("getsiggen", "date_from", feedSignalsDateFrom()),
            command("getdashboard", "date_from", mDashboard ? mDashboard->mDate : 0)};
}
