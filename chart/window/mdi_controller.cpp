/*
 * Owns the chart windows in stacking order and carries out adding, moving, closing and tiling
 * them. The lists settings and idcs hold raw pointers into the windows and their symbols, so a
 * path that adds, removes or reorders windows has to call rebuildLists before others read them.
 * Adding, moving and closing then report through onChanged, and closing and the new-window button
 * also start a save. A window that leaves goes through dispose, which ends its work and, for the
 * last window of a code, its feed subscription.
 */
#include "chart/window/mdi_controller.h"

#include "platform/platform.h"
#include "core/async.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "service/appdata.h"
#include "service/feed_session.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/idc_setting.h"

#include <algorithm>

namespace {

constexpr double randomSpan = 200.0;
// A drag step that would put a window's top at or above this height is not applied vertically.
constexpr double highestTop = -20.0;
constexpr double headerHeight = 50.0;

void refreshHome()
{
    if (appData().mHomeState)
        appData().mHomeState->refresh();
}

} // namespace

double homeTopInset()
{
    if (const HomeHost *home = appData().mHomeState.get())
        return home->homeTopInset();
    // Before the home page is in place no safe area is known on a phone.
    return isMobile() ? 0.0 : HomeHost::kDefaultTopInset;
}

MdiController::MdiController(ChangedCallback onChanged)
    : onChanged(std::move(onChanged)), random(std::random_device{}()), unsubscribe(unsubCmd)
{
}

// Windows are visited back to front and duplicates are kept: two windows on one symbol give two
// entries.
std::vector<std::shared_ptr<Symbol>> MdiController::windowSymbols() const
{
    std::vector<std::shared_ptr<Symbol>> result;
    for (const auto &window : windows) {
        // A window shows no instrument until its first symbol is set.
        if (window->symbol)
            result.push_back(window->symbol);
    }
    return result;
}

// Gives 0 when there are no windows, because the search for the maximum starts there.
qint64 MdiController::lastUserActionTick() const
{
    qint64 latest = 0;
    for (const auto &window : windows)
        latest = std::max(latest, window->userActionTick);
    return latest;
}

// Only retire is called, not dispose: no code is unsubscribed, and the windows are deleted with
// the list itself instead of through deleteLater.
MdiController::~MdiController()
{
    // The windows' coroutines look for the manager through AppData; they find them retired.
    for (auto &window : windows)
        window->retire();
}

ChartWindow *MdiController::addWindow(ChartWindowSetting setting, bool userAction)
{
    auto window = std::make_unique<ChartWindow>(std::move(setting));
    // On mobile, tileForNewWindow has already placed the copy when one or two windows were open,
    // and a random position would undo that. From three open windows on nothing is tiled, so the
    // random place applies there too.
    if (userAction && (!isMobile() || windows.size() > 2))
        randomPosition(window->setting);
    // The callbacks capture the raw pointer. It stays valid when the list grows or is reordered,
    // since only the unique_ptr moves, not the window it owns.
    ChartWindow *w = window.get();
    w->onMove = [this, w](double dx, double dy) { moveWindow(w, dx, dy); };
    w->onClose = [this, w](QSizeF screenSize) { closeWindow(w, screenSize); };
    windows.push_back(std::move(window));
    // The lists come before the callback, so a listener that reads them already finds the new
    // window.
    rebuildLists();
    if (onChanged)
        onChanged(userAction);
    return w;
}

void MdiController::randomPosition(ChartWindowSetting &setting)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // A draw of 0.25 gives 50; the result lies from 0 up to, but not including, 200.
    setting.x = unit(random) * randomSpan;
    setting.y = unit(random) * randomSpan;
}

// Compares codes, not Symbol objects, so windows with separate objects for the same code count
// together. A window without a symbol is not counted.
int MdiController::countSymInstance(const QString &code) const
{
    return int(std::count_if(windows.begin(), windows.end(), [&code](const auto &w) {
        return w->symbol && w->symbol->mName == code;
    }));
}

void MdiController::refresh()
{
    for (const auto &window : windows)
        window->refreshState();
}

ChartWindow *MdiController::front() const
{
    return windows.empty() ? nullptr : windows.back().get();
}

