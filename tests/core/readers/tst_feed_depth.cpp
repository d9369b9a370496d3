/*
 * Feeds depth messages, already split into fields, to parseMarketDepth and compares the rows it
 * returns as joined texts. For n levels the fields are n bid prices, n bid volumes, n offer prices
 * and n offer volumes, followed by two totals when withTotals is set. A bad price empties the
 * whole result, a bad total costs only the totals row, and a bad volume is shown unchanged.
 */
#include "core/readers/market_depth.h"

#include <QtTest>

// The depth table a chart window shows beside its chart, from the fields of a depth message.
class TstFeedDepth : public QObject
{
    Q_OBJECT

    static QStringList rowTexts(const QList<DepthRow> &rows)
    {
        QStringList texts;
        // Joining keeps empty cells visible: a row with only an offer reads "||10.6|300".
        for (const DepthRow &row : rows)
            texts << QStringList{row[0], row[1], row[2], row[3]}.join(QLatin1Char('|'));
        return texts;
    }

private Q_SLOTS:
    void table_data()
    {
        // fields: the message text after its sign, split on "|"; rows: each row's four texts
        // joined by "|" (bid volume, bid price, offer price, offer volume).
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("withTotals");
        QTest::addColumn<bool>("priceInPoints");
        QTest::addColumn<QStringList>("rows");

        const QString threeLevels = "10.5|10.7|10.6|100|200|300|10.8|11.0|10.9|400|600|500";
        // Each side is sorted on its own, bids from the highest price and offers from the lowest,
        // then paired by rank. The bid 10.7 was sent second, yet it takes the first row with its
        // volume 200, beside the lowest offer 10.8.
        const QStringList threeRows{"200|10.7|10.8|400", "300|10.6|10.9|500", "100|10.5|11.0|600"};
        QTest::newRow("12 fields, levels only: 3 rows sorted by price")
            << threeLevels << false << false << threeRows;
        // Totals are multiplied by ten and grouped, 1234.5 giving 12,345, and stand in the volume
        // columns of a last row whose prices are empty.
        QTest::newRow("14 fields with totals: 3 rows and the totals in tenths")
            << threeLevels + "|1234.5|99" << true << false
            << (threeRows + QStringList{"12,345|||990"});
        // Without totals the field count must divide by four; 13 does not.
        QTest::newRow("13 fields, levels only: nothing")
            << threeLevels + "|7" << false << false << QStringList();
        // A volume without a price is a market order, shown with "-" for its price. The bid volume
        // 1500 therefore precedes 10.5, while the offer with neither price nor volume sinks to the
        // end.
        QTest::newRow("a market order goes first, empty levels last")
            << "10.5||10.4|100|1500|200|10.6|10.7||300||" << false << false
            << QStringList{"1,500|-|10.6|300", "100|10.5|10.7|", "200|10.4||"};
        QTest::newRow("a level with only an offer volume")
            << "||10.6|300" << false << false << QStringList{"||10.6|300"};
        QTest::newRow("one total empty counts 0") << "10.5|100|10.6|200|123.4|" << true << false
                                                  << QStringList{"100|10.5|10.6|200", "1,234|||0"};
        // Points are the price times 1000 with one decimal, so 0.5 becomes 500.0.
        QTest::newRow("index future prices in points, an empty price stays empty")
            << "0.5||10||0.6|0.7|20|5" << false << true
            << QStringList{"10|500.0|600.0|20", "||700.0|5"};
        QTest::newRow("index future price that is no number: nothing")
            << "abc|10|0.6|20" << false << true << QStringList();
        // The totals 5 and 6 are well formed, but they are dropped too when no level has a volume.
        QTest::newRow("no volume at all: no rows and no totals")
            << "10.5||10.6||5|6" << true << false << QStringList();
        QTest::newRow("a total that is no number: rows without totals")
            << "10.5|100|10.6|200|x|5" << true << false << QStringList{"100|10.5|10.6|200"};
        QTest::newRow("a total beyond any count: rows without totals")
            << "10.5|100|10.6|200|5|1e30" << true << false << QStringList{"100|10.5|10.6|200"};
        QTest::newRow("a volume that is no integer stays as it is, long ones are grouped")
            << "10.5|12a45|10.6|1234567" << false << false
            << QStringList{"12a45|10.5|10.6|1,234,567"};
        QTest::newRow("a price nan, inf or -inf: nothing, whatever the code")
            << "10.5|nan|10.6|inf|100|200|300|400" << false << false << QStringList();
        QTest::newRow("an index future price inf: nothing")
            << "0.5|10|-inf|20" << false << true << QStringList();
        QTest::newRow("a price that is no number: nothing")
            << "10.5x|100|10.6|200" << false << false << QStringList();
        QTest::newRow("a price of thirty digits or at the ceiling: nothing, whatever the code")
            << "123456789012345678901234567890|100|10.6|200" << false << false << QStringList();
        QTest::newRow("an offer price at the ceiling: nothing")
            << "10.5|100|10000000|200" << false << false << QStringList();
        QTest::newRow("an index future price of thirty digits: nothing")
            << "0.5|10|123456789012345678901234567890|20" << false << true << QStringList();
        QTest::newRow("a negative price: nothing") << "-10.5|100|10.6|200" << false << false
                                                   << QStringList();
        QTest::newRow("a signed volume is no count and stays as it is")
            << "10.5|+1500|10.6|-2000" << false << false << QStringList{"+1500|10.5|10.6|-2000"};
        QTest::newRow("fewer fields than the totals: nothing")
            << "5" << true << false << QStringList();
    }

    void table()
    {
        QFETCH(QString, fields);
        QFETCH(bool, withTotals);
        QFETCH(bool, priceInPoints);
        QFETCH(QStringList, rows);
        // The split keeps empty parts, which the layout depends on: dropping one would shift each
        // later field into another column.
        QCOMPARE(
            rowTexts(parseMarketDepth(fields.split(QLatin1Char('|')), withTotals, priceInPoints)),
            rows);
    }
};

QTEST_GUILESS_MAIN(TstFeedDepth)
#include "tst_feed_depth.moc"
