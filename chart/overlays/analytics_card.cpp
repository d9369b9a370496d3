/*
 * Works out whether a chart has an analytics notice and shows it as a label at the bottom of the
 * chart area. infoBar() reads the window, its symbol and the global state and returns a card or
 * nothing; ChartOverlays hands a card to showCard() and then to place(). That order matters,
 * because place() measures the text that showCard() has set.
 */
#include "chart/overlays/analytics_card.h"

#include "platform/platform.h"
#include "core/all_translations.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"

#include <cmath>

namespace {

constexpr int sideMargin = 8;
// A crosshair on one of the first bars of the list has no analytics day to show.
constexpr qint64 firstAnalyticsBar = 40;
const QColor redAccent(0xFFFF5252);
const QColor lightBrown(0xFFD7CCC8);

QString detailText()
{
    return msgText("ds_detail");
}

} // namespace

AnalyticsCard::AnalyticsCard(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText); // the codes come from the server
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setMargin(8);
    setAutoFillBackground(true);
}

void AnalyticsCard::showCard(const InfoCard &card)
{
    setText(card.text);
    QPalette p = palette();
    p.setColor(QPalette::Window, card.background);
    p.setColor(QPalette::WindowText, card.textColour);
    setPalette(p);
    setVisible(true);
}

void AnalyticsCard::place(const QSize &area)
{
    // In an area 300 px wide the card gets at most 284; an area narrower than both margins gives
    // 0, not a negative width.
    const int width = std::min(sizeHint().width(), std::max(0, area.width() - 2 * sideMargin));
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    const int lineBelow = fontMetrics().height();
    setGeometry((area.width() - width) / 2, area.height() - height - lineBelow, width, height);
}

std::optional<InfoCard> ChartWindowState::infoBar() const
{
    if (!symbolList.isEmpty() || isMobile() || !window || !window->symbol)
        return std::nullopt;
    Symbol &sym = *window->symbol;
    if (sym.getDrawBars().empty() || sym.isFx())
        return std::nullopt;
    // Without a crosshair only the last analytics line decides; with one, the bar under it does.
    if (tapPoint.isNull()) {
        const QStringList &lines = appData().mAnalytics;
        if (lines.isEmpty() || !lines.back().contains(QStringLiteral("ds")))
            return std::nullopt;
        return InfoCard{detailText(), redAccent, Qt::white};
    }
    if (window->getTimeframe() != 1440 || sym.mDrawBarIdx == Symbol::kUnsetDrawIdx)
        return std::nullopt;
    const double pixPerBar = appData().mBARDRAWSZ.at(window->setting.barSizeIndex()).iPIXPERBAR;
    // The nearest bar counts: at 10 px per bar, x = 47 gives offset 5, so with bar 100 leftmost i
    // is 105.
    const auto offset = qint64(std::round(tapPoint.x() / pixPerBar));
    const qint64 i = sym.mDrawBarIdx + offset;
    if (i <= firstAnalyticsBar || i >= qint64(sym.mTnBars.size()))
        return std::nullopt;
    // Cutting the last six digits leaves the day, the key for the lookup in mAnaMarket.
    const qint64 date = sym.mTnBars[size_t(i)].mDateTime / 1000000;
    if (!sym.mAnaMarket.contains(date))
        return std::nullopt;
    return InfoCard{intToDate(int(date)) + QStringLiteral(": ") + detailText(), lightBrown,
                    Qt::black};
}
