#pragma once
#include <QString>

#include <vector>

// One row of the master window's side menu: what it does, its icon and its title, looked up
// once when the lists are made.
struct MenuEntry
{
    enum class Kind {
        Account,
        SymInfo,
        WatchList,
        Notifications,
        Trades,
        Analytics,
        DesktopPairing,
        Privacy,
        Suggestion,
        Share,
        About,
    };

    Kind kind = Kind::SymInfo;
    char32_t icon = 0;
    QString title;
};

// The entries a master window shows on a phone or a desktop while the feed is connected or
// not, in menu order. The titles are translated now and never again.
[[nodiscard]] std::vector<MenuEntry> menuEntries(bool phone, bool connected);
