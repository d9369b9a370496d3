#include "chart/input/symbol_entry.h"

#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/preferences.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/widgets/fit_text_field.h"
#include "chart/widgets/icon_font.h"
#include "chart/window/chart_area.h"
#include "chart/window/chart_header.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

QStringList recentSymbols(const QStringList &history, int max)
{
    QStringList out;
    for (qsizetype i = history.size() - 1; i >= 0 && out.size() < max; --i)
        out << history[i];
    return out;
}

QStringList matchingSymbols(const QStringList &sortedCodes, const QMap<QChar, qint64> &letterIndex,
                            const QString &entry)
{
    QStringList hits;
    const QString t = entry.toLower();
    if (t.isEmpty())
        return hits;
    const QChar c = t.front();
    const auto start = letterIndex.constFind(c);
    if (start == letterIndex.constEnd() || *start < 0)
        return hits;
    for (qsizetype i = *start; i < sortedCodes.size(); ++i) {
        const QString code = sortedCodes[i].toLower();
        if (code.contains(t))
            hits << sortedCodes[i];
        else if (!code.isEmpty() && c < code.front())
            break;
    }
    return hits;
}

namespace {

QIcon heartIcon(const QColor &colour)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawIcon(p, QRectF(0, 0, 24, 24), icon_glyph::favorite, colour);
    return QIcon(pixmap);
}

void storeWatchList()
{
    preferences::set(QStringLiteral("watchlist"), appData().mWatchList);
}

} // namespace

void ChartWindowState::buildList()
{
    if (!symbolFieldFocused || !isLive(window) || !window->symbol)
        return;
    const QString entry = window->symBox;
    const QString code = window->symbol->mName;
    if (entry == code) {
        // A history of one code would offer only the code already shown.
        if (appData().mSymHistory.size() >= 2)
            symbolList = recentSymbols(appData().mSymHistory, MAXSYMS());
    } else if (!entry.isEmpty()) {
        const AppData &app = appData();
        symbolList = app.mSymsName.isEmpty()
                         ? QStringList()
                         : matchingSymbols(app.mSymsName, app.mSymLetterIndex, entry);
        // Only a typed character switches: deleting down to one hit leaves the choice open.
        if (symbolList.size() == 1 && entry.size() > lastFieldText.size() &&
            symbolList.front() != code)
            switchToTypedHit(symbolList.front());
    } else {
        symbolList.clear();
    }
    lastFieldText = entry;
}

// The switch waits until the list with the single hit has been shown once.
void ChartWindowState::switchToTypedHit(const QString &hit)
{
    appData().mToSaveSetting = true;
    QTimer::singleShot(0, this, [this, hit] {
        if (!isLive(window))
            return;
        symbolList.clear();
        header()->symbolField()->clearFocus();
        detach(window->setSymbol(hit));
        refresh();
    });
}

void ChartWindowState::onSymbolTextChanged(const QString &text)
{
    if (!isLive(window))
        return;
    window->symBox = text;
    if (text.isEmpty())
        symbolList.clear();
    refresh();
}

// Return opens nothing by itself (only a pick or a single typed hit does, and a world code is
// never a hit): it ends the entry. Run after a typed hit's switch still waiting for its frame,
// which then has set the field to the code it opened.
void ChartWindowState::onSymbolEntered()
{
    QTimer::singleShot(0, this, [this] {
        if (isLive(window))
            closeSymbolList();
    });
}

void ChartWindowState::onSymbolFocusChanged(bool focused)
{
    symbolFieldFocused = focused;
    if (focused)
        refresh();
}

void ChartWindowState::pickSymbol(const QString &code)
{
    if (!isLive(window) || !window->symbol)
        return;
    window->symBox = code;
    symbolList.clear();
    header()->symbolField()->clearFocus();
    refresh();
    if (code == window->symbol->mName) {
        // The code shown again: only a load that failed is tried once more.
        if (window->symbol->mT1Bars.empty())
            detach(loadData());
        return;
    }
    detach(window->setSymbol(code));
    appData().mToSaveSetting = true;
}

void ChartWindowState::showPopupMenu()
{
    if (!lastTapDown || !isLive(window) || !window->symbol)
        return;
    const QString code = window->symbol->mName;
    const bool inList = appData().mWatchList.contains(code);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    QAction *entry =
        menu->addAction(heartIcon(inList ? Qt::red : Qt::blue),
                        QStringLiteral("  ") + msgText(inList ? "remove_watch" : "add_watch"));
    entry->setData(QStringLiteral("watchlist"));
    connect(entry, &QAction::triggered, menu, [code] {
        QStringList &list = appData().mWatchList;
        if (list.contains(code))
            list.removeAll(code);
        else
            list.append(code);
        storeWatchList();
    });
    menu->popup(chartArea()->mapToGlobal(lastTapDown->toPoint()));
}
