#pragma once
#include "market/market_state.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_setting.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <random>
#include <vector>

class Indicator;

// The window manager: the chart windows in order (the last one is in front) with the
// parallel lists of their stored records and indicator lists, which are rebuilt from the
// windows after every change of the list.
class MdiController : public WindowDirectory
{
public:
    using ChangedCallback = std::function<void(bool userAction)>;

    explicit MdiController(ChangedCallback onChanged = {});
    ~MdiController() override;
    MdiController(const MdiController &) = delete;
    MdiController &operator=(const MdiController &) = delete;

    std::vector<std::unique_ptr<ChartWindow>> windows;
    ChangedCallback onChanged;
    std::vector<ChartWindowSetting *> settings; // the windows' own records, not copies
    std::vector<std::vector<Indicator *>> idcs;
    std::mt19937_64 random;
    // How a code leaves the feed subscription when its last window goes; tests record it.
    std::function<void(const QString &wireName)> unsubscribe;

    // Makes a window for the record and puts it in front.
    ChartWindow *addWindow(ChartWindowSetting setting, bool userAction = false);
    [[nodiscard]] int countSymInstance(const QString &code) const;
    // Rebuilds every window that has a view.
    void refresh();
    // Removes the non-master windows that lie off a screen of that size; gives how many.
    int removeInvisible(QSizeF screenSize);
    // Reached through the windows' onMove and onClose.
    void moveWindow(ChartWindow *window, double dx, double dy);
    void closeWindow(ChartWindow *window, QSizeF screenSize);
    // The new-window button of window source: a copy of its record in the other of the two
    // usual timeframes, tiled on phones and tablets.
    ChartWindow *newWindow(ChartWindow *source, QSizeF screenSize, double topInset);

    // The front window, or none.
    [[nodiscard]] ChartWindow *front() const;

    // WindowDirectory
    [[nodiscard]] std::vector<std::shared_ptr<Symbol>> windowSymbols() const override;
    [[nodiscard]] qint64 lastUserActionTick() const override;
    [[nodiscard]] bool hasWindows() const override { return !windows.empty(); }

private:
    void rebuildLists();
    void randomPosition(ChartWindowSetting &setting);
    // Lets a window go: ends its request unless shared, drops the code from the feed when no
    // other window shows it, and deletes it once the current event is over.
    void dispose(std::unique_ptr<ChartWindow> window);
    void retileTwoAfterClose(QSizeF screenSize, double topInset);
    void tileForNewWindow(ChartWindow *source, ChartWindowSetting &copy, QSizeF screenSize,
                          double topInset);
};

// The height kept free above the chart windows: the home page's top inset.
[[nodiscard]] double homeTopInset();
