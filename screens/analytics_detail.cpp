/*
 * Fills a scrollable page for one analytics day and builds it again once the names of its codes
 * are known. The constructor sets up the title and an empty body, initState copies the day out of
 * appData, and build turns those copies into widgets, so they run in that order. A zero timer then
 * leads through getFullName and readNames to a second build with the names filled in. Each build
 * throws the old body away, so mChartView and mTooltip hold only until the next one. A tap on a
 * code goes to pick, which sets the chart window and signals the close.
 */
#include "screens/analytics_detail.h"

#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/settings.h"
#include "market/sym_info.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "screens/analytics_rows.h"
#include "screens/log.h"
#include "screens/page_title_bar.h"
#include "screens/screen_parts.h"
#include "screens/tap_row.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

using namespace screen_parts;

namespace {

const QColor kRed(0xf4, 0x43, 0x36);
const QColor kRedAccent(0xff, 0x52, 0x52);
const QColor kBlue(0x21, 0x96, 0xf3);

// Plain text format keeps a "<" in a code or a name from being read as markup. The caller passes
// only the horizontal alignment; the vertical centring is added here.
QLabel *wrapped(const QString &text, const QFont &font, const QColor &colour, QWidget *parent,
                const char *name, Qt::Alignment align = Qt::AlignLeft)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(align | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A warning sign and a text in one line.
QWidget *warningLine(const QColor &iconColour, QLabel *text, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("explanation"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(iconLabel(kWarning, iconColour, 24, line), 0, Qt::AlignTop);
    // The label comes in with the page body as its parent. Moving it under the line makes it go
    // away with the line when build clears the body's direct children.
    text->setParent(line);
    layout->addWidget(text, 1);
    return line;
}

} // namespace

AnalyticsDetailState::AnalyticsDetailState(AnalyticsDetail page, QWidget *parent)
    : QWidget(parent), mPage(page)
{
    setObjectName(QStringLiteral("analyticsDetail"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title starts empty because the date is known only after initState; build sets it.
    mTitle = titleBar(
        QString(), [this] { Q_EMIT closeRequested(); }, this);
    layout->addWidget(mTitle);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mBody = new QWidget;
    mBody->setObjectName(QStringLiteral("detailBody"));
    scroll->setWidget(mBody);
    layout->addWidget(scroll, 1);
    initState();
    build();
}

void AnalyticsDetailState::initState()
{
    // The index counts from the newest line as the list stands now; a line trimmed away since
    // the caller counted leaves the page empty.
    const QStringList &lines = appData().mAnalytics;
    const qsizetype at = lines.size() - mPage.index - 1;
    if (mPage.index >= 0 && at >= 0 && at < lines.size()) {
        const AnalyticsDay day = parseAnalyticsDay(lines[at]);
        dateText = day.dateText;
        sellList = day.sellList;
        buyList = day.buyList;
        hasDs = day.hasDs;
        hasMk = day.hasMk;
        hasMw = day.hasMw;
        // The end is exclusive, so at + 1 makes the day itself the last point of its chart.
        SentimentSeries chart = sentimentSeries(lines, at + 1);
        points = std::move(chart.points);
        tooltipLabels = std::move(chart.tooltipLabels);
        axisLabels = std::move(chart.axisLabels);
    } else {
        qCWarning(lcScreens) << "no analytics line" << mPage.index << "of" << lines.size();
    }
    // The names file is read only after control returns to the event loop, so the constructor does
    // not wait for it. With this as the context object, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(0, this, &AnalyticsDetailState::getFullName);
}

// Without codes or a data directory the file is not read, and the page stays as the first build
// left it.
void AnalyticsDetailState::getFullName()
{
    if ((buyList.isEmpty() && sellList.isEmpty()) || !appData().mDir)
        return;
    readNames(*appData().mDir + QStringLiteral("/syminfo"));
}

// Collects the names in a local map and swaps it in at the end, so a failed read leaves fullNames
// and the widgets untouched.
void AnalyticsDetailState::readNames(const QString &path)
{
    const SymInfoFile file = readSymInfoFile(path);
    if (!file.error.isEmpty()) {
        // Names from a file read only in part could name some codes and not others.
        qCInfo(lcScreens) << "names of the analytics codes stay empty:" << file.error;
        return;
    }
    QMap<QString, QString> names;
    for (const QString &line : file.lines) {
        const QStringList fields = line.split(QLatin1Char(','));
        // The size test comes first because both fields[0] and fields[1] are read after it. Lines
        // whose first field starts with "1" are passed over even when they are long enough.
        if (fields.size() < 4 || fields[0].startsWith(QLatin1Char('1')))
            continue;
        // Only codes of this day are kept, matched exactly and before any trimming. When a code
        // occurs on several lines, the last one wins.
        if (buyList.contains(fields[0]) || sellList.contains(fields[0]))
            names.insert(fields[0], fields[1].trimmed());
    }
    fullNames = std::move(names);
    build();
}

// Can run again at any time after initState, because it reads only the stored fields and makes
// every body widget anew.
void AnalyticsDetailState::build()
{
    mTitle->setTitle(translated("menu", "analytics") + QLatin1Char(' ') + dateText);
    // A widget takes no second layout while it has one, so the old one goes first. Deleting a
    // layout leaves its widgets alive; the next line removes them, and their own children go with
    // them.
    delete mBody->layout();
    qDeleteAll(mBody->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // Both pointers now refer to deleted objects. Cleared, they make fitChart and showTooltip
    // return early until addChart sets them again.
    mChartView = nullptr;
    mTooltip = nullptr;
    auto *column = new QVBoxLayout(mBody);
    column->setContentsMargins(12, 8, 12, 8);
    QWidget *link = linkRow(
        QStringLiteral("Chú ý: Dữ liệu analytics là gì?"),
        [] {
            UrlOpener::instance().open(
                QUrl(Settings::productWebSite() +
                     QStringLiteral("/blog/hiu-d-liu-analytics-ca-tarnwell-nh-th-no-cho-ng")));
        },
        mBody);
    link->setObjectName(QStringLiteral("analyticsLink"));
    column->addWidget(link);
    addExplanation(column);
    addChart(column);
    if (!buyList.isEmpty())
        addCodes(column, true);
    if (!sellList.isEmpty())
        addCodes(column, false);
    // The stretch takes the spare height when the page is taller than its content, which keeps the
    // sections together at the top.
    column->addStretch(1);
}

// Exactly one explanation is shown, with ds ahead of the other flags: a day with both ds and mk
// gets the ds text alone. mk and mw share one text, and a day without flags gets the general note
// on the sentiment.
void AnalyticsDetailState::addExplanation(QVBoxLayout *column)
{
    if (hasDs) {
        column->addWidget(warningLine(
            kRed,
            wrapped(translated("msg", "ds_detail"), pixelFont(14, true), kRed, mBody, "dsDetail"),
            mBody));
    } else if (hasMk || hasMw) {
        column->addWidget(warningLine(kRedAccent,
                                      wrapped(translated("msg", "mk_detail"), pixelFont(14, true),
                                              Qt::black, mBody, "mkDetail"),
                                      mBody));
    } else {
        column->addWidget(wrapped(translated("msg", "sentiment"), pixelFont(16, true), Qt::black,
                                  mBody, "sentimentHeading", Qt::AlignHCenter));
        column->addWidget(wrapped(translated("msg", "sentiment_detail"), pixelFont(13), Qt::black,
                                  mBody, "sentimentNote", Qt::AlignHCenter));
    }
}

// Runs with no points too: the axes then span a default range and the line is empty. The chart
// takes over the series and the axes, and the view takes over the chart, so deleting the view in
// build frees them all.
void AnalyticsDetailState::addChart(QVBoxLayout *column)
{
    auto *series = new QLineSeries;
    series->append(points);
    QPen pen(kBlue);
    pen.setWidthF(2.0);
    series->setPen(pen);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);

    auto *values = new QValueAxis;
    values->setRange(0.0, 1.0);
    // Eleven ticks over 0 to 1 fall on steps of 0.1, which the one-decimal label format shows
    // exactly.
    values->setTickCount(11);
    values->setLabelFormat(QStringLiteral("%.1f"));
    values->setLabelsFont(pixelFont(10));
    auto *dates = new QCategoryAxis;
    dates->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    dates->setGridLineVisible(false);
    dates->setLabelsFont(pixelFont(10, true));
    double first = 0.0;
    double last = 1.0;
    if (!points.isEmpty()) {
        first = points.first().x();
        last = points.last().x();
    }
    // A little room on both sides, so the first and the last date stand whole under the axis.
    const double pad = std::max(1.0, (last - first) * 0.08);
    // A category must end above the start value, so the start has to lie left of the first label;
    // the padding of at least 1 ensures it even for a single point. For 500 points the span is 499
    // and the padding 39.92.
    dates->setStartValue(first - pad);
    // Categories have to be appended in rising order, which the sorted map provides. The key is
    // the x of the line, and the label stands on that value.
    for (auto label = axisLabels.cbegin(); label != axisLabels.cend(); ++label)
        dates->append(label.value(), label.key());
    dates->setRange(first - pad, last + pad);
    chart->addAxis(dates, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    // An axis can be attached to a series only after both were added to the chart.
    series->attachAxis(dates);
    series->attachAxis(values);

    mChartView = new QChartView(chart, mBody);
    mChartView->setObjectName(QStringLiteral("sentimentChart"));
    mChartView->setRenderHint(QPainter::Antialiasing);
    mTooltip = new QLabel(mChartView);
    mTooltip->setTextFormat(Qt::RichText); // its date is escaped where it is set
    mTooltip->setObjectName(QStringLiteral("chartTooltip"));
    mTooltip->setStyleSheet(QStringLiteral("background: rgba(96, 125, 139, 204); padding: 4px;"));
    mTooltip->hide();
    connect(series, &QLineSeries::hovered, this, &AnalyticsDetailState::showTooltip);
    // A click carries no enter or leave state, so it always shows the tooltip.
    connect(series, &QLineSeries::clicked, this,
            [this](const QPointF &at) { showTooltip(at, true); });
    // A rebuild after the names arrive brings no resize of the page, so the new view must get its
    // size here.
    fitChart();
    column->addWidget(mChartView, 0, Qt::AlignHCenter);
}

// The reported position can lie between two days, so the tooltip snaps to the point with the
// nearest x and shows that day's stored value.
void AnalyticsDetailState::showTooltip(const QPointF &value, bool entered)
{
    if (!mTooltip || points.isEmpty())
        return;
    if (!entered) {
        mTooltip->hide();
        return;
    }
    const auto nearest = std::min_element(
        points.cbegin(), points.cend(), [&value](const QPointF &a, const QPointF &b) {
            return std::abs(a.x() - value.x()) < std::abs(b.x() - value.x());
        });
    // The lookup by a double key is exact because sentimentSeries puts the same x into the point
    // and into the label map. Both arguments are filled in one pass, so a percent sign in the
    // label is not taken for a placeholder.
    mTooltip->setText(
        QStringLiteral("<b style=\"color:white\">%1<br></b>"
                       "<span style=\"color:#e0e0e0\">%2</span>")
            .arg(tooltipLabels.value(nearest->x()).toHtmlEscaped(), shortestDecimal(nearest->y())));
    // The size must follow the new text before the placement below uses the width and height.
    mTooltip->adjustSize();
    const QPointF at = mChartView->chart()->mapToPosition(*nearest);
    const QPoint place =
        mChartView->mapFromScene(at) - QPoint(mTooltip->width() / 2, mTooltip->height() + 8);
    // Centred above the point, then pushed back inside the view: a 100 wide tooltip for a point at
    // x 10 would start at -40 and is moved to 0. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    mTooltip->move(std::clamp(place.x(), 0, std::max(0, mChartView->width() - mTooltip->width())),
                   std::max(0, place.y()));
    mTooltip->show();
    mTooltip->raise();
}

// Sizes the chart from the page width, not from the body: a page 1000 wide gives 920 by 650. Below
// 200 the width counts as 200, so the view never gets smaller than 120 by 130.
void AnalyticsDetailState::fitChart()
{
    if (!mChartView)
        return;
    const int screen = std::max(width(), 200);
    mChartView->setFixedSize(screen - 80, int(0.65 * screen));
}

void AnalyticsDetailState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitChart();
}

void AnalyticsDetailState::addCodes(QVBoxLayout *column, bool buy)
{
    auto *heading = new QWidget(mBody);
    heading->setObjectName(buy ? QStringLiteral("buyHeading") : QStringLiteral("sellHeading"));
    auto *layout = new QHBoxLayout(heading);
    layout->setContentsMargins(0, 12, 0, 4);
    layout->addWidget(iconLabel(buy ? kArrowUp : kArrowDown, buy ? kBlue : kRed, 28, heading, true),
                      0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(wrapped(translated("msg", buy ? "buy_list" : "sell_list"),
                              pixelFont(16, true), buy ? Qt::black : kRed, heading, "listTitle"));
    titles->addWidget(wrapped(translated("msg", buy ? "buy_list_detail" : "sell_list_detail"),
                              pixelFont(12), Qt::darkGray, heading, "listNote"));
    layout->addLayout(titles, 1);
    column->addWidget(heading);
    const QStringList &codes = buy ? buyList : sellList;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (i > 0)
            column->addWidget(divider(1, mBody));
        // The tap handler keeps its own copy of the code, so it does not depend on the list or the
        // row's label.
        const QString code = codes[i];
        auto *row = new TapRow(mBody);
        row->setObjectName(QStringLiteral("codeRow"));
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(36, 4, 0, 4);
        lines->setSpacing(0);
        lines->addWidget(wrapped(code, pixelFont(15, true), Qt::black, row, "code"));
        // Empty on the first build and for a code that the names file lacks; the label is still
        // added.
        lines->addWidget(
            wrapped(fullNames.value(code), pixelFont(12), Qt::darkGray, row, "fullName"));
        connect(row, &TapRow::tapped, this, [this, code] { pick(code); });
        column->addWidget(row);
    }
}

// With no chart window open the page just closes.
void AnalyticsDetailState::pick(const QString &code)
{
    if (MdiController *mdi = appData().mMdiController.get(); mdi && !mdi->windows.empty()) {
        ChartWindow *window = mdi->windows.back().get();
        detach(window->setSymbol(code));
        window->setTF(QStringLiteral("D1"));
    }
    Q_EMIT closeRequested();
    // Read after closeRequested has been emitted, so a receiver of that signal must not delete the
    // page on the spot.
    if (!mPage.fromFeed)
        Q_EMIT pickedFromList();
}
