// The real program against the development server: a signal the server pushes over the feed
// shows on the trades page that the master window's side menu opens, and a tap on it shows the
// signal on the front chart window, in its code and timeframe.
#include "chart/menu/menu_row.h"
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QDateTime>
#include <QFile>
#include <QtTest>

#include <optional>
#include <utility>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");
// A world code with no signal series of the server's own: only the pushed signal leads to it.
const QString kCode = QStringLiteral("EUR-USD");
const QString kWire = QStringLiteral("1") + kCode;
// The master window as the stored layout places it on the home area.
const QRect kFrame(10, 40, 760, 480);
constexpr int kHeader = 50;
// The desktop's menu while the feed is connected: the directory, the watch list, the trades.
constexpr int kTradesEntry = 2;

const QRgb kDivider = 0xbdbdbd; // the dividers between the rows of a list page
const QRgb kPageBar = 0x2196f3; // the title bar of a page, and the buy signal's triangle

// The server's trading day: today on the market's clock (seven hours ahead of UTC), a weekday,
// so that the pushed signal is among the trades of the last eight days whatever the date.
QDate marketDay()
{
    QDate day = QDateTime::currentDateTimeUtc().addSecs(7 * 3600).date();
    while (day.dayOfWeek() > 5)
        day = day.addDays(-1);
    return day;
}

