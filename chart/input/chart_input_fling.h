#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class ChartWindow;
class Symbol;

// The scrolling that goes on after a quick pan: a step of five bars every 100 ms. It is a
// child of its window, so the window owns the timer and a closed window takes its flings with
// it; until then a step that finds its window closed stops without touching it.
class ChartFling : public QObject
{
    Q_OBJECT
public:
    static constexpr int intervalMs = 100;
    static constexpr int barsPerStep = 5;

    // Starts the timer at once.
    ChartFling(ChartWindow *window, int moves, int step);

    // One timer step; tests call it directly instead of waiting for the timer.
    void onTimer();
    // Ends the timer; the fling deletes itself once the current event is over.
    void cancel();
    [[nodiscard]] bool isRunning() const { return mTimer.isActive(); }

    const int moves; // planned number of moves
    const int step;  // +5 (towards older bars) or -5 (towards newer ones)
    int done = 0;    // steps made

private:
    QPointer<ChartWindow> mWindow;
    std::shared_ptr<Symbol> mSymbol; // the window's instrument, taken when the fling starts
    QTimer mTimer;
};
