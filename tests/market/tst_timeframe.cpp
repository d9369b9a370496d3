/*
 * Checks the timeframe table, the calendar arithmetic and the number formatting of
 * market/timeframe.h against values written out by hand or taken from Qt's calendar. Qt Test calls
 * a slot that has a matching _data slot once per row of that table, and QFETCH reads the row's
 * columns by name. Apart from the default locales, which formatLabelIgnoresLocale changes and puts
 * back, the slots share no state and can run alone.
 */
#include "market/timeframe.h"
#include "common/bar_samples.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <limits>
#include <stdexcept>

using OptionalDouble = std::optional<double>;

class TstTimeframe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void getTF_data();
    void getTF();
    void tableOrder();
    void dayofweek_data();
    void dayofweek();
    void calendarAgreesWithQDate();
    void ddays_data();
    void ddays();
    void lastBarDays();
    void intToDateTime();
    void intToDate_data();
    void intToDate();
    void dateToString_data();
    void dateToString();
    void formatLabel_data();
    void formatLabel();
    void formatLabelIgnoresLocale();
};

void TstTimeframe::getTF_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minutes"); // -1 for none
    QTest::newRow("W1") << "W1" << 7200;
    QTest::newRow("m10") << "m10" << 10;
    QTest::newRow("D1") << "D1" << 1440;
    // Names match by case and in full: m1 and H1 are in the table, M1 and h1 are not, and neither
    // a shortened nor a padded name finds one.
    QTest::newRow("w1") << "w1" << -1;
    QTest::newRow("M1") << "M1" << -1;
    QTest::newRow("h1") << "h1" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("prefix of a name") << "m" << -1;
    QTest::newRow("trailing blank") << "H1 " << -1;
}

void TstTimeframe::getTF()
{
    QFETCH(QString, name);
    QFETCH(int, minutes);
    // The leading :: picks the free function; inside the class the bare name is this slot. No
    // timeframe has -1 minutes, so -1 can stand for an empty result.
    QCOMPARE(::getTF(name).value_or(-1), minutes);
}

void TstTimeframe::tableOrder()
{
    QStringList names;
    for (const Timeframe &tf : timeframes)
        names << QString::fromLatin1(tf.name) + u'=' + QString::number(tf.minutes);
    QCOMPARE(names.join(u' '), QStringLiteral("m1=1 m3=3 m5=5 m10=10 m15=15 m30=30 H1=60 "
                                              "H2=120 H4=240 D1=1440 W1=7200"));
}

void TstTimeframe::dayofweek_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("weekday");
    // Weekdays count from Sunday as 0: 2024-01-07 is a Sunday, and the leap day, a Thursday, gives
    // 4.
    QTest::newRow("2024-01-01") << 2024 << 1 << 1 << 1;
    QTest::newRow("2024-01-07") << 2024 << 1 << 7 << 0;
    QTest::newRow("2024-02-29") << 2024 << 2 << 29 << 4;
    QTest::newRow("2024-03-01") << 2024 << 3 << 1 << 5;
}

void TstTimeframe::dayofweek()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, weekday);
    QCOMPARE(::dayofweek(year, month, day), weekday);
    // The packed form is yyyymmddhhmmss, 20240101235959 for the first row; LL is needed because
    // the product does not fit an int. The late time shows that the clock part does not push the
    // weekday on.
    QCOMPARE(dayofweek2((year * 10000LL + month * 100 + day) * 1000000 + 235959), weekday);
}

// Every day of 2000 to 2101 (leap and century years) against Qt's calendar.
void TstTimeframe::calendarAgreesWithQDate()
{
    const QDate first(2000, 1, 1);
    // ddays counts from a day of its own, so differences from this base are compared, not the
    // counts.
    const int base = ::ddays(2000, 1, 1);
    for (QDate d = first; d.year() < 2102; d = d.addDays(1)) {
        const int weekday = ::dayofweek(d.year(), d.month(), d.day());
        // Qt numbers Monday to Sunday 1 to 7; the remainder by 7 turns Sunday into 0 and leaves
        // the others.
        if (weekday != d.dayOfWeek() % 7 ||
            ::ddays(d.year(), d.month(), d.day()) - base != first.daysTo(d))
            QFAIL(qPrintable(d.toString(Qt::ISODate)));
    }
}

void TstTimeframe::ddays_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("days");
    QTest::newRow("over a leap day") << QDate(2024, 2, 28) << QDate(2024, 3, 1) << 2;
    QTest::newRow("over a year end") << QDate(2023, 12, 31) << QDate(2024, 1, 1) << 1;
    QTest::newRow("over a common February") << QDate(2023, 2, 28) << QDate(2023, 3, 1) << 1;
}

