#include "market/history_reader.h"
#include "common/bar_samples.h"
#include "common/zlib_compress.h"

#include <QDateTime>
#include <QtTest>

// A history reply is inflated and decoded piece by piece as it arrives; the bars must be those
// the records make when they are read whole, wherever the pieces cut them.
class TstHistoryReader : public QObject
{
    Q_OBJECT

    // Minutes over several days, with the faults a reply may hold: a minute sent twice, a minute
    // older than the one before it, invalid records. More than one inflated piece of records.
    static QByteArray records()
    {
        std::vector<Bar> bars;
        QDateTime at(QDate(2026, 7, 1), QTime(0, 0));
        for (int k = 0; k < 20000; ++k) {
            at = at.addSecs(60);
            const qint64 dateTime = at.toString(QStringLiteral("yyyyMMddhhmmss")).toLongLong();
            bars.push_back(sampleBar(dateTime, 100 + k % 7));
            if (k % 97 == 0)
                bars.push_back(sampleBar(dateTime, 5)); // the same minute again
            if (k % 1013 == 0 && k > 0)
                bars.push_back(bars[bars.size() - 6]); // five minutes back
            if (k % 331 == 0)
                bars.back().mVolume = 0; // invalid
        }
        return serialize(bars);
    }

    // Hands the body over in pieces; false when the reader refused one.
    static bool readIn(HistoryReader &reader, const QByteArray &body, qsizetype piece)
    {
        for (qsizetype at = 0; at < body.size(); at += piece)
            if (!reader.add(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at))))
                return false;
        return true;
    }

private Q_SLOTS:
    void barsAsTheWholeRecordsMakeThem_data()
    {
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("a byte at a time") << qsizetype(1);
        QTest::newRow("pieces of less than a record") << qsizetype(27);
        QTest::newRow("pieces as the network hands them") << qsizetype(16 * 1024);
        QTest::newRow("the body at once") << qsizetype(1 << 30);
    }
    void barsAsTheWholeRecordsMakeThem()
    {
        QFETCH(qsizetype, piece);
        const QByteArray plain = records();
        HistoryReader reader;
        QVERIFY(readIn(reader, zlibCompress(plain), piece));
        QVERIFY(reader.carriesBars());
        QVERIFY(reader.isWhole());
        QCOMPARE(describeBars(reader.takeBars()), describeBars(byteToBars(plain)));
    }

    // What does not decode whole is told apart from a reply that does.
    void aReplyThatDoesNotDecode_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused"); // by the reader as it arrived
        QTest::addColumn<bool>("whole");
        const QByteArray plain = records();
        const QByteArray stream = zlibCompress(plain);
        QTest::newRow("cut short") << stream.chopped(1) << false << false;
        QTest::newRow("a record cut short") << zlibCompress(plain.chopped(5)) << false << false;
        QTest::newRow("bytes after the stream") << stream + "x" << true << false;
        QTest::newRow("damaged") << QByteArray("\x78\x9c garbage that is no deflate") << true
                                 << false;
        QTest::newRow("over the cap")
            << zlibCompress(QByteArray(kHistoryReplyCap + barRecordSize, '\0')) << true << false;
        QTest::newRow("at the cap")
            << zlibCompress(QByteArray(kHistoryReplyCap, '\0')) << false << true;
    }
    void aReplyThatDoesNotDecode()
    {
        QFETCH(QByteArray, body);
        HistoryReader reader;
        const bool refused = !readIn(reader, body, 16 * 1024);
        QTEST(refused, "refused");
        if (!refused)
            QTEST(reader.isWhole(), "whole");
    }

    // Cut at chosen bytes, fed a byte at a time or as the network hands them: never whole, and
    // what was read is no reply; stray bytes in a piece of their own after the stream's end are
    // refused.
    void endsAtChosenBytes_data()
    {
        QTest::addColumn<qsizetype>("cut"); // -1: whole, then two stray bytes of their own
        QTest::addColumn<qsizetype>("piece");
        const qsizetype size = zlibCompress(records()).size();
        for (const qsizetype piece : {qsizetype(1), qsizetype(16 * 1024)}) {
            for (const qsizetype cut : {qsizetype(2), qsizetype(3), size / 2, size - 4, size - 1})
                QTest::addRow("cut at byte %lld, pieces of %lld", qlonglong(cut), qlonglong(piece))
                    << cut << piece;
            QTest::addRow("stray bytes after it, pieces of %lld", qlonglong(piece))
                << qsizetype(-1) << piece;
        }
    }
    void endsAtChosenBytes()
    {
        QFETCH(qsizetype, cut);
        QFETCH(qsizetype, piece);
        const QByteArray stream = zlibCompress(records());
        HistoryReader reader;
        if (cut >= 0) {
            QVERIFY(readIn(reader, stream.left(cut), piece));
            QVERIFY(!reader.isWhole());
            return;
        }
        QVERIFY(readIn(reader, stream, piece));
        QVERIFY(reader.isWhole());
        QVERIFY(!reader.add("xy"));
        QVERIFY(!reader.isWhole());
    }
};

QTEST_GUILESS_MAIN(TstHistoryReader)
#include "tst_history_reader.moc"
