// What each indicator draws, read from the recorded drawing: which lines in which colour, the
// side each mark takes, the pane's title. The bars looked at lie well past every warm-up.
#include "analysis/indicators/adx_indicator.h"
#include "analysis/indicators/ichimoku_indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/levels_indicator.h"
#include "analysis/indicators/macd_indicator.h"
#include "analysis/indicators/parabolic_sar_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/indicators/stoch_osc_indicator.h"
#include "common/fake_indicator_host.h"
#include "common/paint_recorder.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <map>

using paint_recorder::Drawn;

namespace {

const QRectF kPrice(0, 0, 600, 300);
const QRectF kPane(0, 300, 600, 100);
constexpr qint64 kFirst = 150;
constexpr int kCount = 100;
constexpr double kLow = 60.0, kHigh = 140.0; // the price scale given to price-area indicators

// Pen colours that are not an indicator's own lines: the frame and the grey level lines.
bool frameOrLevel(const QColor &c)
{
    return c == QColor(0xFF000000) || c == QColor(0xFF9E9E9E) || c == QColor(0xFFBDBDBD);
}

// Swings of several lengths, so that every line crosses the others and zero.
std::vector<Bar> wavyBars(int count)
{
    std::vector<Bar> bars;
    for (int i = 0; i < count; ++i) {
        const double mid = 100 + 12 * std::sin(i / 11.0) + 4 * std::sin(i / 3.0);
        const double open = mid - std::cos(i / 2.0);
        const double close = mid + std::cos(i / 5.0);
        bars.push_back(
            makeBar(i, open, std::max(open, close) + 0.8, std::min(open, close) - 0.6, close));
    }
    return bars;
}

// Bars that climb (or fall) by a little every bar, with some noise.
std::vector<Bar> trendingBars(int count, double step)
{
    std::vector<Bar> bars;
    for (int i = 0; i < count; ++i) {
        const double mid = 100 + step * (i - count / 2) + 0.1 * std::sin(i * 1.7);
        bars.push_back(makeBar(i, mid - step / 2, mid + 0.5, mid - 0.5, mid + step / 2));
    }
    return bars;
}

struct Scene
{
    FakeIndicatorHost host;
    std::vector<std::unique_ptr<Indicator>> list = makeIndicators();

    explicit Scene(std::vector<Bar> bars)
    {
        host.mBars = std::move(bars);
        host.mDrawBarIdx = kFirst;
        for (const auto &indicator : list)
            host.mIndicators.push_back(indicator.get());
    }
    Indicator &on(int position)
    {
        Indicator &indicator = *list.at(std::size_t(position));
        indicator.setSymbol(&host);
        indicator.enable(true);
        indicator.updateData();
        return indicator;
    }
    std::vector<Drawn> draw(Indicator &indicator)
    {
        paint_recorder::PaintRecorder device(QSize(700, 450));
        {
            QPainter painter(&device);
            if (indicator.usePriceWindow())
                indicator.draw(painter, kPrice, kCount, kLow, kHigh);
            else
                indicator.draw(painter, kPane, kCount);
        }
        return device.drawn();
    }
    // The visible bar a recorded x stands for.
    [[nodiscard]] int barAt(double x) const
    {
        return int(std::lround((x - host.mPX1) / host.mPixPerBar));
    }
    [[nodiscard]] const Bar &bar(int visible) const
    {
        return host.mBars.at(std::size_t(kFirst + visible));
    }
};

double priceY(double v)
{
    return kPrice.bottom() - (v - kLow) * kPrice.height() / (kHigh - kLow);
}

int position(const QString &name)
{
    const auto list = makeIndicators();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->mName == name)
            return int(i);
    return -1;
}

} // namespace

