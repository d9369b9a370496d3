#include "core/core_state.h"
#include "core/wall_clock.h"
#include "market/adjustment.h"
#include "market/download.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "common/bar_samples.h"
#include "common/disk_hold.h"
#include "common/doc_files.h"
#include "common/reply_host.h"
#include "common/zlib_compress.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

// A reply that breaks off before its end is no answer for any reader of the market's replies:
// a price adjustment cut inside its string files no part of a price and leaves the day due, a
// history reply cut short merges no bar, a download cut short leaves the file held before, even
// where what arrived reads as a whole stream.
class TstCutReplies : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    ReplyHost mHost;

    // How the body goes out: its length announced, the length one part of it, or chunked.
    enum class Way { Whole, Cut, LongerLength, ChunkedWithoutEnd, Chunked };

    static QByteArray reply(const QByteArray &body, Way way, qsizetype cutAt = -1)
    {
        const QByteArray length = "Content-Length";
        switch (way) {
        case Way::Whole:
            return ReplyHost::head(200, {{length, QByteArray::number(body.size())}}) + body;
        case Way::Cut:
            return ReplyHost::head(200, {{length, QByteArray::number(body.size())}}) +
                   body.left(cutAt);
        case Way::LongerLength:
            return ReplyHost::head(200, {{length, QByteArray::number(body.size() + 10)}}) + body;
        case Way::ChunkedWithoutEnd:
        case Way::Chunked: {
            QByteArray text = ReplyHost::head(200, {{"Transfer-Encoding", "chunked"}});
            for (qsizetype at = 0; at < body.size(); at += 5)
                text += ReplyHost::chunk(body.mid(at, 5));
            return way == Way::Chunked ? text + "0\r\n\r\n" : text;
        }
        }
        return {};
    }

    static void addWays(const char *what, const QByteArray &body, qsizetype cutAt)
    {
        QTest::addRow("%s: whole", what) << reply(body, Way::Whole) << true;
        QTest::addRow("%s: chunked, whole", what) << reply(body, Way::Chunked) << true;
        QTest::addRow("%s: cut at byte %lld", what, qlonglong(cutAt))
            << reply(body, Way::Cut, cutAt) << false;
        QTest::addRow("%s: all of it, its length longer", what)
            << reply(body, Way::LongerLength) << false;
        QTest::addRow("%s: all of it, chunked without the end", what)
            << reply(body, Way::ChunkedWithoutEnd) << false;
    }

    QByteArray stored(const QString &name) const { return fileBytes(mDir.filePath(name)); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QVERIFY(writeFileBytes(mDir.filePath(name), bytes));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_cut_replies"));
        QVERIFY(mDir.isValid());
        coreState().mDir = mDir.path();
        coreState().feedConnected = [] { return true; };
        QVERIFY2(mHost.start(), qPrintable(mHost.errorString()));
        mHost.trustInProgramSettings();
        marketState().mServerHost = mHost.host();
        marketState().mToken = QStringLiteral("token");
        // A relay to move to, were a reply taken for no answer.
        marketState().mRelayList = {mHost.host(), QStringLiteral("127.0.0.3:9")};
    }

    void anAdjustmentIsTakenWhole_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("whole");
        const QByteArray body = "\"20261210;VNM,61.2\\n20261211;QQQ,25.35\"";
        addWays("adjustments", body, body.indexOf("25.35") + 1);
        // A body that ends where the string should go on is no string, whatever its length says.
        QTest::newRow("adjustments: a string without its end")
            << reply(body.chopped(1), Way::Whole) << false;
        QTest::newRow("adjustments: a string without its start")
            << reply(body.mid(1), Way::Whole) << false;
        QTest::newRow("adjustments: a quote alone") << reply("\"", Way::Whole) << false;
    }
    void anAdjustmentIsTakenWhole()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, whole);
        QFile::remove(mDir.filePath("adjustment"));
        MarketState &app = marketState();
        app.mSymAdjInfo.clear();
        app.mYmdAdj = 0;
        app.m_yyyymmddAdjInfoUpdate = 0;
        mHost.answer(reply);
        const ScopedWallClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0),
                                              QTimeZone(7 * 3600)));
        QCOMPARE(QCoro::waitFor(updateAdjInfo()), whole);
        QCOMPARE(app.m_yyyymmddAdjInfoUpdate, whole ? qint64(20261215) : qint64(0));
        QCOMPARE(app.mSymAdjInfo.count(QStringLiteral("QQQ")), whole ? 1U : 0U);
        if (whole)
            QCOMPARE(app.mSymAdjInfo.at(QStringLiteral("QQQ")).mRefPrice, 25.35);
        QCOMPARE(stored("adjustment"),
                 whole ? QByteArray("\n20261210;VNM,61.2\n20261211;QQQ,25.35") : "(none)");
    }

    // A file past its bound of 500 lines is shortened to its newest 250 on the disk thread, and
    // the lines of the reply are appended only once that file is in place: none is lost to it.
    void aLongAdjustmentFileIsShortenedBeforeTheAppend_data()
    {
        QTest::addColumn<int>("count");     // lines in the file before
        QTest::addColumn<int>("kept");      // lines after, the reply's line included
        QTest::addColumn<int>("firstKept"); // the number of the oldest line kept
        QTest::newRow("at its bound: kept whole") << 500 << 501 << 0;
        QTest::newRow("one past: the newest 250") << 501 << 251 << 251;
    }
    void aLongAdjustmentFileIsShortenedBeforeTheAppend()
    {
        QFETCH(int, count);
        QFETCH(int, kept);
        QFETCH(int, firstKept);
        QStringList lines;
        for (int k = 0; k < count; ++k)
            lines << QStringLiteral("20190101;C%1,1.5").arg(k);
        const QByteArray before = lines.join('\n').toUtf8();
        write("adjustment", before);
        MarketState &app = marketState();
        app.mSymAdjInfo.clear();
        app.mYmdAdj = 0;
        app.m_yyyymmddAdjInfoUpdate = 0;
        mHost.answer(reply("\"20261211;QQQ,25.35\"", Way::Whole));
        const ScopedWallClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0),
                                              QTimeZone(7 * 3600)));
        auto hold = std::make_unique<DiskHold>();
        QCoro::Task<bool> update = updateAdjInfo();
        QTest::qWait(50);
        // A file within its bound takes the reply's line at once (an append, no sync).
        if (kept <= count)
            QVERIFY2(stored("adjustment") == before, "the file was written on the interface thread");
        hold.reset();
        QVERIFY(QCoro::waitFor(std::move(update)));
        const QStringList after = QString::fromUtf8(stored("adjustment")).split('\n');
        QCOMPARE(after.size(), kept);
        QCOMPARE(after.first(), QStringLiteral("20190101;C%1,1.5").arg(firstKept));
        QCOMPARE(after.last(), QStringLiteral("20261211;QQQ,25.35"));
        QCOMPARE(app.mSymAdjInfo.count(QStringLiteral("C0")), 1U); // every line was read first
    }

    void aHistoryReplyIsMergedWhole_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("whole");
        const QByteArray body = zlibCompress(serialize(sampleMinutes(20261215, 1000, 1059)));
        addWays("history", body, body.size() / 2);
    }
    void aHistoryReplyIsMergedWhole()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, whole);
        mHost.answer(reply);
        auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
        symbol->mT1Bars = {sampleBar(20261201100000)};
        const ScopedWallClock clock(QDateTime(QDate(2026, 12, 15), QTime(11, 0),
                                              QTimeZone(7 * 3600)));
        QCoro::waitFor(symbol->sendHistoryCmd(QString(), false));
        QCOMPARE(symbol->mT1Bars.size(), whole ? size_t(61) : size_t(1));
    }

    void aDownloadIsStoredWhole_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("whole");
        const QByteArray body = gzipCompress(serialize(sampleMinutes(20261215, 900, 1400)));
        addWays("download", body, body.size() - 3);
    }
    void aDownloadIsStoredWhole()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, whole);
        mHost.answer(reply);
        write("VNM", "old");
        QCOMPARE(QCoro::waitFor(downloadFile(QStringLiteral("data"), QStringLiteral("VNM.gz"))),
                 whole);
        QCOMPARE(stored("VNM"), whole ? serialize(sampleMinutes(20261215, 900, 1400))
                                      : QByteArray("old"));
        // The server answered: the host in use stays.
        QCOMPARE(marketState().mServerHost, mHost.host());
        marketState().mServerHost = mHost.host();
        QCOMPARE(QDir(mDir.path()).entryList({"VNM*"}, QDir::Files), QStringList{"VNM"});
    }

    // What was written of a download that is not stored is dropped on the disk thread: closing
    // a discarded file of hundreds of megabytes holds a thread while the kernel frees them. The
    // download ends once it is dropped.
    void aDiscardedDownloadClosesOnTheDiskThread_data()
    {
        QTest::addColumn<QByteArray>("reply");
        const QByteArray plain = serialize(sampleMinutes(20261215, 900, 1400));
        const QByteArray body = gzipCompress(plain);
        QTest::newRow("cut short") << reply(body, Way::Cut, body.size() / 2);
        QTest::newRow("a stream with stray bytes after it") << reply(body + "xy", Way::Whole);
        QTest::newRow("no gzip stream") << reply(plain, Way::Whole);
    }
    void aDiscardedDownloadClosesOnTheDiskThread()
    {
        QFETCH(QByteArray, reply);
        mHost.answer(reply);
        write("VNM", "old");
        const qsizetype asked = mHost.requests().size();
        std::optional<QCoro::Task<bool>> download;
        {
            DiskHold hold;
            download.emplace(downloadFile(QStringLiteral("data"), QStringLiteral("VNM.gz")));
            QTRY_COMPARE(mHost.requests().size(), asked + 1);
            QTest::qWait(300); // the reply has long ended
            QVERIFY(!download->isReady());
        }
        QCOMPARE(QCoro::waitFor(std::move(*download)), false);
        QCOMPARE(stored("VNM"), QByteArray("old"));
        QCOMPARE(QDir(mDir.path()).entryList({"VNM*"}, QDir::Files), QStringList{"VNM"});
    }
};

QTEST_GUILESS_MAIN(TstCutReplies)
#include "tst_cut_replies.moc"
