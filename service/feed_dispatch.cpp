// The data handler of the live feed: every server message, tested in a fixed order, handed to
// the instruments, the stores and the user.
#include "service/feed_dispatch.h"

#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/completion_handle.h"
#include "core/readers/market_depth.h"
#include "core/secure_file.h"
#include "core/user_feedback.h"
#include "core/wall_clock.h"
#include "market/download.h"
#include "market/feed_message.h"
#include "market/symbol.h"
#include "market/symbol_window.h"
#include "market/timeframe.h"
#include "service/appdata.h"
#include "service/feed_session.h"
#include "service/log.h"
#include "service/signal_store.h"
#include "service/site_dashboard.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <cmath>

namespace {

// Compared with <= in onSignOut: with a login at tick 100, a sign-out at tick 115 is ignored and
// one at tick 116 logs out.
constexpr qint64 kLogoutGraceTicks = 15;
constexpr double kAdjustmentThreshold = 0.99;
constexpr int kMaxTfForTnAdjustment = 240;
// The count toast of onSignals stops here: a batch of several lines with one to four new signals
// shows its count, and one with five or more is stored without a toast.
constexpr qsizetype kManySignals = 5;
constexpr qint64 kSignalFreshnessSecs = 36 * 3600;
// The codes of one message of bar lines that the server pushes though no window shows them:
// a handful when a window has just switched codes.
constexpr qsizetype kUnsubsPerMessage = 64;

HomeHost *home()
{
    return appData().mHomeState.get();
}

void homeToast(const QString &message)
{
    if (HomeHost *page = home())
        page->showToast(message);
}

// A handle that was never created and one that has completed both count as not open. Code that
// must tell the two apart, as onBarLines does, has to test the pointer itself.
bool isOpen(const std::shared_ptr<CompletionHandle> &handle)
{
    return handle && !handle->isCompleted();
}

// Ends the history request of one instrument: its status line is cleared and its window
// rebuilt.
void answerRequest(Symbol &symbol)
{
    // Only an open handle is completed, so an instrument that is answered again, or that never
    // asked, just gets its status cleared and its window refreshed.
    if (isOpen(symbol.mUpdaterScheduler))
        symbol.mUpdaterScheduler->complete(true);
    if (symbol.mWindow)
        symbol.mWindow->statusText.clear();
    refreshChartWindow(symbol.mWindow);
}

// A stored history that the server's bars do not join (the ratio test failed) is fetched from
// the server again, once per code and run, so that a genuine jump cannot start a loop.
QSet<QString> &reloadedCodes()
{
    static QSet<QString> codes;
    return codes;
}

// Takes a weak pointer because the instrument may go away while the downloads run. What is needed
// later, the code, the wire name and the window, is copied out first; the instruments to reload
// are then looked up again by code, so each one holding it is served, not just the one that failed
// the test.
QCoro::Task<> reloadHistory(std::weak_ptr<Symbol> weak)
{
    std::shared_ptr<Symbol> symbol = weak.lock();
    if (!symbol)
        co_return;
    const QString code = symbol->mName;
    const QString wire = symbol->normalizedName();
    const QPointer<SymbolWindow> window = symbol->mWindow;
    // Dropped before the first suspension, so that a slow download does not keep a closed
    // instrument alive.
    symbol.reset();
    // The stored files stay until a download replaces them.
    const bool fetched = co_await downloadFile(QStringLiteral("data"), wire + QStringLiteral(".gz"),
                                               false, 0, true, window);
    co_await downloadFile(QStringLiteral("data"), wire + QStringLiteral(".m15.gz"), false, 0, true,
                          window);
    // Only the first download decides: without it the instruments keep the bars they have, while
    // the result of the .m15 file is not looked at.
    if (!fetched)
        co_return;
    for (const std::shared_ptr<Symbol> &other : appData().symbols()) {
        if (other->mName != code || other->mLoading)
            continue;
        // Taken before the load suspends. Afterwards the instrument is reached only through the
        // locked pointer, and one that has gone meanwhile is skipped.
        std::weak_ptr<Symbol> alive = other;
        other->resetAllData();
        co_await other->loadData();
        const std::shared_ptr<Symbol> loaded = alive.lock();
        if (!loaded)
            continue;
        loaded->mLoading = false;
        refreshChartWindow(loaded->mWindow);
        // An instrument that still waits for a history answer keeps that request; a second one is
        // not started beside it.
        if (!isOpen(loaded->mUpdaterScheduler))
            startHistoryRequest(loaded);
    }
}

// The ratio test: a frame whose first close is more than twice or less than half the stored
// last close, at another date-time, does not join the stored history.
bool joinsStoredBars(const Symbol &symbol, const std::vector<Bar> &bars)
{
    // With nothing stored, or nothing received, there is no pair of closes to compare, so a first
    // history and an empty answer both pass.
    if (symbol.mT1Bars.empty() || bars.empty())
        return true;
    const Bar &last = symbol.mT1Bars.back();
    // A stored close of 30 against a first close of 12 gives 2.5, a jump; against 15 it gives
    // exactly 2.0, which still joins.
    const double ratio = last.mClose / bars.front().mClose;
    const bool jump = ratio > 2.0 || ratio < 0.5; // a ratio that is no number passes
    // A jump is tolerated when the frame starts on the very date-time of the last stored bar.
    return !jump || last.mDateTime == bars.front().mDateTime;
}

QCoro::Task<> checkAdjustmentThenRefresh(std::weak_ptr<Symbol> weak)
{
    // This strong pointer is held across the await, so the instrument cannot be destroyed while
    // its check runs.
    const std::shared_ptr<Symbol> symbol = weak.lock();
    if (!symbol)
        co_return;
    const bool useTn = !symbol->mTnBars.empty() && symbol->mTF <= kMaxTfForTnAdjustment;
    // A copy, so bars that arrive during the check do not alter the ones being examined. An mTF of
    // 240 with mTnBars filled uses those; an mTF of 241, or an empty mTnBars, falls back to
    // mT1Bars.
    std::vector<Bar> bars = useTn ? symbol->mTnBars : symbol->mT1Bars;
    const QPointer<SymbolWindow> window = symbol->mWindow;
    co_await symbol->checkAdjustment(kAdjustmentThreshold, std::move(bars));
    if (weak.lock())
        refreshChartWindow(window);
}

// Several instruments can hold the same code, so the loop goes on after a match. Each is tested
// against its own stored bars, and one can reject the frame while another takes it.
void deliverFrame(const BarFrame &frame)
{
    bool saved = false;
    for (const std::shared_ptr<Symbol> &symbol : appData().symbols()) {
        if (symbol->mName != frame.code)
            continue;
        if (!joinsStoredBars(*symbol, frame.bars)) {
            qCWarning(lcService) << "bars of" << frame.code << "do not join the stored history";
            // A rejected frame still ends the request, otherwise the window would go on waiting
            // for an answer that has already come.
            answerRequest(*symbol);
            if (!reloadedCodes().contains(frame.code)) {
                // Recorded before the reload starts, so the next instrument with this code in the
                // same loop finds it and does not start a second download.
                reloadedCodes().insert(frame.code);
                detach(reloadHistory(symbol));
            }
            continue;
        }
        // Comes before the empty test: an answer without bars is an answer too and has to end the
        // request.
        answerRequest(*symbol);
        if (frame.bars.empty())
            continue;
        // std::exchange returns the old value, so the first instrument to take the frame passes
        // true and the later ones false: with three takers, true, false, false. A rejecting
        // instrument does not use up the turn.
        symbol->addBars(frame.bars, !std::exchange(saved, true));
        detach(checkAdjustmentThenRefresh(symbol));
    }
}

void onErrorReply(const QString &message)
{
    const auto code = errorReplyCode(message);
    if (!code)
        return;
    // Unlike a bar frame, an error ends the request of the first instrument with the code only.
    for (const std::shared_ptr<Symbol> &symbol : appData().symbols()) {
        if (symbol->mName == *code) {
            answerRequest(*symbol);
            return;
        }
    }
}

// Collects the codes of the fields that begin with "b;" or "s;" into one set: "x|b;AAA;BBB|s;CCC"
// gives AAA, BBB and CCC. Which of the two lists a code came from is lost.
QSet<QString> listCodes(const QString &line)
{
    QSet<QString> codes;
    for (const QString &field : line.split(QLatin1Char('|'))) {
        if (!field.startsWith(QLatin1String("b;")) && !field.startsWith(QLatin1String("s;")))
            continue;
        for (const QString &code : field.mid(2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            codes.insert(code);
    }
    return codes;
}

QString anaDetail(const QString &line)
{
    // Tested first, so a line with both "ds" and "mk" gets the ds text. The match is
    // case-sensitive and looks at the whole line, codes included.
    if (line.contains(QLatin1String("ds")))
        return translated("msg", "ds_detail");
    if (line.contains(QLatin1String("mk")) || line.contains(QLatin1String("mw")))
        return translated("msg", "mk_detail");
    return {};
}

std::function<void()> &anaAlertFollowUp()
{
    static std::function<void()> followUp;
    return followUp;
}

// The message is taken by value because the caller's alert is gone by the time the coroutine
// resumes. The follow-up is read only after the user has acknowledged, so the one set at that
// moment runs, and it runs from a copy that a replacement cannot destroy.
QCoro::Task<> showAnaAlert(QString message)
{
    HomeHost *host = home();
    co_await ackAlert(host ? host->page() : nullptr, translated("caption", "warning"), message);
    if (const std::function<void()> followUp = anaAlertFollowUp())
        followUp();
}

void onAnalytics(const QString &message)
{
    AppData &app = appData();
    const QStringList lines = messageLines(message, 3);
    // Must precede addAna, which is handed the new lines: a single line equal to the last one held
    // is neither stored nor announced again.
    if (lines.size() == 1 && !app.mAnalytics.isEmpty() && lines.first() == app.mAnalytics.last())
        return;
    app.addAna(lines);
    // A batch of several lines is stored silently; only a lone line can raise an alert or a toast.
    if (lines.size() != 1)
        return;
    const AnaAlert alert =
        anaAlert(lines.first(), app.mSymHistory, [](const QString &code) { return isFx(code); });
    if (!alert.text.isEmpty())
        detach(showAnaAlert(alert.text));
    else if (alert.localCodes > 2)
        homeToast(translated("msg", "ana_rcv"));
}

bool isRecentSignal(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char('|'));
    if (fields.size() < 2)
        return false;
    bool ok = false;
    // The date is the part before the dash in the second-last field: "20240105-0930" yields
    // 20240105. A field that is no number makes the signal count as not recent.
    const int date = fields.at(fields.size() - 2).section(QLatin1Char('-'), 0, 0).toInt(&ok);
    if (!ok)
        return false;
    const auto endOfDay = intToDateTime(date);
    return endOfDay && *endOfDay > wallClockNow().addSecs(-kSignalFreshnessSecs);
}

void announceSignal(const QString &line)
{
    if (!isRecentSignal(line))
        return;
    const QString message = sigToMsg(line);
    if (message.isEmpty())
        return;
    if (!isMobile()) {
        homeToast(message);
        return;
    }
    QApplication::beep();
    if (HomeHost *page = home())
        page->showBanner(message);
}

void onSignals(const QString &message)
{
    AppData &app = appData();
    const QStringList lines = boundedSignalBatch(messageLines(message, 6));
    qsizetype added = 0;
    bool updated = false;
    for (const QString &line : lines) {
        const qint64 result = app.addGenSignal(line);
        added += result == 1 ? 1 : 0;
        updated = updated || result == kSignalUpdated;
    }
    // Nothing new, which includes an empty batch and one that only updates known signals: the page
    // is refreshed and nobody is notified.
    if (added == 0) {
        if (HomeHost *page = home())
            page->refresh();
    } else if (lines.size() == 1) {
        announceSignal(lines.first());
    } else if (added < kManySignals) {
        homeToast(translated("msg", "received_sig") + QString::number(added));
    }
    // A batch that changed nothing causes no write.
    if (added > 0 || updated)
        detach(writeSecurelyAside(app.mGenSignals, QStringLiteral("gensigs.md5")));
}

void onDepth(const QString &message)
{
    const DepthMessage depth = readDepthMessage(message);
    auto rows = std::make_shared<QList<DepthRow>>(parseMarketDepth(
        depth.fields, depth.withTotals, depth.code.startsWith(QLatin1String("VN30F"))));
    // A message without usable rows leaves the depth and the tick already held in place.
    if (rows->isEmpty())
        return;
    for (const std::shared_ptr<Symbol> &symbol : appData().symbols()) {
        if (symbol->mName != depth.code)
            continue;
        // The parsed rows are shared, not copied: all instruments with this code point to the same
        // list, so it must not be edited through one of them.
        symbol->mMarketDepth = rows;
        symbol->mDepthTick = appData().mTick;
        refreshChartWindow(symbol->mWindow);
    }
}

void onBarLines(const QString &message)
{
    const BarLineBatch batch = readBarLines(message);
    if (batch.keys.isEmpty())
        return;
    QHash<QString, qsizetype> index;
    for (qsizetype k = 0; k < batch.keys.size(); ++k)
        index.insert(batch.keys[k], k);
    std::vector<bool> taken(size_t(batch.keys.size()), false);
    const auto symbols = appData().symbols();
    for (auto it = symbols.rbegin(); it != symbols.rend(); ++it) { // the front window first
        Symbol &symbol = **it;
        const auto found = index.constFind(symbol.normalizedName());
        // Live lines are added only once a history request was made and has completed; an
        // instrument without a handle, or with an open one, is passed over.
        if (found == index.constEnd() || !symbol.mUpdaterScheduler ||
            !symbol.mUpdaterScheduler->isCompleted())
            continue;
        const size_t k = size_t(*found);
        // The first instrument to take a code saves its bars, and later ones with the same code
        // only add them. The reverse loop gives that role to the front window.
        const bool toSave = !taken[k];
        taken[k] = true;
        if (symbol.addBars(batch.bars[k], toSave)) {
            // Before the refresh, so that the chart is redrawn with indicators that include the
            // new bars.
            symbol.updateIndicators();
            refreshChartWindow(symbol.mWindow);
        }
    }
    // Each code once (the batch holds it once); a message of countless codes nobody shows
    // costs the feed no more than a bounded number of commands.
    qsizetype unsubscribed = 0;
    for (qsizetype k = 0; k < batch.keys.size() && unsubscribed < kUnsubsPerMessage; ++k) {
        if (!taken[size_t(k)]) {
            unsubCmd(batch.keys[k]);
            ++unsubscribed;
        }
    }
}

void onSignOut()
{
    AppData &app = appData();
    // A connect replays the last messages of the previous session; a "logout" among them is old.
    if (app.mTick - app.mLoginTick <= kLogoutGraceTicks)
        return;
    detach(app.forceLogOut());
}

} // namespace

// Works only on its arguments and the translations; the history and the code test come from the
// caller. With a history of AAA, BBB, AAA, CCC, none of them world codes, localCodes is 3 because
// the repeat is skipped, so the detail text is allowed. A listed "1BBB" names BBB.
AnaAlert anaAlert(const QString &line, const QStringList &symHistory,
                  const std::function<bool(const QString &)> &isWorldCode)
{
    const QSet<QString> listed = listCodes(line);
    QStringList named;
    QSet<QString> seen;
    qsizetype localCodes = 0;
    for (const QString &code : symHistory) {
        if (seen.contains(code))
            continue;
        seen.insert(code);
        if (!isWorldCode(code))
            ++localCodes;
        if (listed.contains(code) || listed.contains(QLatin1Char('1') + code))
            named.append(code);
    }
    QString alertText = localCodes > 2 ? anaDetail(line) : QString();
    if (!named.isEmpty()) {
        if (!alertText.isEmpty())
            alertText += QLatin1Char('\n');
        alertText += translated("msg", "ana_sym") + named.join(QStringLiteral(", "));
    }
    return {alertText, localCodes};
}

void setAnaAlertFollowUp(std::function<void()> followUp)
{
    // Replaces any earlier follow-up; an empty function switches it off, since showAnaAlert tests
    // before calling.
    anaAlertFollowUp() = std::move(followUp);
}

// An empty result means there is nothing to show. "1AAA|D1|x|20240105-0930|y" becomes "AAA D1 x
// 20240105": the first three fields form the label, the leading 1 goes, and a label containing D1
// drops the time.
QString sigToMsg(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char('|'));
    if (fields.size() < 2)
        return {};
    QString symbol = fields.first();
    QString label = fields.size() == 3 ? fields.first() : fields.mid(0, 3).join(QLatin1Char(' '));
    QString dateTime = fields.at(fields.size() - 2);
    bool isId = false;
    // With three fields the first may be a numeric id, which getTradeKey turns into a key whose
    // part before the first bar is the symbol. If it is not a number, the field itself serves as
    // label and symbol.
    if (fields.size() == 3) {
        fields.first().toLongLong(&isId);
        if (isId) {
            label = getTradeKey(fields.first());
            symbol = label.section(QLatin1Char('|'), 0, 0);
        }
    }
    // Has to happen before isFx is asked, so that the test sees the bare code. The label holds its
    // own copy of the prefix and is trimmed separately below.
    if (symbol.startsWith(QLatin1Char('1')))
        symbol.remove(0, 1);
    if (isMobile()) {
        const bool world = isFx(symbol);
        if ((world && !appData().mSignalsNotiOption) || (!world && !appData().mVNSignalsNotiOption))
            return {};
    }
    if (label.startsWith(QLatin1Char('1')))
        label.remove(0, 1);
    if (label.contains(QLatin1String("D1")))
        dateTime = dateTime.section(QLatin1Char('-'), 0, 0);
    return label + QLatin1Char(' ') + dateTime;
}

void AppData::onData(const QString &message)
{
    // Set before the kind is known, so ignored and malformed messages also count as data received.
    mLastDataTick = mTick;
    switch (feedTextKind(message)) {
    case FeedTextKind::ErrorReply:
        return onErrorReply(message);
    case FeedTextKind::Analytics:
        return onAnalytics(message);
    case FeedTextKind::Signals:
        return onSignals(message);
    case FeedTextKind::Ignored:
        return;
    case FeedTextKind::SignOut:
        return onSignOut();
    case FeedTextKind::Depth:
        return onDepth(message);
    case FeedTextKind::Dashboard: {
        // An undated text forms nothing: the dashboard held stays.
        auto dashboard = std::make_unique<SiteDashboard>(message);
        if (dashboard->mDate != 0)
            mDashboard = std::move(dashboard);
        return;
    }
    case FeedTextKind::BarLines:
        return onBarLines(message);
    }
}

void AppData::onData(const QByteArray &frame)
{
    mLastDataTick = mTick;
    // A frame that cannot be read moves only the tick; no instrument is touched and no request is
    // ended.
    if (const auto bars = readBarFrame(frame))
        deliverFrame(*bars);
}
