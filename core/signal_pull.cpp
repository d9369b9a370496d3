/*
 * Pulls new analytics and then new signals from the server, each from a date worked out from what
 * is already held. New analytics are merged, saved and passed to the symbols; new signals are
 * filed one by one, saved and announced on the home page. Statuses other than 200 are counted as
 * failures, a refused token ends the pull, and a missing answer or an unreadable reply throws out
 * of it.
 */
#include "chart/json_node.h"
#include "core/all_translations.h"
#include "core/app_config.h"
#include "core/appdata.h"
#include "core/home_page.h"
#include "core/http_client.h"
#include "core/log.h"
#include "core/secure_file.h"
#include "core/sign_in.h"
#include "core/signal_store.h"
#include "market/symbol.h"

#include <stdexcept>

namespace {

constexpr const char *kAnalyticsFile = "analytics.md5";

QCoro::Task<HttpReply> askSince(QString path, qint64 dateFrom)
{
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("date_from"), JsonNode::fromInt(dateFrom));
    co_return co_await postJson(appData().mServerHost, path, writeJson(body).toUtf8(),
                                appData().mToken);
}

QStringList replyLines(const HttpReply &reply)
{
    const auto lines = reply.jsonLines();
    if (!lines)
        throw std::runtime_error("reply lines are no JSON string");
    return *lines;
}

// A refused token ends the pull; a request without any answer is an error of the pull.
bool tokenRefused(const HttpReply &reply)
{
    // The refusal is looked at before the missing answer, so it ends the pull quietly instead of
    // throwing.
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
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const qint64 result = app.addGenSignal(line);
        added += result == 1 ? 1 : 0;
        updated = updated || result == kSignalUpdated;
    }
    if (added == 0)
        refreshHome();
    else if (added < 5 && app.mHomeState)
        app.mHomeState->showToast(
            allTranslations().text(QStringLiteral("msg"), QStringLiteral("received_sig")) +
            QString::number(added));
    // One write after the loop covers the whole batch, and a batch that changed nothing writes no
    // file.
    if (added > 0 || updated)
        writeSecurely(app.mGenSignals, QLatin1String(kSignalsFile));
}

} // namespace

void AppData::addAna(const QStringList &lines)
{
    // The merged list is what gets saved, while the symbols receive only the lines that just came.
    mergeAnalytics(mAnalytics, lines);
    writeSecurely(mAnalytics, QLatin1String(kAnalyticsFile));
    for (const auto &symbol : symbols())
        symbol->addAna(lines); // marks the analytics dates on the charts
}

QCoro::Task<qint64> AppData::pullAnaSiggen()
{
    qint64 failures = 0;
    // A closing empty line is taken off before analyticsDateFrom works out the date from the list.
    if (!mAnalytics.isEmpty() && mAnalytics.last().isEmpty())
        mAnalytics.removeLast();
    const HttpReply analytics = co_await askSince(QStringLiteral("/getana"),
                                                  analyticsDateFrom(mAnalytics));
    if (tokenRefused(analytics))
        co_return 1;
    // A failed analytics request does not stop the signals from being asked for; if both fail, the
    // result is 2.
    if (analytics.status != 200)
        ++failures;
    else if (analytics.body.size() > 3)
        addAna(replyLines(analytics));

    const HttpReply siggen = co_await askSince(QStringLiteral("/getsiggen"),
                                                signalsDateFrom(mTrades, mGenSignals));
    // Analytics merged above stay merged and saved. The result is 1 here whatever failures holds.
    if (tokenRefused(siggen))
        co_return 1;
    if (siggen.status != 200)
        co_return failures + 1;
    fileNewSignals(replyLines(siggen));
    co_return failures;
}
