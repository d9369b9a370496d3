#pragma once
#include "market/symbol_window.h"
#include "chart/window/chart_window_setting.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class ChartWindowState;
class CompletionHandle;
class QWidget;
class Symbol;

// One chart window: the model that outlives its view. It owns the window's instrument and
// record and every state that other subsystems read or write (loading flag, status line,
// last user action, pending unsubscribe).
class ChartWindow : public SymbolWindow
{
    Q_OBJECT
public:
    explicit ChartWindow(ChartWindowSetting setting);
    ~ChartWindow() override;

    quint64 key = 0;                 // the window's own view key
    std::shared_ptr<Symbol> symbol;  // created by the first setSymbol, reused for every code
    ChartWindowSetting setting;
    QString symBox;                  // text of the symbol entry; the window's, not the view's
    // loading and statusText: see SymbolWindow
    qint64 userActionTick = 0;
    QPointer<ChartWindowState> state; // none until the view is first made
    QString pendingUnsubscribe;       // wire name of the previous code, still to be dropped
    qint64 symbolSetTick = 0;
    std::function<void(double dx, double dy)> onMove; // installed by the window manager
    std::function<void(QSizeF screenSize)> onClose;   // installed by the window manager

    // Shows another code; completes when its load is done. Every caller but the
    // constructor keeps unsubscribe true.
    QCoro::Task<> setSymbol(QString code, bool unsubscribe = true);
    // Switches the timeframe when the text names another valid timeframe.
    void setTF(const QString &tf);
    // Minutes of the record's timeframe.
    [[nodiscard]] int getTimeframe() const;
    [[nodiscard]] bool toShowFullInfo() const;
    void resetGoLiveCounter();
    // The master window on a phone or tablet keeps its top-left corner.
    [[nodiscard]] bool lockTopLeft() const;
    // A new view of this window inside parent; the window keeps a pointer to it.
    ChartWindowState *createState(QWidget *parent);

    // Loads the instrument when it holds no bars yet, sharing the history request of another
    // window of the same code when there is one.
    QCoro::Task<> loadData();
    // Rebuild request: the view re-reads this model; nothing when there is no view.
    void refreshState() const override;
    // A load that found no bars is tried again with a growing wait; the main timer calls this
    // at every tick.
    void retryLoadWhenDue(qint64 tick);

    // SymbolWindow
    [[nodiscard]] std::optional<int> timeframe() const override;
    [[nodiscard]] qint64 barDrawSizeIndex() const override { return setting.barDrawSzIdx; }
    [[nodiscard]] std::optional<QPointF> viewTapPoint() const override;
    void setViewTapPoint(QPointF point) override;

    // Called by the window manager when the window leaves it: the window ends its history
    // request (unless another open window shares it) and is never touched again.
    void retire();
    [[nodiscard]] bool isRetired() const { return mRetired; }

private:
    void applyStoredIndicators();
    void leaveHistoryRequest();
    [[nodiscard]] std::shared_ptr<CompletionHandle> startHistoryLoop();
    [[nodiscard]] std::shared_ptr<CompletionHandle> findSharedRequest() const;
    void addToSymHistory(const QString &code);
    void scheduleLoadRetry();

    bool mRetired = false;
    int mLoadFailures = 0;
    qint64 mLoadRetryTick = -1; // none while no load is to be tried again
};

// True while a window may still be used after a wait: it exists and has not been closed.
[[nodiscard]] inline bool isLive(const QPointer<ChartWindow> &window)
{
    return window && !window->isRetired();
}
