/*
 * Runs the functions that read feed messages on small texts and frames and compares their results
 * with values written out by hand. Each slot ending in _data fills a table, and QtTest calls the
 * slot of the same name once per row; the depth test has no table. The bar frames are built from
 * serialized records behind a line with the code, raw or compressed. No state is kept between
 * rows, so they can be added, removed or reordered freely.
 */
#include "core/zlib_inflate.h"
#include "market/feed_message.h"
#include "common/zlib_compress.h"

#include <QtTest>

// Reading the server's feed messages: the kind of a text, bar frames, error replies, depth and
// bar lines.
class TstFeedMessages : public QObject
{
    Q_OBJECT

    static QByteArray records(int count)
    {
        // Adding i * 100 to an hhmmss number moves it on by i minutes: 93000, 93100, 93200. This
        // holds up to 30 bars; the 31st would be 96000, a minute 60.
        std::vector<Bar> bars;
        for (int i = 0; i < count; ++i)
            bars.emplace_back(20240105, 93000 + i * 100, 10.0, 11.0, 9.5, 10.5, 100 + i);
        return serialize(bars);
    }

private Q_SLOTS:
    void kinds_data()
    {
        // The kind travels as an int, so the enum needs no metatype of its own; a failing row
        // therefore prints numbers, not names.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        const auto row = [](const char *name, const QString &text, FeedTextKind kind) {
            QTest::newRow(name) << text << int(kind);
        };
        row("error reply", "error VNM 01", FeedTextKind::ErrorReply);
        // The opening word decides before the bracket does, otherwise this reply would be taken
        // for depth.
        row("error before depth", "error [x] 01", FeedTextKind::ErrorReply);
        row("analytics", "ana20240105|b;FPT", FeedTextKind::Analytics);
        // The prefix alone does not make a text analytics: these eight characters fall through to
        // the later kinds, and the next row shows that the bracket is then looked at as usual.
        row("short ana goes on to bar lines", "ana12345", FeedTextKind::BarLines);
        row("short ana with a bracket is depth", "ana[1|2", FeedTextKind::Depth);
        row("signals", "siggen0|20240105-093000|N", FeedTextKind::Signals);
        row("bare siggen is ignored", "siggen", FeedTextKind::Ignored);
        row("logout", "logout now", FeedTextKind::SignOut);
        row("depth with levels", "VNM[1|2|3|4", FeedTextKind::Depth);
        row("depth with totals", "VNM{1|2|3|4|5|6", FeedTextKind::Depth);
        row("dashboard", "dashboard20240105|d1up;FPT,VNM", FeedTextKind::Dashboard);
        // The prefix must win here too: a bracket typed in a note does not turn a dashboard into
        // depth.
        row("dashboard with a bracket in a note",
            "dashboard20240105|d1up;FPT,VNM|note;[watch] VN30", FeedTextKind::Dashboard);
        // What stands before the first bracket is a whole bar line and more, not a code. Were this
        // text taken for depth, the good bar lines on both sides of the stray one would be lost.
        row("bar lines with a stray line holding a bracket",
            "240105093000;VNM;1;2;1;2;100\nVNM[stray\n240105093100;VNM;2;3;2;3;100",
            FeedTextKind::BarLines);
        // Depth needs a code directly before the bracket; a blank inside that part, or nothing
        // there as in the next row, rules it out.
        row("a bracket after a text that is no code", "1 2[3|4", FeedTextKind::BarLines);
        row("a bracket at the start", "[1|2|3|4", FeedTextKind::BarLines);
        row("bar lines", "240105093000;VNM;1;2;1;2;100", FeedTextKind::BarLines);
    }
    void kinds()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QCOMPARE(int(feedTextKind(text)), kind);
    }

    void frames_data()
    {
        // Rows with read false leave the code empty and the bars at 0; frames() does not compare
        // these two for them.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("bars");
        const QByteArray three = records(3);
        QTest::newRow("raw") << "VNM\n" + three << true << "VNM" << 3;
        QTest::newRow("zlib") << zlibCompress("VNM\n" + three) << true << "VNM" << 3;
        QTest::newRow("world code loses its 1") << "1US30\n" + three << true << "US30" << 3;
        // 78 01 can open a zlib stream too, but here it is read as plain text, so the code is the
        // three characters before the newline. The length 4 is given so that the array is exactly
        // these bytes.
        QTest::newRow("78 01 is not inflated") << QByteArray("\x78\x01X\n", 4) + three << true
                                               << QString::fromLatin1("\x78\x01X") << 3;
        // The newline ends the code, so a frame of a code line alone is readable and has zero
        // bars, while the next row, without the newline, has no code to return.
        QTest::newRow("no bars") << QByteArray("VNM\n") << true << "VNM" << 0;
        QTest::newRow("no newline") << QByteArray("VNM") << false << QString() << 0;
        // A record takes 28 bytes, so 50 bytes are one record and 22 bytes of the next. The whole
        // frame is refused; the complete first record is not handed out.
        QTest::newRow("partial record") << "VNM\n" + three.left(50) << false << QString() << 0;
        QTest::newRow("damaged zlib")
            << zlibCompress("VNM\n" + three).left(20) << false << QString() << 0;
        // A frame of about 16 KB that inflates to 16 MB of invalid records: far beyond any
        // history frame, so it is refused before a record is decoded.
        QTest::newRow("zlib beyond the frame cap")
            << zlibCompress("VNM\n" + QByteArray(qsizetype(16) * 1024 * 1024 / 28 * 28, '\0'))
            << false << QString() << 0;
        // Sent as it is, a frame holds no more than an inflated one may.
        const QByteArray atCap = "VNM\n" + QByteArray((kFeedFrameCap - 4) / 28 * 28, '\0');
        // The 4 is the length of the code line. The division rounds down to whole records, so the
        // frame ends at the cap or less than 28 bytes below it. Its zero-filled records are
        // invalid, which gives a readable frame without bars.
        QTest::newRow("raw at the frame cap") << atCap << true << "VNM" << 0;
        // One more record of 28 bytes always passes the cap, as fewer than 28 were left. The
        // records are still whole, so only the size can be the reason for the refusal.
        QTest::newRow("raw beyond the frame cap")
            << atCap + records(1) << false << QString() << 0;
        // A frame within the cap of invalid records and a valid one: only the valid bar is kept.
        QTest::newRow("invalid records then a valid one")
            << zlibCompress("VNM\n" + QByteArray(28 * 100000, '\0') + records(1)) << true << "VNM"
            << 1;
    }
    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, read);
        QFETCH(QString, code);
        QFETCH(int, bars);
        const auto result = readBarFrame(frame);
        QCOMPARE(result.has_value(), read);
        // A refused frame has no result to look into; reading through the empty optional below
        // would be undefined.
        if (!read)
            return;
        QCOMPARE(result->code, code);
        QCOMPARE(int(result->bars.size()), bars);
    }

    void errorReplies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code"); // empty: ignored
        QTest::newRow("three parts") << "error VNM 01"
                                     << "VNM";
        // The last part decides as well: with 01 the same code is returned, with 03 the reply is
        // ignored.
        QTest::newRow("ends in 03") << "error VNM 03"
                                    << "";
        QTest::newRow("two parts") << "error VNM"
                                   << "";
        QTest::newRow("four parts") << "error VNM 01 x"
                                    << "";
        // Both spellings of a world code must lead to the same instrument name, so the leading 1
        // is dropped when present and not required.
        QTest::newRow("world code as sent") << "error 1US30 01"
                                            << "US30";
        QTest::newRow("world code without its 1") << "error US30 01"
                                                  << "US30";
    }
    void errorReplies()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        // An ignored reply gives no value, which becomes the empty string here to match the
        // table's empty code.
        QCOMPARE(errorReplyCode(text).value_or(QString()), code);
    }

    void depthMessages()
    {
        // The bracket both ends the code and tells the form: a square one opens levels, a curly
        // one opens fields with totals. The fields stay texts, split at the bars.
        const DepthMessage levels = readDepthMessage("VNM[10.5|100|10.6|200");
        QCOMPARE(levels.code, "VNM");
        QVERIFY(!levels.withTotals);
        QCOMPARE(levels.fields, QStringList({"10.5", "100", "10.6", "200"}));
        const DepthMessage totals = readDepthMessage("VN30F1M{1|2|3|4|5|6");
        QCOMPARE(totals.code, "VN30F1M");
        QVERIFY(totals.withTotals);
        QCOMPARE(totals.fields.size(), 6);
    }

    void barLines_data()
    {
        // bars: "key dateTime close volume" per bar, in delivery order.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bars");
        // The second VNM line joins the first one's list although a US30 line lies between them,
        // so US30 comes last in the result.
        QTest::newRow("keys in order of first appearance, bars in line order")
            << "240105093000;VNM;1;2;1;1.5;100\n240105093000;1US30;5;6;4;5.5;7\n"
               "240105093100;VNM;1;2;1;1.75;200"
            << QStringList{"VNM 20240105093000 1.5 100", "VNM 20240105093100 1.75 200",
                           "1US30 20240105093000 5.5 7"};
        // The hour has lost its leading zero: 24010593000 is 240105 and 93000, which must be read
        // as 09:30:00.
        QTest::newRow("time before ten with five digits")
            << "24010593000;VNM;1;2;1;1.5;100" << QStringList{"VNM 20240105093000 1.5 100"};
        QTest::newRow("volume 0 is skipped") << "240105093000;VNM;1;2;1;1.5;0" << QStringList();
        QTest::newRow("time above 235959 is skipped")
            << "240105236000;VNM;1;2;1;1.5;9" << QStringList();
        QTest::newRow("other field counts are skipped")
            << "240105093000;VNM;1;2;1;1.5\n240105093000;VNM;1;2;1;1.5;9;9" << QStringList();
        QTest::newRow("a short date field drops its line only")
            << "240105;VNM;1;2;1;1.5;9\n240105093000;FPT;1;2;1;1.5;9"
            << QStringList{"FPT 20240105093000 1.5 9"};
        QTest::newRow("a price that is no number drops its line only")
            << "240105093000;VNM;1;x;1;1.5;9\n240105093000;FPT;1;2;1;1.5;9"
            << QStringList{"FPT 20240105093000 1.5 9"};
        QTest::newRow("a volume that is no integer drops its line only")
            << "240105093000;VNM;1;2;1;1.5;9.5\n240105093000;FPT;1;2;1;1.5;9"
            << QStringList{"FPT 20240105093000 1.5 9"};
        // Common text conversions accept nan and inf as numbers, so a successful conversion is not
        // proof of a usable price.
        QTest::newRow("nan, inf and -inf prices drop their lines only")
            << "240105093000;VNM;nan;2;1;1.5;9\n240105093000;VNM;1;inf;1;1.5;9\n"
               "240105093000;VNM;1;2;1;-inf;9\n240105093000;VNM;1;2;1;INF;9\n"
               "240105093000;FPT;1;2;1;1.5;9"
            << QStringList{"FPT 20240105093000 1.5 9"};
        // The first date has 26 digits and overflows 64 bits; the second has 13 and would fit, so
        // the length itself must be checked.
        QTest::newRow("a date field longer than yymmddhhmmss drops its line only")
            << "24010599999999999999999999;VNM;1;2;1;1.5;9\n2401050930001;VNM;1;2;1;1.5;9\n"
               "240105093000;FPT;1;2;1;1.5;9"
            << QStringList{"FPT 20240105093000 1.5 9"};
        // 096000 and 093060 are both below 235959, so comparing the time as one number would let
        // them through; minute and second need their own limits.
        QTest::newRow("a minute or second beyond 59, a month 13 drop their lines")
            << "240105096000;VNM;1;2;1;1.5;9\n240105093060;VNM;1;2;1;1.5;9\n"
               "241305093000;VNM;1;2;1;1.5;9"
            << QStringList();
        QTest::newRow("a price with blanks or a hexadecimal volume drops its line")
            << "240105093000;VNM;1; 2;1;1.5;9\n240105093000;VNM;1;2;1;1.5;0x9" << QStringList();
        QTest::newRow("a price beyond single precision drops its line only")
            << "240105093000;VNM;1;2;1;1e39;9\n240105093000;VNM;1;2;-1e39;1.5;9\n"
               "240105093000;FPT;1;2;1;1.5;9"
            << QStringList{"FPT 20240105093000 1.5 9"};
        // 4294967295 is the largest unsigned 32-bit number and must survive; one more would wrap
        // to 0 in such a field.
        QTest::newRow("a volume a record cannot hold drops its line only")
            << "240105093000;VNM;1;2;1;1.5;-9\n240105093000;VNM;1;2;1;1.5;4294967296\n"
               "240105093000;FPT;1;2;1;1.5;4294967295"
            << QStringList{"FPT 20240105093000 1.5 4294967295"};
        // 3e38 still fits single precision, so this limit is a separate one: 9999999.5 passes and
        // 10000000 does not.
        QTest::newRow("a price below 0 or not below the ceiling drops its line only, whatever its field")
            << "240105093000;VNM;1e30;2;1;1.5;9\n240105093000;VNM;1;2;1;3e38;9\n"
               "240105093000;VNM;1;2;123456789012345678901234567890;1.5;9\n"
               "240105093000;VNM;1;10000000;1;1.5;9\n240105093000;VNM;1;2;1;-1.5;9\n"
               "240105093000;FPT;1;9999999.5;1;1.5;9"
            << QStringList{"FPT 20240105093000 1.5 9"};
        QTest::newRow("a signed volume drops its line only")
            << "240105093000;VNM;1;2;1;1.5;+100\n240105093000;FPT;1;2;1;1.5;100"
            << QStringList{"FPT 20240105093000 1.5 100"};
        QTest::newRow("an exponent price is a number")
            << "240105093000;VNM;1;2e0;1;1.5;9" << QStringList{"VNM 20240105093000 1.5 9"};
        QTest::newRow("empty or signed date field")
            << ";VNM;1;2;1;1.5;9\n-240105093000;VNM;1;2;1;1.5;9" << QStringList();
    }
    void barLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, bars);
        const BarLineBatch batch = readBarLines(text);
        // Keys and bar lists are parallel, the list at k belonging to the key at k; equal sizes
        // keep the indexing below in range.
        QCOMPARE(batch.keys.size(), qsizetype(batch.bars.size()));
        QStringList got;
        // The bars are flattened key by key, so the comparison covers grouping and order as well
        // as values. Only time, close and volume are written out.
        for (qsizetype k = 0; k < batch.keys.size(); ++k)
            for (const Bar &bar : batch.bars[size_t(k)])
                got << QStringLiteral("%1 %2 %3 %4")
                           .arg(batch.keys[k])
                           .arg(bar.mDateTime)
                           .arg(bar.mClose)
                           .arg(bar.mVolume);
        QCOMPARE(got, bars);
    }
};

// The tests need no window, so a core application is enough. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstFeedMessages)
#include "tst_feed_messages.moc"
