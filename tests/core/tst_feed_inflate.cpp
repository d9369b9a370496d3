#include "core/zlib_inflate.h"

#include <QtTest>

#include <zlib.h>

// Compressed frames and files are inflated under a cap: a damaged or oversized stream gives
// nothing instead of a crash or an unbounded allocation.
class TstFeedInflate : public QObject
{
    Q_OBJECT

    static QByteArray deflated(const QByteArray &plain, ZlibFormat format)
    {
        z_stream s{};
        deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, format == ZlibFormat::Gzip ? 31 : 15, 8,
                     Z_DEFAULT_STRATEGY);
        QByteArray out(int(deflateBound(&s, uLong(plain.size()))), '\0');
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
        s.avail_in = uInt(plain.size());
        s.next_out = reinterpret_cast<Bytef *>(out.data());
        s.avail_out = uInt(out.size());
        deflate(&s, Z_FINISH);
        out.truncate(qsizetype(s.total_out));
        deflateEnd(&s);
        return out;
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

    void zlibFrameHeader()
    {
        QVERIFY(isZlibFrame(QByteArray("\x78\x9c", 2)));
        QVERIFY(!isZlibFrame(QByteArray("\x78\x01", 2)));
        QVERIFY(!isZlibFrame(QByteArray("\x78", 1)));
    }
};

QTEST_GUILESS_MAIN(TstFeedInflate)
#include "tst_feed_inflate.moc"
