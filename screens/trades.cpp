/*
 * Shows the signal trades of two markets in two scrolling tabs and leads from a tapped trade to a
 * chart. build() reads the app's trade map and replaces the rows of both tabs. Which series is
 * expanded is kept in one open key for each tab, not in the widgets, so toggleKey() changes the
 * key and builds again. A tapped trade starts the showTrade() coroutine, which puts a mark on the
 * chart's instrument, waits for history and then asks for the page to be closed. All requests to
 * close go through closeOnce(), which lets a single one out.
 */
#include "screens/trades.h"

#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/settings.h"
#include "core/wall_clock.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/widgets/icon_font.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "screens/log.h"
#include "screens/screen_parts.h"
#include "screens/tap_row.h"
#include "screens/trade_rows.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace screen_parts;

namespace {

constexpr int kScrollStep = 60;
constexpr int kScrollMs = 100;
constexpr int kSwipeMin = 80;

QFont txtStyle()
{
    return pixelFont(16, true);
}

QLabel *styledLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    // Some of these texts are keys from the store; as plain text, a "<" in them is not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(name));
    label->setFont(txtStyle());
    return label;
}

QIcon globeIcon()
{
    loadIconFont();
    QPixmap pixmap(24, 24);
    // A new pixmap has undefined content, so it is cleared before the icon is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawIcon(painter, QRectF(0, 0, 24, 24), kGlobe, QColor(0x42, 0x42, 0x42));
    return QIcon(pixmap);
}

QScrollArea *tabList(QWidget *parent, const char *name)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(QLatin1String(name));
    // The content follows the width of the view. With no sideways scroll bar either, long texts
    // have to wrap inside their columns.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

} // namespace

TradesListState::TradesListState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tradesList"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar(
        translated("menu", "trades"), [this] { closeOnce(); }, this));
    mTabs = new QTabWidget(this);
    mTabs->setObjectName(QStringLiteral("tradeTabs"));
    mTabs->setDocumentMode(true);
    mTabs->setIconSize(QSize(24, 24));
    mWorldScroll = tabList(mTabs, "worldScroll");
    mLocalScroll = tabList(mTabs, "localScroll");
    mTabs->addTab(mWorldScroll, globeIcon(), QString());
    mTabs->addTab(mLocalScroll, QIcon(QStringLiteral(":/assets/images/vn.png")), QString());
    mTabs->setCurrentIndex(0);
    layout->addWidget(mTabs, 1);
    // The rows take the presses themselves: the swipe is watched on its way to them.
    qApp->installEventFilter(this);
    // Needs both scroll areas in place, as scroll() hands them out.
    build();
}

QScrollArea *TradesListState::scroll(bool isWorld) const
{
    return isWorld ? mWorldScroll : mLocalScroll;
}

bool TradesListState::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application, the filter sees the events of every widget, so those from
    // outside the tabs are dropped first. Events are only observed: the rows still get their
    // presses and releases.
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !mTabs->isAncestorOf(widget))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // Global positions are used because the events may reach different child widgets, each
        // with its own coordinates. An event that a child ignores can pass again for its parent;
        // the position is the same, so seeing it twice does no harm.
        mSwipeFrom = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const QPoint move =
            static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - mSwipeFrom;
        // A move of (-100, 30) counts, as 100 exceeds both 80 and 60, and goes to the local tab. A
        // move of (-100, 60) does not, since 100 is less than 120, so a slanted scroll keeps the
        // tab.
        if (std::abs(move.x()) > kSwipeMin && std::abs(move.x()) > 2 * std::abs(move.y()))
            mTabs->setCurrentIndex(move.x() < 0 ? 1 : 0);
    }
    return QWidget::eventFilter(watched, event);
}

void TradesListState::build()
{
    for (const bool isWorld : {true, false}) {
        QScrollArea *area = scroll(isWorld);
        // Read before the content is exchanged, because a new content widget starts at the top.
        const int offset = area->verticalScrollBar()->value();
        auto *content = new QWidget;
        content->setObjectName(isWorld ? QStringLiteral("worldRows") : QStringLiteral("localRows"));
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(8, 8, 8, 8);
        rows->setSpacing(0);
        rows->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        buildTradesListWidgets2(isWorld, rows);
        rows->addStretch(1);
        // The old rows may be inside their own tap: they go once it has returned.
        if (QWidget *old = area->takeWidget())
            old->deleteLater();
        area->setWidget(content);
        // The range of the scroll bar follows the size of the content, so the size is settled
        // before the offset is restored. If the list has become shorter, the bar limits the value
        // to its new end.
        content->adjustSize();
        area->verticalScrollBar()->setValue(offset);
    }
}