class TestIndicatorPainted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::English); }

    // The lines of each indicator in their own colours: one segment per visible step for each
    // line it draws (a colour listed twice draws two lines), no line in any other colour.
    void lineColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<QRgb>>("lines");
        QTest::addColumn<bool>("everyStep"); // false: a line that breaks where its rule says
        const auto row = [](const char *name, QList<QRgb> lines, bool everyStep = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << lines << everyStep;
        };
        row("Average True Range", {0xFF673AB7});
        row("Average Directional Index", {0xFF6495ED, 0xFFFF8C00, 0xFFFF0000});
        row("Trend", {0xFF3F51B5, 0xFFF44336}, false);
        row("Moving Average", {0xFF448AFF});
        row("Standard Deviation", {0xFF795548});
        row("Bollinger Band", {0xFF607D8B, 0xFF607D8B, 0xFF607D8B});
        row("MACD", {0xFFC0C0C0, 0xFFFF0000});
        row("Envelopes", {0xFF448AFF, 0xFF69F0AE, 0xFF69F0AE});
        row("Ichimoku", {0xFFFF8C00, 0xFF0000FF, 0xFF00FF00});
        row("Parabolic SAR", {});
        row("Commodity Channel Index", {0xFFFF6E40});
        row("Momentum", {0xFF40C4FF});
        row("Relative Strength Index", {0xFF795548});
        row("Stochastic Oscillator", {0xFF795548, 0xFF7C4DFF});
        row("Pivot Point", {});
    }
    void lineColours()
    {
        QFETCH(QString, name);
        QFETCH(QList<QRgb>, lines);
        QFETCH(bool, everyStep);
        Scene scene(wavyBars(300));
        Indicator &indicator = scene.on(position(name));
        std::map<QRgb, int> expected, drawn;
        for (QRgb c : lines)
            expected[c] += everyStep ? kCount - 1 : 1;
        for (const Drawn &d : scene.draw(indicator)) {
            if (d.kind == Drawn::Line && !frameOrLevel(d.pen))
                ++drawn[d.pen.rgba()];
        }
        if (!everyStep) {
            for (auto &[colour, segments] : drawn)
                segments = std::min(segments, 1);
        }
        QCOMPARE(drawn, expected);
    }

    // Where an indicator draws several lines, the line in each colour runs through its own
    // values: at every step the lines stand in the order of their values.
    void linesFollowTheirValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<QRgb>>("colours"); // in the order of the value lists below
        QTest::newRow("ADX, +DI, -DI")
            << "Average Directional Index" << QList<QRgb>{0xFF6495ED, 0xFFFF8C00, 0xFFFF0000};
        QTest::newRow("stochastic %K, %D")
            << "Stochastic Oscillator" << QList<QRgb>{0xFF795548, 0xFF7C4DFF};
        QTest::newRow("Ichimoku conversion, base")
            << "Ichimoku" << QList<QRgb>{0xFFFF8C00, 0xFF0000FF};
    }
    void linesFollowTheirValues()
    {
        QFETCH(QString, name);
        QFETCH(QList<QRgb>, colours);
        Scene scene(wavyBars(300));
        Indicator &indicator = scene.on(position(name));
        std::vector<const Values *> lists;
        if (auto *adx = dynamic_cast<ADXIndicator *>(&indicator))
            lists = {&adx->mADX, &adx->mDIPlus, &adx->mDIMinus};
        else if (auto *stoch = dynamic_cast<StochOscIndicator *>(&indicator))
            lists = {&stoch->mK, &stoch->mD};
        else if (auto *ichimoku = dynamic_cast<IchimokuIndicator *>(&indicator))
            lists = {&ichimoku->mTenkansen, &ichimoku->mKijunsen};
        QCOMPARE(qsizetype(lists.size()), colours.size());
        std::map<QRgb, std::map<int, double>> startY; // colour, step: height of the start
        for (const Drawn &d : scene.draw(indicator)) {
            if (d.kind == Drawn::Line && !frameOrLevel(d.pen))
                startY[d.pen.rgba()][scene.barAt(d.line.x1())] = d.line.y1();
        }
        int checked = 0;
        for (qsizetype a = 0; a < colours.size(); ++a) {
            for (qsizetype b = a + 1; b < colours.size(); ++b) {
                for (const auto &[step, ya] : startY[colours[a]]) {
                    const auto k = std::size_t(kFirst + step);
                    const double va = lists[std::size_t(a)]->at(k).value();
                    const double vb = lists[std::size_t(b)]->at(k).value();
                    if (!startY[colours[b]].count(step) || std::abs(va - vb) < 0.5)
                        continue;
                    QVERIFY2((va > vb) == (ya < startY[colours[b]][step]),
                             qPrintable(QStringLiteral("step %1").arg(step)));
                    ++checked;
                }
            }
        }
        QVERIFY(checked > 20 * colours.size());
    }

    // The dots of the parabolic SAR: one per visible bar but the last, filled in its colour,
    // below the bars while they climb and above them while they fall.
    void sarDots_data()
    {
        QTest::addColumn<double>("step");
        QTest::newRow("climbing") << 0.4;
        QTest::newRow("falling") << -0.4;
    }
    void sarDots()
    {
        QFETCH(double, step);
        Scene scene(trendingBars(300, step));
        Indicator &sar = scene.on(position(QStringLiteral("Parabolic SAR")));
        int dots = 0;
        for (const Drawn &d : scene.draw(sar)) {
            QCOMPARE(int(d.kind), int(Drawn::Shape));
            QCOMPARE(d.brush, QColor(0xFF3F51B5));
            const Bar &bar = scene.bar(scene.barAt(d.rect.center().x()));
            const double y = d.rect.center().y();
            if (step > 0)
                QVERIFY2(y > priceY(bar.mLow), qPrintable(QString::number(dots)));
            else
                QVERIFY2(y < priceY(bar.mHigh), qPrintable(QString::number(dots)));
            ++dots;
        }
        QCOMPARE(dots, kCount - 1);
    }

    // A histogram bar of the MACD reaches from the zero height up for a positive value and
    // down for a negative one; both kinds show on swinging bars.
    void macdHistogramSides()
    {
        Scene scene(wavyBars(300));
        auto &macd = static_cast<MACDIndicator &>(scene.on(position(QStringLiteral("MACD"))));
        std::vector<QLineF> bars;
        std::map<double, int> ends; // every bar has one end at the zero height
        for (const Drawn &d : scene.draw(macd)) {
            if (d.kind == Drawn::Line && d.pen == QColor(0xFFC0C0C0)) {
                bars.push_back(d.line);
                ++ends[d.line.y1()];
                ++ends[d.line.y2()];
            }
        }
        QCOMPARE(int(bars.size()), kCount - 1);
        const double y0 = std::max_element(ends.begin(), ends.end(), [](auto a, auto b) {
                              return a.second < b.second;
                          })->first;
        QVERIFY(y0 > kPane.top() && y0 < kPane.bottom());
        int up = 0, down = 0;
        for (const QLineF &line : bars) {
            const double tip =
                std::abs(line.y1() - y0) > std::abs(line.y2() - y0) ? line.y1() : line.y2();
            const double value = macd.mMACD.value(std::size_t(kFirst + scene.barAt(line.x1())));
            if (value > 0) {
                QVERIFY2(tip < y0, qPrintable(QString::number(value)));
                ++up;
            } else if (value < 0) {
                QVERIFY2(tip > y0, qPrintable(QString::number(value)));
                ++down;
            }
        }
        QVERIFY(up > 5 && down > 5);
    }

    // The Trend takes its rising colour where its stop lies at or under the close and its
    // falling colour where it lies over it; both show on swinging bars.
    void trendSides()
    {
        Scene scene(wavyBars(300));
        auto &trend = static_cast<STIndicator &>(scene.on(position(QStringLiteral("Trend"))));
        int rising = 0, falling = 0;
        for (const Drawn &d : scene.draw(trend)) {
            QCOMPARE(int(d.kind), int(Drawn::Line));
            QCOMPARE(d.penWidth, 2.0);
            const int i = scene.barAt(d.line.x1());
            const double stop = trend.mValues.at(std::size_t(kFirst + i)).value();
            QVERIFY(std::abs(d.line.y1() - priceY(stop)) < 0.01);
            if (d.pen == QColor(0xFF3F51B5)) {
                QVERIFY(stop <= scene.bar(i).mClose);
                ++rising;
            } else {
                QCOMPARE(d.pen, QColor(0xFFF44336));
                QVERIFY(stop > scene.bar(i).mClose);
                ++falling;
            }
        }
        QVERIFY(rising > 5 && falling > 5);
    }

    // The cloud: each piece filled in the up colour where span A lies under span B and in the
    // down colour where it lies over it, painted after the lines.
    void ichimokuCloud()
    {
        Scene scene(wavyBars(300));
        auto &ichimoku =
            static_cast<IchimokuIndicator &>(scene.on(position(QStringLiteral("Ichimoku"))));
        const QColor up(0xFFF4A460), down(0xFFD8BFD8);
        const int kijun = 26;
        int ups = 0, downs = 0;
        bool cloudBegun = false;
        for (const Drawn &d : scene.draw(ichimoku)) {
            if (d.kind == Drawn::Line) {
                QVERIFY2(!cloudBegun, "a line painted over the cloud");
                continue;
            }
            QCOMPARE(int(d.kind), int(Drawn::Shape));
            cloudBegun = true;
            // A step wholly inside the piece, away from its crossing ends.
            const int i = scene.barAt(d.rect.center().x());
            const auto c = std::size_t(kFirst + i - kijun);
            const double spanA = (ichimoku.mTenkansen.at(c).value() + ichimoku.mKijunsen.at(c).value()) / 2;
            const double spanB = ichimoku.mSenkouSpanB.at(c).value();
            if (d.rect.width() < 3 * scene.host.mPixPerBar || std::abs(spanA - spanB) < 0.2)
                continue; // too short to tell its side by its middle
            QCOMPARE(d.brush, spanA < spanB ? up : down);
            ++(d.brush == up ? ups : downs);
        }
        QVERIFY(ups > 0 && downs > 0);
    }

    // The levels: a short tick in the levels' colour at the right edge at each level's price.
    void levelTicks()
    {
        Scene scene(wavyBars(300));
        auto &levels = static_cast<LevelsIndicator &>(
            scene.on(position(QStringLiteral("Support/ Resistance"))));
        levels.mLevels = {90.0, 104.5, 150.0};
        std::vector<double> ys;
        for (const Drawn &d : scene.draw(levels)) {
            QCOMPARE(int(d.kind), int(Drawn::Line));
            QCOMPARE(d.pen, QColor(0xFF795548));
            QCOMPARE(d.penWidth, 1.5);
            QVERIFY(std::abs(d.line.x2() - kPrice.right()) < 0.01);
            QVERIFY(std::abs(d.line.x1() - (kPrice.right() - 12)) < 0.01); // 12 px long
            ys.push_back(d.line.y1());
        }
        QCOMPARE(int(ys.size()), 3);
        for (std::size_t i = 0; i < ys.size(); ++i)
            QVERIFY(std::abs(ys[i] - priceY(levels.mLevels[i])) < 0.01);
    }

    // The title line of a pane names the indicator with every period it is set to, in order,
    // in black 12 px type 3 px in from the pane's top left corner; an indicator over the price
    // area writes no text.
    void paneTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("periods"); // parameter index, value, ...
        QTest::addColumn<QString>("title");
        QTest::newRow("ATR") << "Average True Range" << QList<int>{1, 14} << "ATR(14)";
        QTest::newRow("ADX") << "Average Directional Index" << QList<int>{3, 15} << "ADX(15)";
        QTest::newRow("deviation")
            << "Standard Deviation" << QList<int>{1, 30} << "Standard Deviation(30)";
        QTest::newRow("MACD") << "MACD" << QList<int>{2, 7, 3, 11, 4, 23} << "MACD(7,11,23)";
        QTest::newRow("CCI") << "Commodity Channel Index" << QList<int>{1, 17} << "CCI(17)";
        QTest::newRow("momentum") << "Momentum" << QList<int>{1, 12} << "Momentum(12)";
        QTest::newRow("RSI") << "Relative Strength Index" << QList<int>{1, 9} << "RSI(9)";
        QTest::newRow("stochastic")
            << "Stochastic Oscillator" << QList<int>{2, 8, 3, 4} << "Stoch(8,4)";
        QTest::newRow("moving average") << "Moving Average" << QList<int>{1, 30} << QString();
        QTest::newRow("Ichimoku") << "Ichimoku" << QList<int>{5, 8} << QString();
        QTest::newRow("pivot point") << "Pivot Point" << QList<int>{0, 7} << QString();
    }
    void paneTitle()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, periods);
        QFETCH(QString, title);
        Scene scene(wavyBars(300));
        Indicator &indicator = scene.on(position(name));
        for (qsizetype i = 0; i + 1 < periods.size(); i += 2)
            indicator.setParam(periods[i], qint64(periods[i + 1]));
        QFont titleFont;
        titleFont.setPixelSize(12);
        const QFontMetricsF metrics(titleFont);
        QStringList titles;
        for (const Drawn &d : scene.draw(indicator)) {
            if (d.kind != Drawn::Text || d.rect.left() >= kPane.right() / 2)
                continue;
            titles << d.text;
            QCOMPARE(d.pen, QColor(0xFF000000));
            QVERIFY2(std::abs(d.rect.left() - 3) < 0.01 &&
                         std::abs(d.rect.top() - (kPane.top() + 3)) < 0.01,
                     qPrintable(QStringLiteral("at %1, %2").arg(d.rect.left()).arg(d.rect.top())));
            QVERIFY(std::abs(d.rect.height() - (metrics.ascent() + metrics.descent())) < 0.01);
        }
        QCOMPARE(titles, title.isEmpty() ? QStringList() : QStringList{title});
    }

    // After weeks of equal bars the ADX pane still draws its three lines inside the pane and
    // tags a number: no line or tag of a value that is not one. The view shows the end of the
    // run and the moves after it.
    void adxPaneAfterAFlatRun()
    {
        std::vector<Bar> bars = wavyBars(300);
        const double flat = bars.back().mClose;
        for (int k = 0; k < 14000; ++k)
            bars.push_back(makeBar(int(bars.size()), flat, flat, flat, flat));
        const std::vector<Bar> after = wavyBars(200);
        for (const Bar &bar : after)
            bars.push_back(makeBar(int(bars.size()), bar.mOpen, bar.mHigh, bar.mLow, bar.mClose));
        Scene scene(std::move(bars));
        scene.host.mDrawBarIdx = qint64(scene.host.mBars.size()) - 230;
        Indicator &indicator = scene.on(position("Average Directional Index"));
        std::map<QRgb, int> segments;
        QStringList tags;
        for (const Drawn &d : scene.draw(indicator)) {
            if (d.kind == Drawn::Text && d.rect.left() >= kPane.right() / 2)
                tags << d.text;
            if (d.kind != Drawn::Line || frameOrLevel(d.pen))
                continue;
            QVERIFY2(kPane.adjusted(-0.5, -0.5, 0.5, 0.5).contains(d.line.p1())
                         && kPane.adjusted(-0.5, -0.5, 0.5, 0.5).contains(d.line.p2()),
                     qPrintable(QStringLiteral("%1,%2 to %3,%4")
                                    .arg(d.line.x1())
                                    .arg(d.line.y1())
                                    .arg(d.line.x2())
                                    .arg(d.line.y2())));
            ++segments[d.pen.rgba()];
        }
        for (QRgb colour : {0xFF6495EDu, 0xFFFF8C00u, 0xFFFF0000u})
            QCOMPARE(segments[colour], kCount - 1);
        QVERIFY(!tags.isEmpty());
        for (const QString &tag : tags) {
            bool number = false;
            QLocale(QLocale::English).toDouble(tag, &number);
            QVERIFY2(number, qPrintable(tag));
        }
    }
};

QTEST_MAIN(TestIndicatorPainted)
#include "tst_indicator_painted.moc"
