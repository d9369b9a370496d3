#include "chart/window/chart_window.h"

#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/completion_handle.h"
#include "market/download.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "service/appdata.h"
#include "service/feed_session.h"
#include "chart/log.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/idc_setting.h"
#include "chart/window/mdi_controller.h"

#include <algorithm>
#include <chrono>

namespace {

quint64 nextKey = 1;

constexpr qint64 fullInfoTicks = 15;
constexpr qint64 giveUpAttempt = 5;
constexpr qint64 quietTicksBeforeResend = 19;
// A load that found no bars (a refused or unanswered download) is tried again after these many
// ticks, twice as long after each further failure.
constexpr qint64 firstLoadRetryTicks = 10;
constexpr int loadRetryDoublings = 5;

MdiController *manager()
{
    return appData().mMdiController.get();
}

// A switch stores the settings before its code is added to the recent codes: they are stored
// again once it is, or the stored list lags one code behind the one on screen.
void storeSymHistory()
{
    appData().mToSaveSetting = true;
    if (!isMobile() && appData().mHomeState)
        detach(appData().mHomeState->writeSettings());
}

} // namespace

ChartWindow::ChartWindow(ChartWindowSetting setting) : key(nextKey++), setting(std::move(setting))
{
    // The first call creates the instrument before its first wait, so the window has it as
    // soon as it is constructed; no load starts here, the view starts it.
    detach(setSymbol(this->setting.sym, false));
}

ChartWindow::~ChartWindow()
{
    if (state)
        state->deleteLater();
    if (symbol && symbol->mWindow == this)
        symbol->mWindow = nullptr;
}

QCoro::Task<> ChartWindow::setSymbol(QString code, bool unsubscribe)
{
    QPointer<ChartWindow> self(this);
    setting.sym = code;
    symbolSetTick = appData().mTick;
    const bool switched = symbol != nullptr;
    if (!symbol) {
        symbol = std::make_shared<Symbol>(code);
        attachIndicators(*symbol);
        symbol->mWindow = this;
        applyStoredIndicators();
    } else {
        leaveHistoryRequest();
        MdiController *mdi = manager();
        if (unsubscribe && mdi && mdi->countSymInstance(symbol->mName) == 1)
            pendingUnsubscribe = symbol->normalizedName();
        symbol->changeSymbol(code);
    }
    symBox = code;
    mLoadFailures = 0;
    mLoadRetryTick = -1;
    if (state) {
        const auto shown = symbol->alive();
        co_await loadData();
        if (!isLive(self) || shown.expired())
            co_return; // closed, or switched again: the later switch records its own code
    }
    addToSymHistory(code);
    if (switched)
        storeSymHistory();
}

void ChartWindow::addToSymHistory(const QString &code)
{
    QStringList &history = appData().mSymHistory;
    history.removeAll(code);
    history.append(code);
}


void ChartWindow::applyStoredIndicators()
{
    for (const auto &indicator : indicatorsOf(*symbol))
        applyIndicatorSetting(*indicator, setting.idc);
}

void ChartWindow::setTF(const QString &tf)
{
    if (tf == setting.tf)
        return;
    const auto minutes = getTF(tf);
    if (!minutes) {
        qCWarning(lcChart) << "ignoring unknown timeframe" << tf;
        return;
    }
    setting.tf = tf;
    detach([](QPointer<ChartWindow> self, std::shared_ptr<Symbol> sym,
              int minutes) -> QCoro::Task<> {
        co_await sym->setTF(minutes);
        if (isLive(self))
            self->refreshState();
    }(this, symbol, *minutes));
}

int ChartWindow::getTimeframe() const
{
    return getTF(setting.tf).value_or(1440);
}

std::optional<int> ChartWindow::timeframe() const
{
    return getTF(setting.tf);
}

std::optional<QPointF> ChartWindow::viewTapPoint() const
{
    if (!state)
        return std::nullopt;
    return state->tapPoint;
}

void ChartWindow::setViewTapPoint(QPointF point)
{
    if (state)
        state->tapPoint = point;
}

bool ChartWindow::toShowFullInfo() const
{
    return appData().mTick - symbolSetTick < fullInfoTicks;
}

void ChartWindow::resetGoLiveCounter()
{
    userActionTick = appData().mTick;
}

bool ChartWindow::lockTopLeft() const
{
    return setting.isMaster && isMobile();
}

ChartWindowState *ChartWindow::createState(QWidget *parent)
{
    auto *view = new ChartWindowState(this, parent);
    state = view;
    return view;
}

void ChartWindow::refreshState() const
{
    if (state)
        state->refresh();
}

