// Asking the server for the bars after the last one held.
#include "market/symbol.h"

#include "chart/chart_window.h"
#include "chart/json_node.h"
#include "core/all_translations.h"
#include "core/appdata.h"
#include "core/completion_handle.h"
#include "core/feed_session.h"
#include "core/http_client.h"
#include "core/zlib_inflate.h"
#include "market/feed_send.h"
#include "market/log.h"
#include "market/window_refresh.h"
#include "screens/site_dashboard.h"

#include <QDate>
#include <QSettings>

#include <cmath>


namespace {

qint64 yyyymmdd(const QDate &date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

QString command(const QString &cmd, const char *key, qint64 value)
{
    JsonNode node = JsonNode::object();
    node.insert("cmd", JsonNode::fromString(cmd));
    node.insert(key, JsonNode::fromInt(value));
    return writeJson(node);
}

qint64 newestAnalyticsDate()
{
    const QStringList &lines = appData().mAnalytics;
    if (lines.isEmpty())
        return 0;
    bool ok = false;
    const qint64 date = lines.last().section('|', 0, 0).toLongLong(&ok);
    return ok ? date : 0;
}

// The "date_from" of "getsiggen": everything again on the first request of a Monday.
qint64 signalsDateFrom()
{
    AppData &app = appData();
    const QDate today = QDate::currentDate();
    if (today.dayOfWeek() == Qt::Monday && app.mLastRefreshAnaSiggen != yyyymmdd(today)) {
        app.mLastRefreshAnaSiggen = yyyymmdd(today);
        QSettings settings;
        settings.setValue("lastRefreshAnaSiggen", app.mLastRefreshAnaSiggen);
        settings.sync();
        return 0;
    }
    if (app.mGenSignals.isEmpty())
        return 0;
    qint64 latest = 0;
    for (const auto &[key, trades] : app.mTrades)
        if (!trades.empty())
            latest = std::max(latest, trades.back().mTime / 1000000);
    return latest;
}

} // namespace

qint64 Symbol::referenceDay(const QDate &today)
{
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
    node.insert("time", JsonNode::fromInt(lastDateTime % 1000000 - lastDateTime % 100));
    node.insert("unsub", JsonNode::fromString(unsub));
    return writeJson(node);
}

QCoro::Task<> Symbol::sendHistoryCmd(QString unsub, bool first)
{
    if (!appData().isFeedConnected()) {
        if (mUpdaterScheduler && !mUpdaterScheduler->isCompleted())
            mUpdaterScheduler->complete(true);
        co_return;
    }
    if (mT1Bars.empty())
        co_return;
    const auto life = alive();
    if (mWindow)
        mWindow->statusText = allTranslations().text("msg", "background_pull");
    refreshWindow();
    if (mT1Bars.back().mDateTime / 1000000 < referenceDay(QDate::currentDate())) {
        co_await fetchUpdate();
        if (life.expired())
            co_return;
    }
    if (mT1Bars.empty())
        co_return;
    sendFeedText(historyCommand(normalizedName(), mT1Bars.back().mDateTime, unsub));
    if (!unsub.isEmpty())
        appData().mSymLevels.erase(unsub.startsWith('1') ? unsub.mid(1) : unsub);
    if (first)
        sendExtraCommands();
}

void Symbol::sendExtraCommands()
{
    sendFeedText(command("getana", "date_from", newestAnalyticsDate()));
    sendFeedText(command("getsiggen", "date_from", signalsDateFrom()));
    const SiteDashboard *dashboard = appData().mDashboard.get();
    sendFeedText(command("getdashboard", "date_from", dashboard ? dashboard->mDate : 0));
}

QCoro::Task<> Symbol::fetchUpdate()
{
    const auto life = alive();
    const qint64 last = mT1Bars.back().mDateTime;
    JsonNode body = JsonNode::object();
    body.insert("name", JsonNode::fromString(normalizedName()));
    body.insert("date", JsonNode::fromInt(last / 1000000));
    body.insert("time", JsonNode::fromInt(last % 1000000 - last % 100));
    QPointer<ChartWindow> window = mWindow;
    if (window)
        window->loading = true;
    auto progress = [window, name = mName](qint64 received, qint64 total) {
        if (!window)
            return;
        if (total > 0 && total >= received)
            window->statusText =
                name + " " + QString::number(std::llround(double(received) * 100 / double(total)))
                + "%";
        refreshChartWindow(window);
    };
    const HttpReply reply = co_await postJson(appData().mServerHost, "/update",
                                              writeJson(body).toUtf8(), appData().mToken,
                                              feedTiming().updateTimeout, progress);
    if (window)
        window->loading = false;
    if (life.expired() || !reply.ok())
        co_return;
    appData().mLastDataTick = appData().mTick;
    if (reply.body.size() < 4)
        co_return;
    const auto records = inflateStream(reply.body, ZlibFormat::Zlib);
    if (!records || records->size() % barRecordSize != 0) {
        qCWarning(lcMarket) << "history reply for" << mName << "does not decode";
        co_return;
    }
    const std::vector<Bar> bars = byteToBars(*records);
    addBars(bars);
    for (const auto &other : appData().symbols()) {
        if (other.get() == this || other->mName != mName)
            continue;
        other->addBars(bars, false);
        other->refreshWindow();
    }
}
