// The chart settings page: its rows, the indicator and pattern switches acting on the live
// window, the bar colours in the painted candles, and what closing the page stores.
#include "core/all_translations.h"
#include "core/page_navigator.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/patterns/pattern.h"
#include "chart/menu/page_bar.h"
#include "chart/paint/chart_painter.h"
#include "chart/settings/color_button.h"
#include "chart/settings/color_picker.h"
#include "chart/settings/indicator_param_state.h"
#include "chart/settings/indicator_setting.h"
#include "chart/settings/indicator_state.h"
#include "chart/widgets/toggle_switch.h"
#include "chart/window/chart_header.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/home_area.h"
#include "chart/window/layout_store.h"
#include "chart/window/mdi_controller.h"
#include "common/chart_desk.h"
#include "common/screen_fixture.h"
#include "common/user_input.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace chart_fixture;

namespace {

// The page's rows count from 0: 1 and 2 are the bar colours, 4 to n + 3 the indicators, n + 5 the
// switch for all patterns, and the patterns follow from n + 6. With n = 16 that puts the
// indicators at 4 to 19, the all switch at 21 and the first pattern at 22. The value has to match
// the size of indicatorsOf, because rows() uses it to index that list.
constexpr int n = 16;
constexpr int firstPatternRow = n + 6;

QString screenshotPath(const QString &name)
{
    return ChartDesk::screenshotPath(name);
}

// Null both when the page has no such row and when the row carries no switch. The tests
// dereference the result directly, so they must pass a row that has one.
ToggleSwitch *switchOf(const IndicatorState &page, int row)
{
    return page.row(row) ? page.row(row)->findChild<ToggleSwitch *>() : nullptr;
}

// The row must exist, since nothing here checks for null. A push button wins over the labels
// because an indicator row carries its name on the button that opens its parameters.
QString labelOf(const IndicatorState &page, int row)
{
    if (auto *name = page.row(row)->findChild<QPushButton *>())
        return name->text();
    const auto labels = page.row(row)->findChildren<QLabel *>();
    // With several labels in a row the last one found is taken as its name; a row without labels
    // gives an empty string.
    return labels.isEmpty() ? QString() : labels.back()->text();
}

// Draws the window off screen at a fixed size, so that two calls can be compared pixel by pixel.
QImage paint(ChartWindow &w, QSize size = {600, 400})
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory. Without the fill, pixels the painter leaves alone
    // could differ between two otherwise equal paints.
    image.fill(0xFFF5F5F5);
    QPainter p(&image);
    ChartPainter(&w).paint(p, QSizeF(size));
    return image;
}

int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    // Alpha is forced to opaque on both sides, so only red, green and blue decide. The match is
    // exact: a pixel blended at an antialiased edge is not counted.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u);
    return count;
}

Indicator *indicatorNamed(ChartWindow &w, const QString &name)
{
    return w.symbol->getIndicator(name);
}

// Turns a place in the window's indicator list into a page row: index 0 is row 4, index 3 is row
// 7. An unknown name gives -1.
int rowOfIndicator(ChartWindow &w, const QString &name)
{
    for (int k = 0; k < int(indicatorsOf(*w.symbol).size()); ++k)
        if (indicatorsOf(*w.symbol)[std::size_t(k)]->mName == name)
            return k + 4;
    return -1;
}

// Searches from the top-level window, so the picker is found whether it hangs below the page or
// beside it. Null means no picker exists, which is what the tests wait for after a choice.
ColorPicker *openPicker(QWidget *page)
{
    return page->window()->findChild<ColorPicker *>();
}

} // namespace

