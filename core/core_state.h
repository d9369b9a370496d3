#pragma once
#include "core/guarded.h"
#include "core/home_host.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// The part of the program's shared state that the foundations read: the documents folder, the
// device identifier, the tick clock and whether the live feed is up. One object for the whole
// run; AppData shows these same fields under its own names.
struct CoreState
{
    std::optional<QString> mDir;
    QString mDeviceID;
    qint64 mTick = 0;
    // The home page, once it is set up; null before and after.
    Guarded<HomeHost> mHomeState;
    // Installed by the owner of the feed session; without one the feed counts as disconnected.
    std::function<bool()> feedConnected;

    [[nodiscard]] bool isFeedConnected() const { return feedConnected && feedConnected(); }
};

[[nodiscard]] CoreState &coreState();
