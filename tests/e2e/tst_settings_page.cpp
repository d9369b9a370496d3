// The real program against the development server: the master window's menu opens over the
// chart and closes again, the settings button opens the chart settings page, an indicator
// switched off there stays off after a restart.
#include "chart/menu/page_bar.h"
#include "chart/settings/indicator_state.h"
#include "chart/window/layout_store.h"
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QtTest>

#include <optional>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");
const QString kLevels = QStringLiteral("Support/ Resistance");
// The master window as the stored layout places it on the home area.
const QRect kFrame(10, 40, 760, 480);
constexpr int kHeader = 50;
constexpr int kIndicators = 16;
// "Support/ Resistance" is the first indicator: the page's row 4.
constexpr int kLevelsRow = 4;

QPoint menuIcon()
{
    return kFrame.topLeft() + QPoint(10 + 11, kHeader / 2);
}

// The gear: left of the new-window button at the right end of the header.
QPoint settingsButton()
{
    return QPoint(kFrame.right() + 1 - 8 - 30 - 4 - 15, kFrame.top() + kHeader / 2);
}

int rowMiddle(int row)
{
    return IndicatorState::rowTop(row, kIndicators) + IndicatorState::rowHeight / 2;
}

bool isTeal(const QColor &c)
{
    return c.green() > c.red() + 60 && c.blue() > c.red() + 60;
}

// The thumb of the row's switch while it is on (teal, at the right end of the row: how far
// right depends on the list's scroll bar); none while it is off.
std::optional<QPoint> onThumb(const QImage &page, int row)
{
    const int y = rowMiddle(row);
    for (int x = page.width() - 1; x > page.width() - 140; --x)
        if (isTeal(page.pixelColor(x, y)))
            return QPoint(x - 6, y);
    return std::nullopt;
}

bool isSwitchOn(const QImage &page, int row)
{
    return onThumb(page, row).has_value();
}

// The mean lightness of the window's chart area.
int chartLightness(const QImage &screen)
{
    return meanLightness(screen, QRect(kFrame.left(), kFrame.top() + kHeader, kFrame.width(),
                                       kFrame.height() - kHeader)
                                     .adjusted(20, 20, -20, -20));
}

bool isSettingsPage(const QImage &screen)
{
    // The page's bar across the top, in its dark blue-grey.
    const QColor bar = screen.pixelColor(screen.width() / 2, PageBar::barHeight / 2 + 10);
    return bar.lightness() < 90 &&
           screen.pixelColor(screen.width() / 2, PageBar::barHeight + 40).lightness() > 200;
}

} // namespace

class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuAndSettingsPage();
    void switchedOffStaysOffAfterARestart();

private:
    void startAndShowCandles(const QString &shot);
    QImage openSettings(const QString &shot);

    DevServerFixture mServer{frozenServer()};
    std::unique_ptr<AppProfile> mProfile;
    std::unique_ptr<AppRunner> mApp;
};

void TestSettingsPage::initTestCase()
{
    QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
    mProfile = std::make_unique<AppProfile>(mServer);
    placeMasterWindow(*mProfile, kFrame);
    mApp = std::make_unique<AppRunner>(*mProfile);
}

void TestSettingsPage::startAndShowCandles(const QString &shot)
{
    QVERIFY2(mApp->start(), qPrintable(mApp->log()));
    QVERIFY2(waitUntil([&] { return hasSubscription(mServer, kMaster); }, 40000),
             qPrintable(mApp->log()));
    QVERIFY2(waitUntil([&] { return candleColumns(mApp->screenshot(shot)) > 40; }),
             qPrintable(QStringLiteral("no candles, see %1.png").arg(shot)));
}

QImage TestSettingsPage::openSettings(const QString &shot)
{
    QImage page;
    [&] {
        QVERIFY(mApp->click(settingsButton()));
        QVERIFY2(waitUntil([&] { return isSettingsPage(page = mApp->screenshot(shot)); }, 10000),
                 qPrintable(QStringLiteral("no settings page, see %1.png").arg(shot)));
    }();
    return page;
}

void TestSettingsPage::menuAndSettingsPage()
{
    startAndShowCandles(QStringLiteral("settings-e2e-1-chart"));
    const int chart = chartLightness(mApp->screenshot(QStringLiteral("settings-e2e-1-chart")));
    QVERIFY2(chart > 180, qPrintable(QString::number(chart)));

    // The menu over the shipped picture in place of the chart, then the chart again.
    QVERIFY(mApp->click(menuIcon()));
    QVERIFY2(waitUntil(
                 [&] {
                     return chartLightness(
                                mApp->screenshot(QStringLiteral("settings-e2e-2-menu"))) < 110;
                 },
                 10000),
             "the menu did not open, see settings-e2e-2-menu.png");
    QVERIFY(mApp->click(menuIcon()));
    QVERIFY2(waitUntil(
                 [&] {
                     return chartLightness(
                                mApp->screenshot(QStringLiteral("settings-e2e-3-closed"))) > 180;
                 },
                 10000),
             "the menu did not close, see settings-e2e-3-closed.png");

    // The settings page: the levels are on by default; switched off, the switch shows it.
    QImage page = openSettings(QStringLiteral("settings-e2e-4-page"));
    QVERIFY2(isSwitchOn(page, kLevelsRow), "see settings-e2e-4-page.png");
    QVERIFY(mApp->click(*onThumb(page, kLevelsRow)));
    QVERIFY2(waitUntil(
                 [&] {
                     return !isSwitchOn(
                         page = mApp->screenshot(QStringLiteral("settings-e2e-5-off")), kLevelsRow);
                 },
                 10000),
             "the switch did not go off, see settings-e2e-5-off.png");
    // Back to the chart, then the window's close button: the program saves and ends.
    QVERIFY(mApp->click(QPoint(6 + 22, PageBar::barHeight / 2)));
    QVERIFY2(
        waitUntil([&] { return !isSettingsPage(mApp->screenshot("settings-e2e-6-back")); }, 10000),
        "the page did not close");
    QVERIFY2(mApp->close(), qPrintable(mApp->log()));

    const std::vector<ChartWindowSetting> stored =
        readLayoutText(mProfile->preference(layoutPreferenceKey).toString());
    QCOMPARE(int(stored.size()), 1);
    const JsonNode *levels = stored.front().idc.find(QStringLiteral("idc.") + kLevels);
    QVERIFY(levels && levels->isBool());
    QCOMPARE(levels->toBool(), false);
}

void TestSettingsPage::switchedOffStaysOffAfterARestart()
{
    startAndShowCandles(QStringLiteral("settings-e2e-7-restart"));
    const QImage page = openSettings(QStringLiteral("settings-e2e-8-page-again"));
    QVERIFY2(!isSwitchOn(page, kLevelsRow), "see settings-e2e-8-page-again.png");
    QVERIFY(mApp->click(QPoint(6 + 22, PageBar::barHeight / 2)));
    QVERIFY2(mApp->close(), qPrintable(mApp->log()));
}

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
