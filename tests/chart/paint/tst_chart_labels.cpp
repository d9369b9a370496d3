// The texts a chart paint puts in its price-label column and over its middle, recorded with
// the rectangles they cover.
#include "core/all_translations.h"
#include "market/timeframe.h"
#include "chart/overlays/chart_overlays_wait.h"
#include "chart/paint/chart_painter.h"
#include "chart/paint/time_grid.h"
#include "common/chart_fixture.h"
#include "common/painted_texts.h"
#include "common/test_paths.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDir>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <random>

using namespace chart_fixture;
using namespace painted_texts;

namespace {

const QStringList paneTrio{QStringLiteral("Average Directional Index"), QStringLiteral("MACD"),
                           QStringLiteral("Relative Strength Index")};

// A straight climb from low to high over n daily bars.
std::vector<Bar> climb(int n, double low, double high)
{
    std::vector<Bar> bars;
    for (int i = 0; i < n; ++i) {
        const double p = low + (high - low) * i / (n - 1);
        bars.emplace_back(20240101 + i, 90000, p, p * 1.001, p * 0.999, p, 1000);
    }
    return bars;
}

// A paint as the chart area makes it: a second one when the first widened the column.
std::vector<PaintedText> recordPaint(ChartWindow &w, QSize size)
{
    const double column = appData().mWLabel.value_or(0);
    TextRecorder first(size);
    {
        QPainter p(&first);
        ChartPainter(&w).paint(p, QSizeF(size));
    }
    if (appData().mWLabel.value_or(0) == column)
        return first.texts();
    TextRecorder second(size);
    QPainter p(&second);
    ChartPainter(&w).paint(p, QSizeF(size));
    p.end();
    return second.texts();
}

// The horizontal bands of the column: the price pane, each indicator pane, the time row.
std::vector<std::pair<double, double>> bandsOf(const ChartWindow &w, QSize size, int panes)
{
    const double priceH = w.setting.hBarsRatio * size.height();
    const double paneH = panes ? (size.height() - priceH - *appData().mHLabel) / panes : 0;
    std::vector<std::pair<double, double>> bands{{0, priceH}};
    for (int k = 0; k < panes; ++k)
        bands.emplace_back(priceH + k * paneH, priceH + (k + 1) * paneH);
    bands.emplace_back(priceH + panes * paneH, size.height());
    return bands;
}

bool insideOneBand(const QRectF &r, const std::vector<std::pair<double, double>> &bands)
{
    return std::any_of(bands.begin(), bands.end(), [&r](const auto &band) {
        return r.top() >= band.first - 0.5 && r.bottom() <= band.second + 0.5;
    });
}

// Daily bars of a local code stamped 9:00, on the trading days from 10 June 2024: the last
// months in view are the widest labels ("9:00 25/10").
std::vector<Bar> localDays(int n)
{
    std::vector<Bar> bars;
    QDate day(2024, 6, 10);
    for (int i = 0; i < n; ++i, day = day.addDays(1)) {
        while (day.dayOfWeek() > 5)
            day = day.addDays(1);
        const double p = 25 + 3 * std::sin(i / 9.0);
        bars.emplace_back(day.year() * 10000 + day.month() * 100 + day.day(), 90000, p, p * 1.01,
                          p * 0.99, p * 1.002, 1000 + i);
    }
    return bars;
}

// The texts of the time row, from left to right.
std::vector<PaintedText> timeRow(const std::vector<PaintedText> &texts, QSize size)
{
    std::vector<PaintedText> row;
    for (const PaintedText &t : texts) {
        if (t.rect.top() >= size.height() - *appData().mHLabel - 0.5)
            row.push_back(t);
    }
    std::sort(row.begin(), row.end(), [](const PaintedText &a, const PaintedText &b) {
        return a.rect.left() < b.rect.left();
    });
    return row;
}

// The first two neighbours of a row that touch or overlap, described; empty when none do.
QString firstTouching(const std::vector<PaintedText> &row)
{
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i].rect.left() <= row[i - 1].rect.right() + 0.5)
            return describe({row[i - 1], row[i]});
    }
    return {};
}