void MdiController::rebuildLists()
{
    settings.clear();
    idcs.clear();
    for (const auto &window : windows) {
        settings.push_back(&window->setting);
        std::vector<Indicator *> list;
        if (window->symbol) {
            for (const auto &indicator : indicatorsOf(*window->symbol))
                list.push_back(indicator.get());
        }
        // A window without a symbol gets an empty list instead of being left out; otherwise the
        // indexes of idcs and settings would no longer name the same window.
        idcs.push_back(std::move(list));
    }
}

void MdiController::moveWindow(ChartWindow *window, double dx, double dy)
{
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [window](const auto &w) { return w.get() == window; });
    // A window that is no longer in the list is ignored, before its record is touched.
    if (it == windows.end())
        return;
    ChartWindowSetting &s = window->setting;
    // The vertical step is dropped whole, not shortened: at y = -15 a dy of -10 would give -25, so
    // y stays -15. The horizontal step is applied in either case.
    if (s.y + dy > highestTop)
        s.y += dy;
    s.x += dx;
    // Moving a window also raises it to the front, even for a step of zero. The owner is taken out
    // before the erase, which would otherwise delete the window.
    if (std::next(it) != windows.end()) {
        auto owned = std::move(*it);
        windows.erase(it);
        windows.push_back(std::move(owned));
    }
    rebuildLists();
    if (onChanged)
        onChanged(true);
}

void MdiController::closeWindow(ChartWindow *window, QSizeF screenSize)
{
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [window](const auto &w) { return w.get() == window; });
    if (it == windows.end())
        return;
    // The window leaves the list first, because the count for the tiling below and the symbol
    // count in dispose must not include it.
    auto owned = std::move(*it);
    windows.erase(it);
    if (isMobile() && windows.size() == 2) {
        const double inset = homeTopInset();
        retileTwoAfterClose(screenSize, inset);
    }
    dispose(std::move(owned));
    refresh();
    refreshHome();
    // Until this call settings still points to the closed window's record, which deleteLater keeps
    // alive meanwhile. The callback and the save below must see the lists without it.
    rebuildLists();
    if (onChanged)
        onChanged(true);
    if (appData().mHomeState)
        detach(appData().mHomeState->writeSettings());
}

// Needs exactly two windows in the list, as the caller checks. Their sizes change only when they
// leave room: two widths of 400 on a landscape screen 1200 wide sum to 800, so both become 600. In
// portrait the same test runs on the heights, against the screen height less topInset.
void MdiController::retileTwoAfterClose(QSizeF screenSize, double topInset)
{
    ChartWindowSetting &first = windows.front()->setting;
    ChartWindowSetting &last = windows.back()->setting;
    const double W = screenSize.width();
    const double H = screenSize.height();
    if (W >= H) {
        if (first.currentWidth + last.currentWidth < W) {
            first.currentWidth = W / 2;
            last.currentWidth = W / 2;
        }
        ChartWindowSetting &right = last.x > first.x ? last : first;
        right.x = first.currentWidth;
    } else {
        if (first.currentHeight + last.currentHeight < H - topInset) {
            first.currentHeight = (H - topInset) / 2;
            last.currentHeight = (H - topInset) / 2;
        }
        ChartWindowSetting &lower = last.y > first.y ? last : first;
        lower.y = first.currentHeight;
    }
}

int MdiController::removeInvisible(QSizeF screenSize)
{
    const auto offScreen = [screenSize](const std::unique_ptr<ChartWindow> &w) {
        const ChartWindowSetting &s = w->setting;
        // With a width of 500 on a 1000 x 800 screen a window counts as off screen below x = -400,
        // above x = 800, above the line y = -40 or below y = 750. The master window is exempt
        // wherever it lies.
        return !s.isMaster && (s.x < -0.8 * s.currentWidth || s.y < -40.0 ||
                               s.x > 0.8 * screenSize.width() ||
                               s.y > screenSize.height() - headerHeight);
    };
    std::vector<std::unique_ptr<ChartWindow>> removed;
    for (auto it = windows.begin(); it != windows.end();) {
        if (offScreen(*it)) {
            removed.push_back(std::move(*it));
            it = windows.erase(it);
        } else {
            ++it;
        }
    }
    const int count = int(removed.size());
    // Disposal waits until the loop has ended, so countSymInstance sees just the windows that stay
    // and the list is not being walked meanwhile.
    for (auto &window : removed)
        dispose(std::move(window));
    // onChanged is not called on this path; the returned count tells the caller whether anything
    // changed.
    if (count)
        rebuildLists();
    return count;
}

