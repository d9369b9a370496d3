/*
 * Lists the stored analytics lines with the last one on top and makes the rows in portions. The
 * constructor fixes the last index and the first portion, then computes the stages that the rows
 * read. From there build() adds the rows that are still lacking, up to mShownCount, which grows
 * when the user reaches the bottom or when the rows do not fill the viewport. Each row remembers
 * the date it showed, and a tap finds the line again by that date, since the store can change
 * while the page is open.
 */
#include "screens/analytics.h"

#include "core/all_translations.h"
#include "service/appdata.h"
#include "screens/analytics_detail.h"
#include "screens/analytics_rows.h"
#include "screens/log.h"
#include "screens/pages.h"
#include "screens/screen_parts.h"
#include "screens/tap_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace screen_parts;

namespace {

// The first portion, and below it the size of each later one.
constexpr int kFirstRows = 22;
constexpr int kMoreRows = 20;

QLabel *subtitle(const QString &text, const QColor &colour, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(name));
    label->setFont(pixelFont(12, false, true));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

AnalyticsListState::AnalyticsListState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("analyticsList"));
    setAutoFillBackground(true);
    const qsizetype lines = appData().mAnalytics.size();
    mShownCount = int(std::min<qsizetype>(kFirstRows, lines));
    mLastIndex = lines - 1;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar(
        translated("menu", "analytics"), [this] { Q_EMIT closeRequested(); }, this));
    mScroll = new QScrollArea(this);
    mScroll->setObjectName(QStringLiteral("analyticsScroll"));
    mScroll->setWidgetResizable(true);
    mScroll->setFrameShape(QFrame::NoFrame);
    mScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(mScroll, 1);
    connect(mScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &AnalyticsListState::handleScrollNotification);
    // The viewport gets its real size after the constructor, and it may grow later; each resize
    // gives fillPage a chance to add rows.
    mScroll->viewport()->installEventFilter(this);
    initState();
    build();
}

bool AnalyticsListState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mScroll->viewport() && event->type() == QEvent::Resize)
        fillPage();
    return QWidget::eventFilter(watched, event);
}

void AnalyticsListState::initState()
{
    // Must run before build(), because addRow hands the stages to analyticsRow.
    computeAnaStages(appData().mAnalytics, appData().mAnaStages);
}

void AnalyticsListState::build()
{
    auto *content = qobject_cast<QWidget *>(mScroll->widget());
    if (!content) {
        content = new QWidget;
        content->setObjectName(QStringLiteral("analyticsRows"));
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // Stays the last item: addRow inserts in front of it, and it keeps a short list at the
        // top.
        rows->addStretch(1);
        mScroll->setWidget(content);
    }
    auto *rows = qobject_cast<QVBoxLayout *>(content->layout());
    // Rows already shown keep what they read; only the new ones read their lines now.
    for (; mBuiltRows < mShownCount; ++mBuiltRows)
        addRow(mBuiltRows, rows);
}

