/*
 * Compresses a predictable text, inflates it again in three ways and compares the result.
 * inflateStream takes the stream at once, a StreamInflater built on the stream hands the output
 * out in pieces, and one built without it is fed input as well. The first two share one data
 * table, so they must agree on each fault. The fed one has a further outcome, Hungry, for input
 * that is sound so far but not finished.
 */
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
        // The text depends on size alone (0;919;838; and so on), so a test can build the expected
        // output again instead of carrying it in its data. The last number may overshoot and is
        // cut off.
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

        // The rows that use kInflateCap and expect success need that cap to be at least these
        // 200000 bytes.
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
        // The two header bytes are kept, so the fault is met in the compressed data and not in the
        // header check.
        QTest::newRow("damaged body")
            << z.left(2) + QByteArray(40, '\xff') << zl << kInflateCap << QByteArray() << false;
        // The cap is inclusive: 200000 bytes pass under a cap of 200000, and under 199999 nothing
        // is returned, not even a shortened output.
        QTest::newRow("output exactly at the cap") << z << zl << plain.size() << plain << true;
        QTest::newRow("output one byte beyond the cap")
            << z << zl << plain.size() - 1 << QByteArray() << false;
        // No input is a failure, not a successful empty result.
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
            // Each call replaces the contents of piece, so it is appended every time, including
            // after the last step. The full text takes at least 49 calls of 4096 bytes.
            step = inflater.next(piece, 4096);
            QVERIFY(piece.size() <= 4096);
            joined += piece;
        }
        QCOMPARE(step == StreamInflater::Step::Done, inflates);
        // A failing stream may already have handed out data, but at most one byte beyond the cap.
        QVERIFY(joined.size() <= cap + 1);
        if (inflates)
            QCOMPARE(joined, expected);
    }

    // A stream fed as it arrives, whole, in pieces or cut at chosen bytes: only a whole stream
    // with nothing after it ends Done; one cut anywhere stays hungry, and stray bytes after its
    // end fail it, in the piece of its end or in one of their own.
    void fedStreams_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qsizetype>("piece");
        QTest::addColumn<QString>("end"); // "done", "hungry" or "failed"
        const QByteArray plain = sample(100000);
        for (const ZlibFormat format : {ZlibFormat::Zlib, ZlibFormat::Gzip}) {
            const char *name = format == ZlibFormat::Zlib ? "zlib" : "gzip";
            const QByteArray z = deflated(plain, format);
            // With pieces of z.size() the stream ends exactly with its first piece, so the stray
            // bytes of the next row arrive in a feed of their own.
            for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), z.size()}) {
                QTest::addRow("%s whole, pieces of %lld", name, qlonglong(piece))
                    << int(format) << z << piece << "done";
                QTest::addRow("%s and stray bytes, pieces of %lld", name, qlonglong(piece))
                    << int(format) << z + "xy" << piece << "failed";
            }
            // The cuts fall in or near the header, in the middle and in the trailer. Without its
            // last four bytes a zlib stream lacks just its checksum: all the text may be out, yet
            // the end must still be hungry.
            for (const qsizetype cut : {qsizetype(1), qsizetype(2), qsizetype(10), z.size() / 2,
                                        z.size() - 4, z.size() - 1})
                for (const qsizetype piece : {qsizetype(1), qsizetype(4096)})
                    QTest::addRow("%s cut at byte %lld, pieces of %lld", name, qlonglong(cut),
                                  qlonglong(piece))
                        << int(format) << z.left(cut) << piece << "hungry";
        }
    }
    void fedStreams()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, stream);
        QFETCH(qsizetype, piece);
        StreamInflater inflater(ZlibFormat(format), kInflateCap);
        QByteArray joined;
        QByteArray out;
        StreamInflater::Step step = StreamInflater::Step::Hungry;
        // Done does not stop the loop, only Failed does; otherwise stray bytes after the end would
        // never be fed and the stream would pass as whole.
        for (qsizetype at = 0; at < stream.size() && step != StreamInflater::Step::Failed;
             at += piece) {
            // The last piece may be shorter, and sliced must not reach past the end.
            inflater.feed(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
            // A few input bytes can inflate to more than 4096, so the output is drained until the
            // step is no longer More before the next feed.
            do {
                step = inflater.next(out, 4096);
                if (step != StreamInflater::Step::Failed)
                    joined += out;
            } while (step == StreamInflater::Step::More);
        }
        const QString end = step == StreamInflater::Step::Done     ? "done"
                            : step == StreamInflater::Step::Hungry ? "hungry"
                                                                   : "failed";
        // QTEST fetches the expected value from the column itself, which is why "end" has no
        // QFETCH above.
        QTEST(end, "end");
        QCOMPARE(inflater.isDone(), end == QLatin1String("done"));
        if (end == QLatin1String("done"))
            QCOMPARE(joined, sample(100000));
    }

    void zlibFrameHeader()
    {
        // Both 78 9c and 78 01 are valid zlib headers, but only the first counts as a frame here.
        // The explicit lengths set how many bytes are seen, and a single byte is too short.
        QVERIFY(isZlibFrame(QByteArray("\x78\x9c", 2)));
        QVERIFY(!isZlibFrame(QByteArray("\x78\x01", 2)));
        QVERIFY(!isZlibFrame(QByteArray("\x78", 1)));
    }
};

QTEST_GUILESS_MAIN(TstFeedInflate)
#include "tst_feed_inflate.moc"
