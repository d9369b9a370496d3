/*
 * Lists the watched codes under short hints; a swipe removes a code and a tap brings it to a chart
 * window. The list in appData().mWatchList is what the rows are made from: rebuild() walks the
 * indexes given by rowCount(), and buildItem() turns each into a hint or a code. The rows are not
 * updated singly, so a change to the list has to be followed by rebuild(), as remove() does. The
 * page asks to be closed only when a tapped code is on a chart.
 */
#include "screens/watchlist.h"

#include "core/all_translations.h"
#include "core/preferences.h"
#include "service/appdata.h"
#include "service/site_dashboard.h"
#include "chart/widgets/icon_font.h"
#include "screens/list_row.h"
#include "screens/symbol_pick.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr char32_t kInfoGlyph = 0xE88E;    // "info"
constexpr char32_t kWarningGlyph = 0xE002; // "warning"
const QColor kHintColour(0x21, 0x96, 0xF3);

QLabel *iconLabel(char32_t glyph, const QColor &colour, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setTextFormat(Qt::PlainText);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFont(iconFont(24));
    icon->setText(glyphText(glyph));
    // The icon is a character of the icon font, so it takes its colour from the palette's text
    // colour.
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, colour);
    icon->setPalette(palette);
    icon->setFixedWidth(32);
    return icon;
}

QFrame *blackDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // The line is nothing but its background; without the automatic fill the black set below would
    // not be painted.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Qt::black);
    line->setPalette(palette);
    return line;
}

// The dashboard's note on a code; empty while no dashboard is held.
QString formationsOf(const SiteDashboard *dashboard, const QString &code)
{
    return dashboard ? dashboard->getSymbolFormations(code) : QString();
}

} // namespace

WatchListState *WatchList::createState(QWidget *parent)
{
    return new WatchListState(parent);
}

QWidget *openWatchList()
{
    return ListPage::push([] { return WatchList::createState(); });
}

// The title is the same in every language.
WatchListState::WatchListState(QWidget *parent) : ListPage(QStringLiteral("Watchlist"), parent)
{
    setObjectName(QStringLiteral("watchlist"));
    // The hint font has to be ready before rebuild(), because hintRow() reads it.
    mHintStyle = font();
    mHintStyle.setItalic(true);
    mHintStyle.setPixelSize(14);
    rebuild();
}

int WatchListState::rowCount()
{
    const qsizetype codes = appData().mWatchList.size();
    // An empty list shows only the hint on adding. Otherwise both hints come before the codes:
    // three codes give five rows.
    return codes == 0 ? 1 : int(codes) + 2;
}

void WatchListState::rebuild()
{
    QList<QWidget *> rows;
    for (int i = 0; i < rowCount(); ++i) {
        // A divider goes before each row but the first, so five rows get four and none stands at
        // either end.
        if (i > 0)
            rows << blackDivider();
        rows << buildItem(i);
    }
    setRows(rows);
}

QWidget *WatchListState::buildItem(int index)
{
    if (index == 0)
        return hintRow(msgText("add_watchlist_item"));
    if (index == 1)
        return hintRow(msgText("remove_watchlist_item"));
    // Two hints come first, so index 2 is the first code. For an index past the end value() gives
    // an empty string instead of failing.
    return codeRow(appData().mWatchList.value(index - 2));
}

QWidget *WatchListState::hintRow(const QString &text)
{
    auto *row = new ListRow;
    row->setObjectName(QStringLiteral("hint"));
    row->contentLayout()->setContentsMargins(16, 10, 16, 10);
    row->contentLayout()->addWidget(iconLabel(kInfoGlyph, kHintColour, row->content()));
    auto *label = new QLabel(text, row->content());
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("title"));
    label->setFont(mHintStyle);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kHintColour);
    label->setPalette(palette);
    row->contentLayout()->addWidget(label, 1);
    return row;
}

QWidget *WatchListState::codeRow(const QString &code)
{
    const AppData &app = appData();
    // Fetched once for both uses: it decides on the icon and becomes the subtitle.
    const QString note = formationsOf(app.mDashboard.get(), code);
    auto *row = new ListRow;
    row->setObjectName(QStringLiteral("code:") + code);
    // Set on code rows only; hintRow() does not ask for it.
    row->setSwipeable(true);
    row->contentLayout()->setContentsMargins(16, 8, 16, 8);
    if (!note.isEmpty())
        row->contentLayout()->addWidget(
            iconLabel(kWarningGlyph, QColor(0xFF, 0x98, 0x00), row->content()));
    else {
        // An empty place as wide as the icon keeps the codes of all rows in one column.
        auto *place = new QWidget(row->content());
        place->setFixedWidth(32);
        row->contentLayout()->addWidget(place);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(code, row->content());
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title->setFont(bold);
    texts->addWidget(title);
    // World-market codes get no alerts, whatever the dashboard says of them.
    auto *subtitle = new QLabel(isFx(code) ? msgText("no_fx_alert") : note, row->content());
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setWordWrap(true);
    // A hidden label takes no room in the layout, so a code without a note gets no blank second
    // line.
    subtitle->setVisible(!subtitle->text().isEmpty());
    texts->addWidget(subtitle);
    row->contentLayout()->addLayout(texts, 1);
    // Each lambda keeps its own copy of the code, as the reference passed in need not last until
    // the gesture.
    connect(row, &ListRow::swiped, this, [this, code] { remove(code); });
    connect(row, &ListRow::tapped, this, [this, code] { tap(code); });
    return row;
}

void WatchListState::remove(const QString &code)
{
    // Removes every entry equal to the code, so a code listed twice goes with one swipe.
    appData().mWatchList.removeAll(code);
    rebuild();
    // Saves the shortened list. The code itself is not read after rebuild(), since it may belong
    // to the row that was just replaced.
    preferences::set(QStringLiteral("watchlist"), appData().mWatchList);
}

// The front window is given the code only if no window shows it yet, as the second call is skipped
// when the first succeeds. If both fail, the page stays open.
void WatchListState::tap(const QString &code)
{
    // A window that shows the code already is left where it is, even behind the front one.
    if (isShownInAWindow(code) || pickIntoFrontWindow(code))
        Q_EMIT closeRequested();
}
