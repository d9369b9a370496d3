/*
 * Builds the side menu from one constant table. Each table row carries two visibility rules, one
 * for a phone and one for a desktop; menuEntries picks the rule for the device, tests it against
 * the connection state and translates the titles of the rows that pass. Table order is menu order.
 */
#include "chart/menu/menu_entry.h"

#include "core/all_translations.h"
#include "chart/widgets/icon_font.h"

namespace {

enum class Shown { Always, Connected, Disconnected, Never };

struct Row
{
    MenuEntry::Kind kind;
    char32_t icon;
    const char *menuKey; // null: a fixed title
    Shown onPhone;
    Shown onDesktop;
};

using K = MenuEntry::Kind;
using S = Shown;

// The menu's table: the phone's account and notification entries, the connected-only trades,
// and the pairing entry that a phone offers once connected and a desktop while it is not.
constexpr Row rows[] = {
    {K::Account, icon_glyph::verifiedUser, "account", S::Always, S::Never},
    {K::SymInfo, icon_glyph::info, "syminfo", S::Always, S::Always},
    {K::WatchList, icon_glyph::favorite, nullptr, S::Always, S::Always},
    {K::Notifications, icon_glyph::alarm, "notification", S::Connected, S::Never},
    {K::Trades, icon_glyph::shoppingCart, "trades", S::Connected, S::Connected},
    {K::Analytics, icon_glyph::analytics, "analytics", S::Always, S::Always},
    {K::DesktopPairing, icon_glyph::qrCodeScanner, nullptr, S::Connected, S::Disconnected},
    {K::Privacy, icon_glyph::security, "privacy", S::Always, S::Always},
    {K::Suggestion, icon_glyph::bugReport, "suggestion", S::Always, S::Always},
    {K::Share, icon_glyph::share, "share", S::Always, S::Always},
    {K::About, icon_glyph::infoOutline, "about", S::Always, S::Always},
};

bool isShown(Shown shown, bool connected)
{
    switch (shown) {
    case Shown::Always:
        return true;
    case Shown::Connected:
        return connected;
    case Shown::Disconnected:
        return !connected;
    case Shown::Never:
        break;
    }
    return false;
}

// Rows with a null menuKey have to be caught by a branch above the last line, which hands the key
// to the translation lookup. A new row without a key needs its own branch.
QString titleOf(const Row &row, bool phone)
{
    if (row.kind == K::WatchList)
        return QStringLiteral("Watchlist");
    if (row.kind == K::DesktopPairing)
        return translated("menu", phone ? "desktop_app" : "qr_code");
    return translated("menu", row.menuKey);
}

} // namespace

std::vector<MenuEntry> menuEntries(bool phone, bool connected)
{
    std::vector<MenuEntry> entries;
    for (const Row &row : rows) {
        // With phone true and connected false, DesktopPairing is tested as Connected and left out;
        // with phone false it is tested as Disconnected and listed.
        if (isShown(phone ? row.onPhone : row.onDesktop, connected))
            entries.push_back({row.kind, row.icon, titleOf(row, phone)});
    }
    return entries;
}
