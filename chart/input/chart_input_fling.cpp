/*
 * Repeats a scroll step on a timer: each timeout checks the window and its instrument, then hands
 * the fling to the window's state, which moves the bars and may cancel it.
 */
#include "chart/input/chart_input_fling.h"

#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"

ChartFling::ChartFling(ChartWindow *window, int moves, int step)
    : QObject(window), moves(moves), step(step), mWindow(window), mSymbol(window->symbol)
{
    mTimer.setInterval(intervalMs);
    connect(&mTimer, &QTimer::timeout, this, &ChartFling::onTimer);
    mTimer.start();
}

void ChartFling::onTimer()
{
    if (!isRunning())
        return;
    // A changed instrument ends the fling too, so the new chart is not scrolled.
    if (!isLive(mWindow) || !mWindow->state || mWindow->symbol != mSymbol) {
        cancel();
        return;
    }
    mWindow->state->onFlingTick(*this);
}

void ChartFling::cancel()
{
    if (!mTimer.isActive())
        return;
    mTimer.stop();
    deleteLater();
}