void TradesListState::buildTradesListWidgets2(bool isWorld, QVBoxLayout *rows)
{
    QWidget *parent = rows->parentWidget();
    const QString faq = isWorld ? QStringLiteral("Please read Signals FAQ first!")
                                : QStringLiteral("Thông tin quan trọng !");
    QWidget *link = linkRow(
        faq, [this, isWorld] { launchFAQ(isWorld); }, parent, kWarning, true);
    link->setObjectName(QStringLiteral("faqLink"));
    rows->addWidget(link);
    rows->addWidget(divider(2, parent));
    // This asks about the whole store. When only the other market has trades, the tab shows the
    // FAQ link without this message.
    if (appData().mTrades.empty()) {
        rows->addWidget(styledLabel(translated("msg", "no_gensigs"), parent, "noSignals"));
        return;
    }
    addRecentSection(isWorld, rows);
    addSeriesRows(isWorld, rows);
}

void TradesListState::addRecentSection(bool isWorld, QVBoxLayout *rows)
{
    const AppData &app = appData();
    // The cut-off is taken from the clock at each build, so an ageing trade leaves this section at
    // the next rebuild, not by itself.
    const std::vector<TradeRow> recent = recentRows(
        app.mTrades, isWorld, recentCutOff(wallClockNowUtc()), app.mFxSymsName);
    if (recent.empty())
        return;
    QWidget *parent = rows->parentWidget();
    rows->addWidget(styledLabel(translated("msg", "new_trades"), parent, "newTrades"));
    rows->addWidget(new QLabel(QStringLiteral(" "), parent));
    for (const TradeRow &row : recent) {
        rows->addWidget(divider(1, parent));
        rows->addWidget(tradeRow(row));
    }
    rows->addWidget(divider(2, parent));
}

void TradesListState::addSeriesRows(bool isWorld, QVBoxLayout *rows)
{
    const AppData &app = appData();
    QWidget *parent = rows->parentWidget();
    // Each tab has its own open key, so expanding a series in one leaves the other as it was.
    const std::optional<QString> &open = isWorld ? openKeyWorld : openKeyLocal;
    for (const QString &key : seriesOrder(app.mTrades)) {
        if (isWorldSeries(key, app.mFxSymsName) != isWorld)
            continue;
        // The key comes from this same map, so the lookup finds its series.
        const auto series = app.mTrades.find(key);
        auto *row = new TapRow(parent);
        row->setObjectName(QStringLiteral("seriesRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        // Counts the stored trades. seriesRows() skips those with an unreadable time, so the
        // expanded list can be shorter than this number.
        layout->addWidget(styledLabel(key + QStringLiteral(" (") +
                                          QString::number(series->second.size()) +
                                          QStringLiteral(") "),
                                      row, "seriesText"));
        layout->addStretch(1);
        // The lambda owns a copy of the key and lends it to toggleKey(), which rebuilds the list
        // meanwhile. The copy stays valid because build() deletes the old rows later, not at once.
        connect(row, &TapRow::tapped, this, [this, isWorld, key] { toggleKey(isWorld, key); });
        rows->addWidget(row);
        rows->addWidget(divider(1, parent));
        // An empty optional equals no key, so nothing is expanded then.
        if (open == key) {
            auto *trades = new QWidget(parent);
            trades->setObjectName(QStringLiteral("seriesTrades"));
            auto *inner = new QVBoxLayout(trades);
            inner->setContentsMargins(8, 8, 8, 8);
            inner->setSpacing(0);
            buildTradeWidgetsForKey(key, inner);
            rows->addWidget(trades);
        }
    }
}

void TradesListState::buildTradeWidgetsForKey(const QString &key, QVBoxLayout *rows)
{
    for (const TradeRow &row : seriesRows(appData().mTrades, key, appData().mFxSymsName)) {
        rows->addWidget(tradeRow(row));
        rows->addWidget(divider(1, rows->parentWidget()));
    }
}

QWidget *TradesListState::tradeRow(const TradeRow &row)
{
    auto *widget = new TapRow;
    widget->setObjectName(QStringLiteral("tradeRow"));
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 6, 0, 6);
    const QString texts[] = {row.what, row.when, row.result};
    for (int column = 0; column < 3; ++column) {
        auto *label = new QLabel(texts[column], widget);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("column%1").arg(column));
        label->setAlignment(column == 2 ? Qt::AlignRight | Qt::AlignVCenter
                                        : Qt::AlignLeft | Qt::AlignVCenter);
        // Ignoring the text's own width, together with the equal stretch, makes the three columns
        // equally wide in every row, so they line up down the list.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setWordWrap(true);
        layout->addWidget(label, 1);
    }
    // Copied, since the row belongs to a vector that is gone once the list is built.
    const TradeInfo info = row.trade;
    connect(widget, &TapRow::tapped, this,
            [this, info] { detach(showTrade(info.mSym, info.mTF, info.mBuySell, info.mTrade)); });
    return widget;
}