std::shared_ptr<CompletionHandle> ChartWindow::findSharedRequest() const
{
    MdiController *mdi = manager();
    if (!mdi)
        return {};
    for (const auto &other : mdi->windows) {
        if (other.get() == this || other->isRetired() || !other->symbol ||
            other->symbol->mName != symbol->mName)
            continue;
        if (other->symbol->mUpdaterScheduler) {
            // This window reads the bar files next: the other one's unsaved minutes go first.
            other->symbol->save2File();
            return other->symbol->mUpdaterScheduler;
        }
    }
    return {};
}

// The request of this window's code ends, unless another open window waits on the same
// handle: then this window only lets go of it, and the other keeps its request.
void ChartWindow::leaveHistoryRequest()
{
    auto handle = symbol ? symbol->mUpdaterScheduler : nullptr;
    if (!handle)
        return;
    bool shared = false;
    if (MdiController *mdi = manager()) {
        for (const auto &other : mdi->windows) {
            if (other.get() != this && !other->isRetired() && other->symbol &&
                other->symbol->mUpdaterScheduler == handle)
                shared = true;
        }
    }
    if (shared)
        symbol->mUpdaterScheduler.reset();
    else if (!handle->isCompleted())
        handle->complete(true);
}

QCoro::Task<> ChartWindow::loadData()
{
    QPointer<ChartWindow> self(this);
    std::shared_ptr<Symbol> sym = symbol;
    if (!sym)
        co_return;
    if (!appData().mDir) {
        try {
            appData().mDir = getAppDocDir();
        } catch (const std::exception &e) {
            qCWarning(lcChart) << "no documents folder:" << e.what();
            co_return;
        }
    }
    if (!sym->mT1Bars.empty())
        co_return;

    const auto shared = findSharedRequest();
    sym->mTF = getTimeframe();
    statusText = msgText("downloading_data");
    loading = true;
    refreshState();

    // A load of a code that the window no longer shows ends quietly: the load of the new
    // code owns the flags and installs its own history request.
    const auto shown = sym->alive();
    bool loaded = co_await sym->loadData();
    if (!isLive(self) || shown.expired())
        co_return;
    if (!loaded) {
        loaded = co_await sym->loadData();
        if (!isLive(self) || shown.expired())
            co_return;
    }
    sym->mLoading = false;
    statusText.clear();
    loading = false;
    if (!loaded || sym->mT1Bars.empty()) {
        // Nothing to ask the server for: no history request, and the load is tried again.
        scheduleLoadRetry();
    } else {
        mLoadFailures = 0;
        if (shared) {
            sym->mUpdaterScheduler = shared;
            if (!pendingUnsubscribe.isEmpty() && manager())
                manager()->unsubscribe(pendingUnsubscribe);
        } else {
            sym->mUpdaterScheduler = startHistoryLoop();
        }
        pendingUnsubscribe.clear();
    }
    detach(sym->getSymInfo());
    refreshState();
}

void ChartWindow::scheduleLoadRetry()
{
    const qint64 wait = firstLoadRetryTicks << std::min(mLoadFailures, loadRetryDoublings);
    ++mLoadFailures;
    // While downloads are held after a refusal, a load could only fail again.
    mLoadRetryTick = std::max(appData().mTick + wait, downloadHoldEndTick());
}

void ChartWindow::retryLoadWhenDue(qint64 tick)
{
    if (mLoadRetryTick < 0 || tick < mLoadRetryTick || mRetired || loading || !symbol)
        return;
    mLoadRetryTick = -1;
    if (symbol->mT1Bars.empty())
        detach(loadData());
}

std::shared_ptr<CompletionHandle> ChartWindow::startHistoryLoop()
{
    QPointer<ChartWindow> self(this);
    std::weak_ptr<Symbol> weakSymbol = symbol;
    return periodic(feedTiming().historyRetry, [self, weakSymbol](qint64 attempt) -> QCoro::Task<> {
        const auto sym = weakSymbol.lock();
        if (!isLive(self) || !sym || !appData().isFeedConnected())
            co_return;
        if (attempt >= giveUpAttempt) {
            // No reply after about 100 seconds: the connection is taken as dead and the main
            // timer opens a new one, which asks again. An instrument that lost its bars asked
            // for nothing, and its silence says nothing about the connection.
            if (sym->mUpdaterScheduler)
                sym->mUpdaterScheduler->complete(true);
            if (!sym->mT1Bars.empty())
                appData().logOut();
            self->refreshState();
            co_return;
        }
        if (attempt >= 1 && appData().mTick - appData().mLastDataTick < quietTicksBeforeResend)
            co_return;
        co_await sym->sendHistoryCmd(self->pendingUnsubscribe, false);
    });
}

void ChartWindow::retire()
{
    if (mRetired)
        return;
    leaveHistoryRequest();
    mRetired = true;
    onMove = nullptr;
}