void AnalyticsListState::addRow(int r, QVBoxLayout *rows)
{
    QWidget *parent = rows->parentWidget();
    const int at = rows->count() - 1; // before the closing stretch
    // Rows go on show at once: on a page already shown the layout would show them only at the
    // next turn of the event loop, and until then they take no room, so a fill that measures
    // the rows would build every row of the store.
    if (r > 0) {
        QWidget *line = divider(1, parent);
        rows->insertWidget(at, line);
        line->show();
    }
    auto *row = new TapRow(parent);
    row->setObjectName(QStringLiteral("analyticsRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    // The lines may have been trimmed since the page opened: a row whose line is gone is empty.
    const QStringList &lines = appData().mAnalytics;
    const qsizetype index = mLastIndex - r;
    // Added for an empty row too, so that position r in this list always belongs to row r.
    mRowDates << QString();
    if (index >= 0 && index < lines.size()) {
        mRowDates.last() = lines[index].section(QLatin1Char('|'), 0, 0);
        const AnalyticsRow shown = analyticsRow(lines[index], appData().mAnaStages);
        const bool warning = shown.icon == AnalyticsRow::Icon::Warning;
        layout->addWidget(iconLabel(warning ? kWarning : kInfo,
                                    warning ? QColor(0xf4, 0x43, 0x36) : shown.colour, 28, row),
                          0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        auto *title = new QLabel(shown.title, row);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("rowTitle"));
        title->setFont(pixelFont(15, shown.alarm));
        title->setWordWrap(true);
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, shown.alarm ? QColor(0xf4, 0x43, 0x36) : Qt::black);
        title->setPalette(palette);
        texts->addWidget(title);
        const QColor blue(0x19, 0x76, 0xd2);
        const QColor red(0xd3, 0x2f, 0x2f);
        if (!shown.buyLine.isEmpty())
            texts->addWidget(subtitle(shown.buyLine, blue, row, "buyLine"));
        // The second line also appears when both texts are empty, so a row has at least one line
        // under its title.
        if (!shown.sellLine.isEmpty() || shown.buyLine.isEmpty())
            texts->addWidget(subtitle(shown.sellLine, red, row, "sellLine"));
        layout->addLayout(texts, 1);
    }
    connect(row, &TapRow::tapped, this, [this, r] { openRow(r); });
    rows->insertWidget(rows->count() - 1, row);
    row->show();
}

// Looks the day up by its date, from the end backwards, as its index may have shifted since the
// row was made. A row without a date matches nothing and is just logged.
void AnalyticsListState::openRow(int r)
{
    const QString date = mRowDates.value(r);
    const QStringList &lines = appData().mAnalytics;
    qsizetype at = lines.size() - 1;
    while (at >= 0 && (date.isEmpty() || lines[at].section(QLatin1Char('|'), 0, 0) != date))
        --at;
    if (at < 0) {
        qCInfo(lcScreens) << "the analytics day of row" << r << "is no longer stored";
        return;
    }
    // The detail page is given the distance from the end: with 50 lines and a match at 47 that is
    // 2.
    QWidget *page = openAnalyticsDetail(int(lines.size() - 1 - at), false);
    if (auto *detail = qobject_cast<AnalyticsDetailState *>(page))
        connect(detail, &AnalyticsDetailState::pickedFromList, this,
                &AnalyticsListState::closeRequested);
}

void AnalyticsListState::handleScrollNotification()
{
    const QScrollBar *bar = mScroll->verticalScrollBar();
    // A maximum of 0 means that nothing can scroll; value and maximum would then be equal without
    // the user having reached the end.
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        loadMore();
}

void AnalyticsListState::loadMore()
{
    // Capped at the number of lines the page opened with: of 50 lines, 22 are shown, then 42, then
    // 50.
    mShownCount = int(std::min<qsizetype>(mShownCount + kMoreRows, mLastIndex + 1));
    build();
    fillPage();
}

// Adds portions until the rows are higher than the viewport or none are left. Without this a tall
// page would have no scroll range, and handleScrollNotification could never ask for more.
void AnalyticsListState::fillPage()
{
    const QWidget *viewport = mScroll->viewport();
    const QWidget *content = mScroll->widget();
    if (!content || !content->layout())
        return;
    const QLayout *rows = content->layout();
    // Titles wrap, so the height depends on the width; it is computed for the viewport's present
    // width and not read from the content's current size.
    const auto rowsHeight = [&] {
        return rows->hasHeightForWidth() ? rows->totalHeightForWidth(viewport->width())
                                         : rows->totalSizeHint().height();
    };
    while (mShownCount < mLastIndex + 1 && rowsHeight() <= viewport->height()) {
        mShownCount = int(std::min<qsizetype>(mShownCount + kMoreRows, mLastIndex + 1));
        build();
    }
}