void TstTimeframe::ddays()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, days);
    QCOMPARE(::ddays(to.year(), to.month(), to.day()) -
                 ::ddays(from.year(), from.month(), from.day()),
             days);
    // Pins the absolute count too, which could shift unnoticed in the differences above.
    QCOMPARE(::ddays(2000, 3, 1), 730485);
}

void TstTimeframe::lastBarDays()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VNM"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(serialize({sampleBar(20240229093000), sampleBar(20240301101500)}));
    file.close();
    QCOMPARE(getLastBarDdays(path), ::ddays(2024, 3, 1));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             (void)getLastBarDdays(dir.filePath(QStringLiteral("missing"))));
}

void TstTimeframe::intToDateTime()
{
    QCOMPARE(::intToDateTime(std::nullopt), std::nullopt);
    const std::optional<QDateTime> end = ::intToDateTime(20240105);
    QVERIFY(end);
    // Checked apart because == on two QDateTime values compares the moments, which would also
    // agree for a UTC value on a machine running in UTC.
    QCOMPARE(end->timeSpec(), Qt::LocalTime);
    QCOMPARE(*end, QDateTime(QDate(2024, 1, 5), QTime(23, 59, 59), Qt::LocalTime));
}

void TstTimeframe::intToDate_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("no zero fill") << 20240105 << "2024-1-5";
    QTest::newRow("two-digit parts") << 20241231 << "2024-12-31";
    QTest::newRow("new year") << 20240101 << "2024-1-1";
}

void TstTimeframe::intToDate()
{
    QFETCH(int, date);
    QFETCH(QString, text);
    QCOMPARE(::intToDate(date), text);
}

void TstTimeframe::dateToString_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction truncated") << 20240105.7 << "2024-01-05";
    QTest::newRow("7 digits") << 2024105.0 << "";
    QTest::newRow("9 digits") << 202401050.0 << "";
    // The sign makes this eight characters long, so a check of the text's length alone would let
    // it through.
    QTest::newRow("negative with 8 characters") << -1234567.0 << "";
    QTest::newRow("negative with 8 digits") << -20240105.0 << "";
    // NaN and 1e300 fit no integer, and converting them to one is undefined in C++, so they have
    // to be turned away first.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("huge") << 1e300 << "";
}

void TstTimeframe::dateToString()
{
    QFETCH(double, number);
    QFETCH(QString, text);
    QCOMPARE(::dateToString(number), text);
}

void TstTimeframe::formatLabel_data()
{
    QTest::addColumn<OptionalDouble>("price");
    QTest::addColumn<QString>("text");
    // Decimals shrink as the price grows: four below 10, three below 1000, two from there on.
    // Trailing zeros are dropped, so 1000.00 becomes 1,000.
    QTest::newRow("4 digits below 10") << OptionalDouble(9.87654) << "9.8765";
    QTest::newRow("3 digits below 1000") << OptionalDouble(123.4567) << "123.457";
    QTest::newRow("2 digits and a group") << OptionalDouble(1234.5678) << "1,234.57";
    QTest::newRow("integer") << OptionalDouble(10.0) << "10";
    QTest::newRow("no trailing zeros") << OptionalDouble(0.5) << "0.5";
    QTest::newRow("none") << OptionalDouble() << "";
    QTest::newRow("zero") << OptionalDouble(0.0) << "0";
    QTest::newRow("rounds up into the integer") << OptionalDouble(9.99996) << "10";
    QTest::newRow("millions") << OptionalDouble(1234567.891) << "1,234,567.89";
    QTest::newRow("exact thousand") << OptionalDouble(1000.0) << "1,000";
    QTest::newRow("six integer digits") << OptionalDouble(123456.0) << "123,456";
    QTest::newRow("tiny") << OptionalDouble(0.00004) << "0";
    QTest::newRow("negative small") << OptionalDouble(-0.25) << "-0.25";
    // Rounds to minus zero, whose sign must not reach the label.
    QTest::newRow("negative rounding to zero") << OptionalDouble(-0.00001) << "0";
    QTest::newRow("NaN") << OptionalDouble(std::numeric_limits<double>::quiet_NaN()) << "NaN";
}

void TstTimeframe::formatLabel()
{
    QFETCH(OptionalDouble, price);
    QFETCH(QString, text);
    QCOMPARE(::formatLabel(price), text);
}

void TstTimeframe::formatLabelIgnoresLocale()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Returns null where the German locale is not installed; the test then covers just Qt's
    // default locale.
    const char *cLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = ::formatLabel(1234567.891);
    // Both locales are restored before the comparison, since a failing QCOMPARE leaves the slot at
    // once. German formatting would give 1.234.567,89.
    QLocale::setDefault(saved);
    if (cLocale)
        std::setlocale(LC_ALL, "C");
    QCOMPARE(text, QStringLiteral("1,234,567.89"));
}

QTEST_GUILESS_MAIN(TstTimeframe)
#include "tst_timeframe.moc"