void saveShot(ChartWindow &w, QSize size, const QString &name)
{
    QImage shot(size, QImage::Format_ARGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    ChartPainter(&w).paint(painter, QSizeF(size));
    painter.end();
    const QString dir = test_paths::screenshotDir();
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// A data tag as a file name.
QString tagName()
{
    return QString::fromLatin1(QTest::currentDataTag())
        .replace(QLatin1String(", "), QLatin1String("-"))
        .replace(' ', '-');
}

} // namespace

class TestChartLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        QCoro::waitFor(allTranslations().init("en"));
        measureLabelBox();
        appData().mFxSymsName = {QStringLiteral("AAA")};
    }

    // Every label of the column stays inside its own pane's band, no two overlap, and none
    // runs past the column's right edge.
    void columnLabelsKeepToTheirPanes_data()
    {
        QTest::addColumn<int>("stepDays");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("pct");
        QTest::addColumn<QSize>("size");
        QTest::newRow("five digits, weekly, tall") << 7 << 15500.0 << 2.2 << QSize(1280, 750);
        QTest::newRow("five digits, daily, low") << 1 << 17800.0 << 0.9 << QSize(900, 420);
        QTest::newRow("four digits, weekly") << 7 << 1050.0 << 2.6 << QSize(1000, 560);
        QTest::newRow("two digits, daily, small") << 1 << 27.0 << 1.8 << QSize(640, 330);
    }
    void columnLabelsKeepToTheirPanes()
    {
        QFETCH(int, stepDays);
        QFETCH(double, start);
        QFETCH(double, pct);
        QFETCH(QSize, size);
        auto w = windowWithBars(indexBars(300, stepDays, start, pct), paneTrio);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        const double W = size.width() - *appData().mWLabel;
        const std::vector<PaintedText> column = textsFrom(texts, W);
        QVERIFY2(column.size() >= 7, qPrintable(describe(column)));
        const auto bands = bandsOf(*w, size, 3);
        for (const PaintedText &t : column) {
            QVERIFY2(insideOneBand(t.rect, bands), qPrintable(describe({t})));
            QVERIFY2(t.rect.right() <= size.width() + 0.5, qPrintable(describe({t})));
        }
        const QString overlapping = firstOverlap(column);
        QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping));
    }

    // The price grid of five-digit prices: steps past 500, labels at least one and a half
    // label rows apart on the pane's real height. On a pane so low that the next coarser step
    // would still set them closer, the step is made coarser again, until the grid has too few
    // lines to be drawn at all.
    void priceGridLabelsStandApart_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rows"); // grid labels at least
        QTest::newRow("16,000 to 21,500, short pane") << 16000.0 << 21500.0 << 260 << 2;
        QTest::newRow("16,000 to 21,500, tall pane") << 16000.0 << 21500.0 << 700 << 2;
        QTest::newRow("16,000 to 21,500, low pane") << 16000.0 << 21500.0 << 150 << 2;
        QTest::newRow("16,000 to 20,000, low pane") << 16000.0 << 20000.0 << 120 << 2;
        QTest::newRow("range above 7,500") << 30000.0 << 39000.0 << 500 << 2;
        QTest::newRow("a hundred thousand") << 60000.0 << 140000.0 << 400 << 2;
        QTest::newRow("100 to 104") << 100.0 << 104.0 << 400 << 2;
        QTest::newRow("100 to 111, pane too low for a step of 2 or 5") << 100.0 << 111.0 << 75 << 0;
    }
    void priceGridLabelsStandApart()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, height);
        QFETCH(int, rows);
        auto w = windowWithBars(climb(60, low, high));
        const QSize size(700, height);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        const double W = size.width() - *appData().mWLabel;
        const QString last = formatLabel(w->symbol->getDrawBars().back().mClose);
        std::vector<double> ys;
        for (const PaintedText &t : textsFrom(texts, W)) {
            if (t.text != last)
                ys.push_back(t.rect.center().y());
        }
        std::sort(ys.begin(), ys.end());
        QVERIFY2(ys.size() >= std::size_t(rows), qPrintable(describe(textsFrom(texts, W))));
        for (std::size_t i = 1; i < ys.size(); ++i)
            QVERIFY2(ys[i] - ys[i - 1] >= 1.5 * *appData().mHLabel - 0.5,
                     qPrintable(describe(textsFrom(texts, W))));
    }

    // A label centred on its bar or on the crosshair stays whole inside the chart area at the
    // edges of the view: the price of a swing high or low on the first bar in view (over the
    // candles, clear of the price column), the time tag of a crosshair at either end.
    void labelsAtTheEdgesStayWhole_data()
    {
        QTest::addColumn<int>("swing"); // bar of the swing point, 0 none
        QTest::addColumn<bool>("high");
        QTest::addColumn<double>("crossX"); // the crosshair's x, 0 none
        QTest::newRow("swing high on the first bar") << 70 << true << 0.0;
        QTest::newRow("swing low on the first bar") << 70 << false << 0.0;
        QTest::newRow("time tag at the left edge") << 0 << true << 2.0;
        QTest::newRow("time tag at the right edge") << 0 << true << 735.0;
    }
    void labelsAtTheEdgesStayWhole()
    {
        QFETCH(int, swing);
        QFETCH(bool, high);
        QFETCH(double, crossX);
        std::vector<Bar> bars;
        for (int i = 0; i < 120; ++i)
            bars.emplace_back(20240101 + i % 28 + i / 28 * 100, 0, 35290.0, 35296.0, 35284.0,
                              35292.0, 100);
        if (swing && high)
            bars[std::size_t(swing)].mHigh = 35304.5;
        else if (swing)
            bars[std::size_t(swing)].mLow = 35270.5;
        auto w = windowWithBars(bars, {QStringLiteral("Pivot Point")});
        w->setting.barDrawSzIdx = 4;
        w->symbol->mLive = false;
        w->symbol->mDrawBarIdx = 70;
        if (crossX > 0)
            w->symbol->setTapPoint({crossX, 100});
        const QSize size(800, 450);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        const double W = size.width() - *appData().mWLabel;
        const QString price = swing ? (high ? "35,304.5" : "35,270.5") : QString();
        bool found = price.isEmpty();
        for (const PaintedText &t : texts) {
            QVERIFY2(t.rect.left() >= -0.5 && t.rect.right() <= size.width() + 0.5,
                     qPrintable(describe({t})));
            if (t.text == price) {
                found = true;
                QVERIFY2(t.rect.right() <= W + 0.5, qPrintable(describe({t})));
            }
        }
        QVERIFY2(found, qPrintable(describe(texts)));
        saveShot(*w, size, "edge-labels-" + tagName());
    }

    // The time axis of a local D1 chart keeps its lines at least 12 bars apart at every bar
    // size, and no label touches the one before it: at 4 px a bar, 12 bars are narrower than
    // "9:00 25/9", and every other label is left out. With the crosshair on, the labels under
    // its time tag give way to it.
    void timeAxisLabelsNeverTouch_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("crossX"); // 0: no crosshair
        for (const QString language : {"en", "vi"}) {
            const char *name = language == "en" ? "English" : "Vietnamese";
            QTest::addRow("%s, 4 px a bar", name) << language << 0 << 0.0;
            QTest::addRow("%s, 4 px a bar, crosshair", name) << language << 0 << 403.0;
            QTest::addRow("%s, step 1, crosshair", name) << language << 1 << 250.0;
        }
        QTest::newRow("4 px a bar, crosshair at the left") << "en" << 0 << 30.0;
        QTest::newRow("4 px a bar, crosshair at the right") << "en" << 0 << 700.0;
        QTest::newRow("largest bars, crosshair") << "en" << 4 << 322.0;
    }
    void timeAxisLabelsNeverTouch()
    {
        QFETCH(QString, language);
        QFETCH(int, step);
        QFETCH(double, crossX);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        const QStringList worldCodes = appData().mFxSymsName;
        appData().mFxSymsName.clear(); // AAA is a local code here
        auto w = windowWithBars(localDays(400), paneTrio);
        w->setting.barDrawSzIdx = step;
        if (crossX > 0)
            w->symbol->setTapPoint({crossX, 120});
        const QSize size(800, 450);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        saveShot(*w, size, "time-axis-" + tagName());
        appData().mFxSymsName = worldCodes;
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
        const std::vector<PaintedText> row = timeRow(texts, size);
        const double pix = appData().mBARDRAWSZ[std::size_t(step)].iPIXPERBAR;
        QVERIFY2(row.size() >= (crossX > 0 ? 4u : 3u), qPrintable(describe(row)));
        const QString touching = firstTouching(row);
        QVERIFY2(touching.isEmpty(), qPrintable(touching));
        // The lines keep their spacing: no two labels closer than 12 bars, the tag aside.
        std::vector<double> centres;
        for (const PaintedText &t : row) {
            if (t.text.count(QLatin1Char('/')) < 2 && t.rect.left() > 0.5 &&
                t.rect.right() < size.width() - 0.5)
                centres.push_back(t.rect.center().x());
        }
        for (std::size_t i = 1; i < centres.size(); ++i)
            QVERIFY2(centres[i] - centres[i - 1] >= kGridSpacing * pix - 1,
                     qPrintable(describe(row)));
        if (crossX > 0) {
            const auto tag = std::count_if(row.begin(), row.end(), [](const PaintedText &t) {
                return t.text.count(QLatin1Char('/')) == 2;
            });
            QCOMPARE(tag, 1);
        }
    }

    // A swing high at the top of the pane, on a bar under the header lines, gives way to them:
    // to the crosshair's price line, and to the volume line and the names.
    void swingLabelsKeepOffTheHeaderLines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("crosshair");
        QTest::addColumn<bool>("names");
        QTest::addColumn<bool>("longInfo");
        for (const QString language : {"en", "vi"}) {
            const char *name = language == "en" ? "English" : "Vietnamese";
            QTest::addRow("%s, crosshair", name) << language << true << false << false;
            QTest::addRow("%s, volume line, names", name) << language << false << true << false;
        }
        QTest::newRow("crosshair, names") << "en" << true << true << false;
        QTest::newRow("crosshair, names, long exchange line") << "en" << true << true << true;
    }
    void swingLabelsKeepOffTheHeaderLines()
    {
        QFETCH(QString, language);
        QFETCH(bool, crosshair);
        QFETCH(bool, names);
        QFETCH(bool, longInfo);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        std::vector<Bar> bars;
        for (int i = 0; i < 160; ++i)
            bars.emplace_back(20240101 + i % 28 + i / 28 * 100, 0, 35290.0, 35296.0, 35284.0,
                              35292.0, 100);
        bars[85].mHigh = 35330.5;
        // Three panes leave the price pane low: the high's label is pushed up to its top.
        auto w = windowWithBars(bars, paneTrio + QStringList{QStringLiteral("Pivot Point")});
        w->setting.barDrawSzIdx = 2;
        w->symbol->mLive = false;
        w->symbol->mDrawBarIdx = 60;
        if (crosshair)
            w->symbol->setTapPoint({300, 200});
        if (names) {
            w->symbol->mFullName = QStringLiteral("Công ty Cổ phần Tập đoàn Hòa Phát");
            w->symbol->mSubInfo = longInfo
                                      ? QStringLiteral("Sở Giao dịch Chứng khoán TP. Hồ Chí Minh")
                                      : QStringLiteral("HOSE");
            w->symbolSetTick = appData().mTick;
        }
        const QSize size(800, 450);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        saveShot(*w, size, "swing-high-" + tagName());
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
        const auto swing = std::find_if(texts.begin(), texts.end(), [](const PaintedText &t) {
            return t.text == QStringLiteral("35,330.5");
        });
        QVERIFY2(swing != texts.end(), qPrintable(describe(texts)));
        const QString header = names       ? w->symbol->mFullName
                               : crosshair ? QStringLiteral("O ")
                                           : QStringLiteral("Vol ");
        const auto line = std::find_if(texts.begin(), texts.end(), [&](const PaintedText &t) {
            return t.text.startsWith(header);
        });
        QVERIFY2(line != texts.end(), qPrintable(describe(texts)));
        QVERIFY2(swing->rect.left() < line->rect.right(), "the swing label is not under the line");
        const double W = size.width() - *appData().mWLabel;
        std::vector<PaintedText> pane;
        for (const PaintedText &t : texts) {
            if (t.rect.right() <= W && t.rect.top() < 3 * *appData().mHLabel + 20)
                pane.push_back(t);
        }
        QVERIFY(pane.size() >= (names ? 4u : 2u));
        for (const PaintedText &t : pane) {
            if (t.text != swing->text)
                QVERIFY2(!overlap(t.rect, swing->rect), qPrintable(describe({t, *swing})));
        }
    }

    // A daily chart of a code that did not trade for decades, scrolled to the end of the flat
    // run and the moves after it: the ADX pane writes numbers only, in either language.
    void adxPaneAfterAFlatRun_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Vietnamese") << "vi";
    }
    void adxPaneAfterAFlatRun()
    {
        QFETCH(QString, language);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        std::vector<Bar> bars;
        const QDate start(1960, 1, 4);
        const auto day = [&](int i, double open, double high, double low, double close) {
            const QDate d = start.addDays(i);
            bars.emplace_back(d.year() * 10000 + d.month() * 100 + d.day(), 90000, open, high,
                              low, close, 1000);
        };
        for (int i = 0; i < 60; ++i) {
            const double p = 100 + 3 * std::sin(i * 0.7);
            day(i, p, p + 1.5, p - 1.25, p + 0.5);
        }
        const double flat = bars.back().mClose;
        for (int i = 60; i < 14060; ++i)
            day(i, flat, flat, flat, flat);
        for (int i = 14060; i < 14260; ++i) {
            const double p = flat + 4 * std::sin(i * 0.3);
            day(i, p, p + 1.5, p - 1.25, p + 0.5);
        }
        auto w = windowWithBars(bars, {QStringLiteral("Average Directional Index")});
        w->symbol->mLive = false;
        w->symbol->mDrawBarIdx = qint64(bars.size()) - 230;
        const QSize size(800, 450);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
        for (const PaintedText &t : texts)
            QVERIFY2(!t.text.contains(QStringLiteral("nan"), Qt::CaseInsensitive)
                         && !t.text.contains(QStringLiteral("inf"), Qt::CaseInsensitive),
                     qPrintable(describe({t})));
        // The pane's column tags the ADX's last value and its range.
        const auto pane = bandsOf(*w, size, 1).at(1);
        QStringList tags;
        for (const PaintedText &t : textsFrom(texts, size.width() - *appData().mWLabel)) {
            bool number = false;
            QLocale(QLocale::English).toDouble(t.text, &number);
            if (number && t.rect.center().y() > pane.first && t.rect.center().y() < pane.second)
                tags << t.text;
        }
        QVERIFY2(tags.size() >= 2, qPrintable(describe(texts)));
        QImage shot(size, QImage::Format_ARGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        ChartPainter(w.get()).paint(painter, QSizeF(size));
        painter.end();
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
        const QString dir = test_paths::screenshotDir();
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(dir + "/adx-after-flat-run-" + language + ".png"));
    }

    // While the wait ring turns in the middle of the area, the status line stands below it.
    void statusLineBelowTheWaitRing_data()
    {
        QTest::addColumn<bool>("withBars");
        QTest::newRow("bars shown") << true;
        QTest::newRow("no bars yet") << false;
    }
    void statusLineBelowTheWaitRing()
    {
        QFETCH(bool, withBars);
        auto w = windowWithBars(withBars ? indexBars(200, 1, 17800, 0.9) : std::vector<Bar>{});
        w->loading = true;
        w->statusText = QStringLiteral("GER30 100%");
        const QSize size(900, 500);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        const auto status = std::find_if(texts.begin(), texts.end(), [](const PaintedText &t) {
            return t.text == QStringLiteral("GER30 100%");
        });
        QVERIFY(status != texts.end());
        const QRectF ring = WaitIndicator::ringBox(QSizeF(size));
        QVERIFY2(status->rect.top() > ring.bottom(), qPrintable(describe({*status})));
        QVERIFY(status->rect.bottom() < size.height());
    }
};

QTEST_MAIN(TestChartLabels)
#include "tst_chart_labels.moc"
