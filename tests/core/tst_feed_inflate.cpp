#include "core/zlib_inflate.h"
#include "common/zlib_compress.h"

#include <QtTest>

#include <zlib.h>

// Compressed frames and files are inflated under a cap: a damaged or oversized stream gives
// nothing instead of a crash or an unbounded allocation.
class TstFeedInflate : public QObject
{
    Q_OBJECT

    static QByteArray deflated(const QByteArray &plain, ZlibFormat format)
    {
        return format == ZlibFormat::Gzip ? gzipCompress(plain) : zlibCompress(plain);
    }

    static QByteArray sample(qsizetype size)
    {
        QByteArray plain;
        for (qsizetype i = 0; plain.size() < size; ++i)
            plain += QByteArray::number(i * 7919 % 1000) + ';';
        return plain.left(size);
    }

private Q_SLOTS:
    void streams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("format");
        QTest::addColumn<qsizetype>("cap");
        QTest::addColumn<QByteArray>("expected"); // empty: none
        QTest::addColumn<bool>("inflates");

        const QByteArray plain = sample(200000);
        const QByteArray z = deflated(plain, ZlibFormat::Zlib);
        const QByteArray gz = deflated(plain, ZlibFormat::Gzip);
        const int zl = int(ZlibFormat::Zlib);
        const int gzf = int(ZlibFormat::Gzip);
        QTest::newRow("zlib stream") << z << zl << kInflateCap << plain << true;
        QTest::newRow("gzip stream") << gz << gzf << kInflateCap << plain << true;
        QTest::newRow("gzip read as zlib") << gz << zl << kInflateCap << QByteArray() << false;
        QTest::newRow("truncated")
            << z.left(z.size() / 2) << zl << kInflateCap << QByteArray() << false;
        QTest::newRow("stray bytes after the end")
            << z + "xy" << zl << kInflateCap << QByteArray() << false;
        QTest::newRow("damaged body")
            << z.left(2) + QByteArray(40, '\xff') << zl << kInflateCap << QByteArray() << false;
        QTest::newRow("output exactly at the cap") << z << zl << plain.size() << plain << true;
        QTest::newRow("output one byte beyond the cap")
            << z << zl << plain.size() - 1 << QByteArray() << false;
        QTest::newRow("empty input") << QByteArray() << zl << kInflateCap << QByteArray() << false;
    }

    void streams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, format);
        QFETCH(qsizetype, cap);
        QFETCH(QByteArray, expected);
        QFETCH(bool, inflates);
        const auto out = inflateStream(stream, ZlibFormat(format), cap);
        QCOMPARE(out.has_value(), inflates);
        if (inflates)
            QCOMPARE(*out, expected);
    }

    // The same streams a piece at a time, in pieces smaller than the stream: the pieces join to
    // the whole, and every fault ends the stream as it does at once.
    void streamsInPieces_data() { streams_data(); }
    void streamsInPieces()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, format);
        QFETCH(qsizetype, cap);
        QFETCH(QByteArray, expected);
        QFETCH(bool, inflates);
        StreamInflater inflater(stream, ZlibFormat(format), cap);
        QByteArray joined;
        QByteArray piece;
        StreamInflater::Step step = StreamInflater::Step::More;
        while (step == StreamInflater::Step::More) {
            step = inflater.next(piece, 4096);
            QVERIFY(piece.size() <= 4096);
            joined += piece;
        }
        QCOMPARE(step == StreamInflater::Step::Done, inflates);
        QVERIFY(joined.size() <= cap + 1);
        if (inflates)
            QCOMPARE(joined, expected);
    }

    void zlibFrameHeader()
    {
        QVERIFY(isZlibFrame(QByteArray("\x78\x9c", 2)));
        QVERIFY(!isZlibFrame(QByteArray("\x78\x01", 2)));
        QVERIFY(!isZlibFrame(QByteArray("\x78", 1)));
    }
};

QTEST_GUILESS_MAIN(TstFeedInflate)
#include "tst_feed_inflate.moc"