QString packedDay(QDate day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

QPoint menuIcon()
{
    return kFrame.topLeft() + QPoint(10 + 11, kHeader / 2);
}

QPoint menuEntry(int row)
{
    return kFrame.topLeft() + QPoint(kFrame.width() / 3, kHeader + 8 + row * MenuRow::rowHeight +
                                                             MenuRow::rowHeight / 2);
}

QRgb rgb(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// The mean lightness of the master window's chart area.
int chartLightness(const QImage &screen)
{
    return meanLightness(screen, QRect(kFrame.left(), kFrame.top() + kHeader, kFrame.width(),
                                       kFrame.height() - kHeader)
                                     .adjusted(20, 20, -20, -20));
}

// A page is on top: its title bar runs across the whole window.
bool isPage(const QImage &screen)
{
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    for (int x = image.width() / 4; x < image.width(); x += image.width() / 8)
        if (rgb(image, x, 6) != kPageBar || rgb(image, x, 40) != kPageBar)
            return false;
    return true;
}

struct Line
{
    int top;
    int thickness;
};

// The dividers of a list page, top to bottom: rows of divider grey across the page.
std::vector<Line> dividers(const QImage &screen)
{
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    std::vector<Line> lines;
    for (int y = 0; y < image.height(); ++y) {
        bool across = true;
        for (int x = 20; x < image.width() - 20 && across; x += 9)
            across = rgb(image, x, y) == kDivider;
        if (!across)
            continue;
        if (!lines.empty() && lines.back().top + lines.back().thickness == y)
            ++lines.back().thickness;
        else
            lines.push_back({y, 1});
    }
    return lines;
}

// The first row of the recent trades: after the thick divider below the FAQ link come the
// heading and a thin divider, then the newest trade up to the next divider.
std::optional<QPoint> newestTrade(const QImage &page)
{
    const std::vector<Line> lines = dividers(page);
    if (lines.size() < 3 || lines[0].thickness != 2 || lines[1].thickness != 1)
        return std::nullopt;
    const int top = lines[1].top + 1;
    const int bottom = lines[2].top;
    if (bottom - top < 12)
        return std::nullopt;
    return QPoint(page.width() / 6, (top + bottom) / 2);
}

// The length of the run of the colour through (x, y) along the row; 0 when (x, y) is another
// colour.
int runThrough(const QImage &image, int x, int y, QRgb colour)
{
    if (rgb(image, x, y) != colour)
        return 0;
    int left = x, right = x;
    while (left > 0 && rgb(image, left - 1, y) == colour)
        --left;
    while (right + 1 < image.width() && rgb(image, right + 1, y) == colour)
        ++right;
    return right - left + 1;
}

// A buy signal's mark under a bar: a filled triangle in its blue, pointing up, in the chart
// area left of the price labels. Volume bars and the last price's label in the same blue are
// as wide at the top as at the bottom.
bool showsBuySignal(const QImage &screen)
{
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    const QRect area(kFrame.left(), kFrame.top() + kHeader, kFrame.width() - 60,
                     kFrame.height() - kHeader);
    for (int y = area.top() + 4; y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int base = runThrough(image, x, y, kPageBar);
            if (base < 6)
                continue;
            const int higher = runThrough(image, x + base / 2, y - 3, kPageBar);
            if (higher > 0 && higher < base - 1)
                return true;
            x += base;
        }
    }
    return false;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSignalTrades : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pushedSignalOpensItsChart();

private:
    DevServerFixture mServer{frozenServer()};
    std::unique_ptr<AppProfile> mProfile;
    std::unique_ptr<AppRunner> mApp;
};

void TestSignalTrades::initTestCase()
{
    mServer.options().now = packedDay(marketDay()) + QStringLiteral("100000");
    QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
    mProfile = std::make_unique<AppProfile>(mServer);
    placeMasterWindow(*mProfile, kFrame);
    mApp = std::make_unique<AppRunner>(*mProfile);
}

void TestSignalTrades::pushedSignalOpensItsChart()
{
    QVERIFY2(mApp->start(), qPrintable(mApp->log()));
    QVERIFY2(waitUntil([&] { return hasSubscription(mServer, kMaster); }, 40000),
             qPrintable(mApp->log()));
    QVERIFY2(waitUntil([&] { return candleColumns(mApp->screenshot("trades-e2e-1-chart")) > 40; }),
             "no candles, see trades-e2e-1-chart.png");

    // The signals the program fetched at its start are stored; the pushed one is filed on top.
    const QString store = mProfile->docDir() + QStringLiteral("/gensigs.md5");
    QVERIFY2(waitUntil([&] { return !fileBytes(store).isEmpty(); }, 20000),
             "the server's signals were never stored");
    const QByteArray before = fileBytes(store);
    const QString line = QStringLiteral("%1|H1|BUY|%2-010000|N").arg(kWire, packedDay(marketDay()));
    QCOMPARE(mServer.control(QStringLiteral("send siggen") + line), QStringLiteral("ok 1"));
    QVERIFY2(waitUntil([&] { return fileBytes(store) != before; }, 10000),
             "the pushed signal was not stored");

    // The side menu's trades entry opens the page; the world tab lists the signal first.
    QVERIFY(mApp->click(menuIcon()));
    QVERIFY2(waitUntil([&] { return chartLightness(mApp->screenshot("trades-e2e-2-menu")) < 110; },
                       10000),
             "the menu did not open, see trades-e2e-2-menu.png");
    QVERIFY(mApp->click(menuEntry(kTradesEntry)));
    // The row where two screenshots in a row find it: the page has stopped sliding in.
    std::optional<QPoint> newest;
    QVERIFY2(waitUntil(
                 [&] {
                     const QImage page = mApp->screenshot("trades-e2e-3-page");
                     const std::optional<QPoint> seen =
                         isPage(page) ? newestTrade(page) : std::nullopt;
                     return std::exchange(newest, seen) == seen && seen;
                 },
                 10000),
             "no trades page with recent trades, see trades-e2e-3-page.png");

    // The tap shows the pushed signal's code on the front window, and the page closes.
    QVERIFY(mApp->click(*newest));
    QVERIFY2(waitUntil([&] { return hasSubscription(mServer, kWire); }, 20000),
             "the front window did not switch to the signal's code");
    QVERIFY(waitUntil([&] { return !hasSubscription(mServer, kMaster); }, 10000));
    QVERIFY2(waitUntil(
                 [&] {
                     const QImage screen = mApp->screenshot("trades-e2e-4-signal");
                     return !isPage(screen) && candleColumns(screen) > 8 && showsBuySignal(screen);
                 },
                 20000),
             "no chart with the signal, see trades-e2e-4-signal.png");
    QVERIFY2(mApp->close(), qPrintable(mApp->log()));
}

QTEST_MAIN(TestSignalTrades)
#include "tst_signal_trades.moc"