// The window has already left the list, so a count of 0 means no open window shows the code.
void MdiController::dispose(std::unique_ptr<ChartWindow> window)
{
    window->retire();
    // The count goes by mName, while the feed is addressed by normalizedName().
    if (window->symbol && countSymInstance(window->symbol->mName) == 0)
        unsubscribe(window->symbol->normalizedName());
    // A close comes from the window's own input handler; it is deleted after that returns.
    window.release()->deleteLater();
}

ChartWindow *MdiController::newWindow(ChartWindow *source, QSizeF screenSize, double topInset)
{
    std::vector<Indicator *> indicators;
    if (source->symbol) {
        for (const auto &indicator : indicatorsOf(*source->symbol))
            indicators.push_back(indicator.get());
    }
    // The live indicators are written into the source's own record before it is cloned, so the
    // copy starts with their current switches and parameters rather than those last stored.
    source->setting.idc = getIdcSetting(indicators);
    ChartWindowSetting copy = ChartWindowSetting::clone(source->setting);
    // Any timeframe other than "m15" leads to "m15"; only "m15" itself leads to "D1".
    copy.tf = copy.tf == QLatin1String("m15") ? QStringLiteral("D1") : QStringLiteral("m15");
    // Has to run before addWindow, because the tiling goes by the number of windows without the
    // new one.
    if (isMobile())
        tileForNewWindow(source, copy, screenSize, topInset);
    // The save writes at once: started before the add, it would store the layout without the
    // new window, and a kill before the next save would lose it.
    ChartWindow *added = addWindow(std::move(copy), true);
    appData().mToSaveSetting = true;
    if (appData().mHomeState)
        detach(appData().mHomeState->writeSettings());
    return added;
}

// One open window leads to halves and two to thirds; with three or more nothing is changed. The
// existing windows are refreshed after their records change, while the copy is just a record yet
// and needs no refresh.
void MdiController::tileForNewWindow(ChartWindow *source, ChartWindowSetting &copy,
                                     QSizeF screenSize, double topInset)
{
    const double W = screenSize.width();
    const double H = screenSize.height();
    const bool portrait = H > W;
    const auto place = [](ChartWindowSetting &s, double x, double y, double w, double h) {
        s.x = x;
        s.y = y;
        s.currentWidth = w;
        s.currentHeight = h;
    };
    if (windows.size() == 1) {
        ChartWindowSetting &s = source->setting;
        if (portrait) {
            place(s, 0, 0, W, (H - topInset) / 2);
            // Reads the size that the line above has just given the source. With H = 850 and
            // topInset = 50 both are 400 high and the copy starts at y = 400.
            place(copy, 0, s.currentHeight, s.currentWidth, s.currentHeight);
        } else {
            place(s, 0, 0, W / 2, H - topInset);
            place(copy, s.currentWidth, 0, s.currentWidth, s.currentHeight);
        }
        source->refreshState();
    } else if (windows.size() == 2) {
        ChartWindow *a = windows[0].get();
        ChartWindow *b = windows[1].get(); // the front one wins a tie
        if (portrait) {
            ChartWindow *upper = a->setting.y < b->setting.y ? a : b;
            ChartWindow *other = upper == a ? b : a;
            // With H = 950 and topInset = 50 the height is 300, and the three windows start at 0,
            // 300 and 600.
            const double h = (H - topInset) / 3;
            place(upper->setting, 0, 0, W, h);
            place(other->setting, 0, h, W, h);
            place(copy, 0, 2 * h, W, h);
            upper->refreshState();
            other->refreshState();
        } else {
            ChartWindow *left = a->setting.x < b->setting.x ? a : b;
            ChartWindow *other = left == a ? b : a;
            const double w = W / 3;
            place(left->setting, 0, 0, w, H - topInset);
            place(other->setting, w, 0, w, H - topInset);
            place(copy, 2 * w, 0, w, H - topInset);
            left->refreshState();
            other->refreshState();
        }
    }
}