void TradesListState::toggleKey(bool isWorld, const QString &key)
{
    std::optional<QString> &open = isWorld ? openKeyWorld : openKeyLocal;
    // Decided before the key is overwritten. A tap on the open series closes it; a tap on another
    // one replaces it, so a tab has one expanded series at most.
    const bool expand = open != key;
    open = expand ? std::optional<QString>(key) : std::nullopt;
    build();
    if (!expand)
        return;
    QScrollBar *bar = scroll(isWorld)->verticalScrollBar();
    // The bar is the parent, so the animation cannot outlive it. From 120 the view glides to 180,
    // to bring the first opened trades into sight; near the end of the list the bar stops at its
    // maximum.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(kScrollMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->value() + kScrollStep);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The arguments are taken by value: they live in the coroutine and stay valid across the wait,
// even if the tapped row is deleted.
QCoro::Task<> TradesListState::showTrade(QString symbol, QString tf, QString side, Trade trade)
{
    if (mJumping || mClosed)
        co_return;
    // The page may be destroyed during the wait below, so after it members are reached only
    // through this pointer.
    QPointer<TradesListState> self(this);
    MdiController *mdi = appData().mMdiController.get();
    if (!mdi || mdi->windows.empty()) {
        closeOnce();
        co_return;
    }
    mJumping = true;
    const QPointer<ChartWindow> window = mdi->windows.back().get();
    if (window->symbol && window->symbol->mName == symbol) {
        window->setTF(tf);
    } else {
        // The timeframe goes in before the symbol change is started, so it is already in the
        // settings when setSymbol() runs.
        window->setting.tf = tf;
        detach(window->setSymbol(symbol));
    }
    // Held for the wait, so the history load never runs on an instrument that is gone.
    const std::shared_ptr<Symbol> instrument = window ? window->symbol : nullptr;
    // setSymbol() was started without waiting for it to finish. If the window holds no instrument
    // at this point, there is nothing to mark and the page just closes.
    if (!instrument) {
        closeOnce();
        co_return;
    }
    TradeInfo info;
    info.mSym = symbol;
    info.mTF = tf;
    info.mBuySell = side;
    info.mTrade = trade;
    // Set before the load but not yet ready; the flag follows when the history is there.
    instrument->mSigToShow = signalToShow(info);
    co_await instrument->loadMoreData();
    // All of this can change during the wait: the window may be gone or show another instrument,
    // and the mark may have been removed.
    if (isLive(window) && window->symbol == instrument && instrument->mSigToShow)
        instrument->mSigToShow->mReady = true;
    if (self) {
        self->mJumping = false;
        self->closeOnce();
    }
}

void TradesListState::closeOnce()
{
    if (mClosed)
        return;
    // Set before the signal, so a listener that leads back here finds the page closed already.
    // showTrade() also checks it and does not start on a closed page.
    mClosed = true;
    Q_EMIT closeRequested();
}

void TradesListState::launchFAQ(bool isWorld)
{
    const QString path = isWorld ? QStringLiteral("/blog/trade-signals-faq")
                                 : QStringLiteral("/blog/tn-hiu-cc-cu-hi-thng-gp");
    // A failure is only logged; the user sees no message.
    if (!UrlOpener::instance().open(QUrl(Settings::productWebSite() + path)))
        qCInfo(lcScreens) << "no browser took the signals FAQ";
}