// Each test builds its own chart windows and page, but all of them share appData(). Whatever a
// test reads from there has to be put back in init() first.
class TestIndicatorSetting : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;
    QTemporaryDir mSettings;

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        // The path applies only to QSettings objects created afterwards, so it is set before the
        // rest of the setup. It points into a temporary directory that is removed together with
        // this object.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        // Blocks until the asynchronous load has finished, as rows() compares labels with these
        // texts.
        QCoro::waitFor(allTranslations().init("en"));
        appData().mDir = mDir.path();
        appData().mServerHost = "127.0.0.1:9";
    }
    void init()
    {
        // Runs before every test function and every data row. The tests leave the save flag set,
        // and barColours() leaves a changed rising colour, either of which would upset the checks
        // of a later test.
        appData().mToSaveSetting = false;
        appData().setUpBarColor(Qt::white);
        appData().setDownBarColor(Qt::black);
    }

    // Every pattern of the table has its row, the first one too.
    void rows()
    {
        auto w = windowWithBars(dailyBars(80));
        IndicatorState page(w->symbol);
        QCOMPARE(page.rowCount(), n + int(PATTERNS.size()) + 6);
        QCOMPARE(labelOf(page, 1), allTranslations().text("msg", "up_bar_color"));
        QCOMPARE(labelOf(page, 2), allTranslations().text("msg", "down_bar_color"));
        for (int k = 0; k < n; ++k)
            QCOMPARE(labelOf(page, k + 4), indicatorsOf(*w->symbol)[std::size_t(k)]->mName);
        QCOMPARE(labelOf(page, n + 5), allTranslations().text("caption", "all"));
        QCOMPARE(labelOf(page, firstPatternRow), QStringLiteral("Abandoned Baby"));
        for (int j = 0; j < int(PATTERNS.size()); ++j)
            QCOMPARE(labelOf(page, firstPatternRow + j), PATTERNS[std::size_t(j)].mName);
        // The last pattern stands at rowCount() - 1, so rowCount() is the first row past the end
        // and must give null.
        QCOMPARE(page.row(page.rowCount()), nullptr);
        QCOMPARE(page.findChild<PageBar *>()->findChild<QLabel *>()->text(),
                 allTranslations().text("caption", "setting"));
    }

    // A switch acts on the window's live indicator; the next paint shows it, or no longer.
    void indicatorSwitchActsOnTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a pane of its own") << "Relative Strength Index";
        QTest::newRow("over the prices") << "Moving Average";
    }
    void indicatorSwitchActsOnTheWindow()
    {
        QFETCH(QString, name);
        auto w = windowWithBars(dailyBars(120));
        IndicatorState page(w->symbol);
        page.show();
        // The reference picture, taken while the indicator is still off; both later paints are
        // held against it.
        const QImage off = paint(*w);
        ToggleSwitch *toggle = switchOf(page, rowOfIndicator(*w, name));
        QVERIFY(!toggle->isChecked());
        user_input::tap(toggle);
        QVERIFY(indicatorNamed(*w, name)->mEnabled);
        QVERIFY(toggle->isChecked());
        QVERIFY(appData().mToSaveSetting);
        const QImage on = paint(*w);
        QVERIFY(on != off);
        user_input::tap(toggle);
        QVERIFY(!indicatorNamed(*w, name)->mEnabled);
        // The whole picture must match again, so switching on and off may leave no trace such as a
        // changed pane height or scale.
        QCOMPARE(paint(*w), off);
    }

    // The two ends and a neighbour of the first, so a row offset that is wrong by one shows up.
    void patternRowsSwitchTheirPattern_data()
    {
        QTest::addColumn<int>("j");
        QTest::newRow("the first pattern") << 0;
        QTest::newRow("the second") << 1;
        QTest::newRow("the last") << int(PATTERNS.size()) - 1;
    }
    void patternRowsSwitchTheirPattern()
    {
        QFETCH(int, j);
        auto w = windowWithBars(dailyBars(40));
        // Held by value, not by reference, so that it keeps the state from before the tap.
        const PatternSwitches before = w->setting.pattern;
        QCOMPARE(int(before.size()), int(PATTERNS.size()));
        IndicatorState page(w->symbol);
        page.show();
        const QString code = PATTERNS[std::size_t(j)].mCode;
        ToggleSwitch *toggle = switchOf(page, firstPatternRow + j);
        QVERIFY(toggle->isEnabled());
        user_input::tap(toggle);
        QVERIFY(w->setting.patternOn(code));
        QVERIFY(toggle->isChecked());
        // The stored map keeps its entries and their order; only this one changed.
        QCOMPARE(w->setting.pattern.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            QCOMPARE(w->setting.pattern[i].first, before[i].first);
            QCOMPARE(w->setting.pattern[i].second,
                     before[i].first == code ? true : before[i].second);
        }
        // The switch must also reach the stored text; for the first pattern that is "AB":true.
        QVERIFY(getChartSetting(w->setting, {}).contains("\"" + code + "\":true"));
    }

    void allPatterns()
    {
        auto w = windowWithBars(dailyBars(40));
        // One pattern is on before the page is built, so the end of the test can tell a restored
        // choice from all switches simply going off.
        w->setting.setPattern("E", true);
        IndicatorState page(w->symbol);
        page.show();
        user_input::tap(switchOf(page, n + 5));
        QVERIFY(w->setting.useAllPatterns);
        for (int j = 0; j < int(PATTERNS.size()); ++j) {
            QVERIFY(switchOf(page, firstPatternRow + j)->isChecked());
            QVERIFY(!switchOf(page, firstPatternRow + j)->isEnabled());
        }
        // A tap on a greyed switch changes nothing.
        user_input::tap(switchOf(page, firstPatternRow));
        // Asks the setting and not the switch: under the all switch every pattern switch shows as
        // checked, while patternOn still reports the pattern's own choice.
        QVERIFY(!w->setting.patternOn(u"AB"));
        user_input::tap(switchOf(page, n + 5));
        QVERIFY(!w->setting.useAllPatterns);
        // With the all switch off again, each row falls back to its own stored value, which is on
        // for "E" alone.
        for (int j = 0; j < int(PATTERNS.size()); ++j) {
            const QString code = PATTERNS[std::size_t(j)].mCode;
            QCOMPARE(switchOf(page, firstPatternRow + j)->isChecked(), code == "E");
            QVERIFY(switchOf(page, firstPatternRow + j)->isEnabled());
        }
    }

    // The rising colour fills the rising bodies of every window; the falling picker labels
    // the shade with its code; a tap outside the picker changes nothing.
    void barColours()
    {
        auto w = windowWithBars(dailyBars(120));
        // The page is never given this window. It shows that a bar colour belongs to the
        // application and not to one chart.
        auto second = windowWithBars(dailyBars(120, 5));
        IndicatorState page(w->symbol);
        page.resize(480, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QRgb purple500 = 0xFF9C27B0;
        // Nothing in the chart has this colour beforehand, so the pixels counted later can only
        // come from the choice.
        QCOMPARE(pixelsOf(paint(*w), purple500), 0);
        user_input::tap(page.row(1)->findChild<ColorButton *>());
        ColorPicker *picker = openPicker(&page);
        QVERIFY(picker);
        QCOMPARE(picker->shownFamily(), ColorPicker::familyOf(Qt::white));
        QVERIFY(picker->grab().save(screenshotPath("color-picker.png")));
        picker->showFamily(2);
        for (QAbstractButton *shade : picker->shadeButtons())
            QVERIFY(shade->text().isEmpty()); // no code on the rising picker
        user_input::tap(picker->shadeButtons()[5]);
        // The picker may go only once the event loop has run, so the check is repeated until it is
        // gone or the wait times out.
        QTRY_VERIFY(!openPicker(&page));
        QCOMPARE(appData().mUpBarColor, QColor(purple500));
        QCOMPARE(page.row(1)->findChild<ColorButton *>()->color(), QColor(purple500));
        QVERIFY(pixelsOf(paint(*w), purple500) > 50);
        QVERIFY(pixelsOf(paint(*second), purple500) > 50);

        user_input::tap(page.row(2)->findChild<ColorButton *>());
        picker = openPicker(&page);
        QVERIFY(picker);
        const auto shades = picker->shadeButtons();
        // Exactly one shade may carry the code: the current falling colour, black from init().
        const auto labelled = std::count_if(shades.begin(), shades.end(), [](QAbstractButton *b) {
            return b->text() == "#000000";
        });
        QCOMPARE(int(labelled), 1);
        // A point in the corner of the picker widget itself, away from its shades, which closes it
        // without a choice.
        user_input::tap(picker, QPoint(3, 3));
        QTRY_VERIFY(!openPicker(&page));
        QCOMPARE(appData().mDownBarColor, QColor(Qt::black));
    }

    void screenshot()
    {
        auto w = windowWithBars(dailyBars(40));
        IndicatorState page(w->symbol);
        page.resize(480, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.grab().save(screenshotPath("indicator-setting.png")));
        // The rows stand where rowTop says, below the page's bar.
        const int top = page.row(4)->mapTo(&page, QPoint(0, 0)).y();
        // Row 4 is the first indicator row. Its position is mapped to page coordinates, because a
        // row's own y is relative to its parent.
        QCOMPARE(top, IndicatorState::rowTop(4, n));
    }

    void closingMarksTheLayout()
    {
        auto w = windowWithBars(dailyBars(40));
        {
            IndicatorState page(w->symbol);
            // Building the page must not set the flag; only its destruction at the end of this
            // block may.
            QVERIFY(!appData().mToSaveSetting);
        }
        QVERIFY(appData().mToSaveSetting);
    }

    // Through the window's settings button and the navigator: the choices made on the page
    // and in its parameter editor are in the record the layout stores, and a window made from
    // that record (the next start) shows them.
    void settingsButtonAndRestart()
    {
        screen_fixture::StackNavigator navigator(false);
        navigator.resize(600, 800);
        auto *home = new HomeArea;
        navigator.push([home] { return home; });
        appData().mMdiController = std::make_unique<MdiController>();
        ChartWindow *w =
            appData().mMdiController->addWindow(windowFrame("AAA", "D1", {0, 0, 500, 300}, true));
        w->symbol->mT1Bars = dailyBars(120);
        w->symbol->mTnBars = w->symbol->mT1Bars;
        // Minutes in a day, 24 * 60, to agree with the "D1" frame and the daily bars put in by
        // hand above.
        w->symbol->mTF = 1440;
        navigator.show();
        home->rebuild();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        // This indicator starts switched on, so the tap below turns it off and the restarted
        // window has a difference to show.
        QVERIFY(indicatorNamed(*w, "Trend")->mEnabled);

        user_input::tap(w->state->header()->settingsButton());
        auto *page = qobject_cast<IndicatorState *>(navigator.top());
        QVERIFY(page);
        QCOMPARE(navigator.count(), 2);
        user_input::tap(switchOf(*page, rowOfIndicator(*w, "Trend")));
        user_input::tap(switchOf(*page, firstPatternRow));
        // The parameter editor over the page: the period of the moving average.
        user_input::tap(page->row(rowOfIndicator(*w, "Moving Average"))->findChild<QPushButton *>());
        auto *editor = qobject_cast<IndicatorParamState *>(navigator.top());
        QVERIFY(editor);
        auto *field = editor->row(1)->findChild<QLineEdit *>();
        field->setText("33");
        user_input::tap(editor->findChild<PageBar *>()->backButton());
        QTRY_COMPARE(navigator.count(), 2);
        // The taps before this have already set the flag. Clearing it here means the check below
        // can only be met by closing the page.
        appData().mToSaveSetting = false;
        user_input::tap(page->findChild<PageBar *>()->backButton());
        QTRY_COMPARE(navigator.count(), 1);
        QTRY_VERIFY(appData().mToSaveSetting);

        // The layout goes through its text form and back, and this has to happen before the
        // controller is reset, as the text is made from it.
        const std::vector<ChartWindowSetting> stored =
            readLayoutText(layoutText(*appData().mMdiController));
        appData().mMdiController.reset();
        QCOMPARE(int(stored.size()), 1);
        ChartWindow restarted(stored.front());
        QVERIFY(!indicatorNamed(restarted, "Trend")->mEnabled);
        QVERIFY(restarted.setting.patternOn(u"AB"));
        // The number typed as text comes back as an integer parameter; row 1 of the editor holds
        // parameter 1.
        QCOMPARE(indicatorNamed(restarted, "Moving Average")->getParam(1), ParamValue(qint64(33)));
    }
};

// Supplies main() with an application object for the widgets. The .moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestIndicatorSetting)
#include "tst_indicator_setting.moc"
