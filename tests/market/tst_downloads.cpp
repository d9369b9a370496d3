#include "core/core_state.h"
#include "core/file_work.h"
#include "core/readers/sym_list.h"
#include "market/bar_file.h"
#include "market/download.h"
#include "market/market_state.h"
#include "common/devserver.h"
#include "common/disk_hold.h"
#include "common/doc_files.h"
#include "common/zlib_compress.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Storing a downloaded file: each kind of file inflates under a cap that fits it, and whatever
// is refused leaves the file held before as it was.
class TstDownloads : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    DevServerFixture mServer;

    QByteArray stored(const QString &name) const { return fileBytes(mDir.filePath(name)); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QVERIFY(writeFileBytes(mDir.filePath(name), bytes));
    }

    // Bytes of the given length that compress as well as a hostile file would.
    static QByteArray filler(qsizetype size, const QByteArray &line)
    {
        QByteArray bytes;
        bytes.reserve(size);
        while (bytes.size() < size)
            bytes += line;
        return bytes.left(size);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        coreState().mDir = mDir.path();
        QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_downloads"));
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        mServer.trustInProgramSettings();
        marketState().mServerHost = mServer.host();
        marketState().mToken = mServer.demoToken();
    }

    void caps_data()
    {
        QTest::addColumn<QString>("name"); // as the server names it
        QTest::addColumn<QString>("local");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<bool>("storesIt");

        const QByteArray line = "AAA,An Phat,AAA,HOSE,\n";
        QTest::newRow("symbol descriptions of a few thousand codes")
            << "syminfo.gz" << "syminfo" << filler(300 * 1024, line) << true;
        QTest::newRow("symbol descriptions of three megabytes")
            << "syminfo.gz" << "syminfo" << filler(3 * 1024 * 1024, line) << false;
        QTest::newRow("symbol list of a few thousand codes")
            << "symlist.gz" << "symlist" << filler(40 * 1024, "VNM,") << true;
        QTest::newRow("symbol list of one megabyte")
            << "symlist.gz" << "symlist" << filler(1024 * 1024, "VNM,") << false;
        const qsizetype fifteenBound = downloadCap("US30.m15");
        QTest::newRow("fifteen-minute file at its bound")
            << "1US30.m15.gz" << "US30.m15" << QByteArray(fifteenBound, '\x01') << true;
        QTest::newRow("fifteen-minute file beyond its bound")
            << "1US30.m15.gz" << "US30.m15"
            << QByteArray(fifteenBound + BarFile::kRecordSize, '\x01') << false;
    }
    void caps()
    {
        QFETCH(QString, name);
        QFETCH(QString, local);
        QFETCH(QByteArray, plain);
        QFETCH(bool, storesIt);
        write(local, "old");
        write(local + ".gz", "old gz");
        const QByteArray gz = gzipCompress(plain);
        QCOMPARE(QCoro::waitFor(storeDownload(name, gz, true)), storesIt);
        QCOMPARE(stored(local) == plain, storesIt);
        QCOMPARE(stored(local + ".gz") == gz, storesIt);
        if (!storesIt) {
            QCOMPARE(stored(local), QByteArray("old"));
            QCOMPARE(stored(local + ".gz"), QByteArray("old gz"));
        }
    }

    // The bound of a bar file is the most records its kind can hold: one a minute, or one a
    // quarter hour, from the first date a bar may carry to today.
    void barFileBounds()
    {
        const qint64 days = QDate(2006, 1, 1).daysTo(QDate::currentDate()) + 1;
        QCOMPARE(qint64(downloadCap("VNM")), days * 1440 * BarFile::kRecordSize);
        QCOMPARE(qint64(downloadCap("VNM.m15")), days * 96 * BarFile::kRecordSize);
    }

    void damagedStreamsKeepTheOldFile_data()
    {
        QTest::addColumn<QByteArray>("gz");
        const QByteArray gz = gzipCompress(QByteArray(100000, '\x02'));
        QTest::newRow("truncated") << gz.left(gz.size() / 2);
        QTest::newRow("stray bytes after it") << gz + "xy";
        QTest::newRow("no gzip") << QByteArray("plain text");
    }
    void damagedStreamsKeepTheOldFile()
    {
        QFETCH(QByteArray, gz);
        write("VNM", "old");
        QVERIFY(!QCoro::waitFor(storeDownload("VNM.gz", gz, false)));
        QCOMPARE(stored("VNM"), QByteArray("old"));
    }

    // A download goes to its file as it arrives: a body that comes a few kilobytes at a time is
    // stored whole; one cut short, or one that inflates past its cap on the way, leaves the file
    // held before as it was.
    void downloadedAsItArrives_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fault"); // "HALF": half the body's size; "CAP": the file's cap
        QTest::addColumn<bool>("whole");
        QTest::newRow("a few kilobytes at a time") << "VNM.gz" << "pace /download 4096 1" << true;
        QTest::newRow("cut off halfway") << "VNM.gz" << "pace /download 4096 1 HALF cut" << false;
        QTest::newRow("a file at its cap") << "symlist.gz" << "download-fill CAP" << true;
        QTest::newRow("a file one byte over its cap")
            << "symlist.gz" << "download-fill CAP+1" << false;
    }
    void downloadedAsItArrives()
    {
        QFETCH(QString, name);
        QFETCH(QString, fault);
        QFETCH(bool, whole);
        const QString local = name.chopped(3);
        const QString dir = name.startsWith("symlist") ? QString() : QStringLiteral("data");
        QCOMPARE(mServer.control("reset"), QStringLiteral("ok"));
        QVERIFY(QCoro::waitFor(downloadFile(dir, name, true)));
        const QByteArray gz = stored(name);
        QFile::remove(mDir.filePath(name));
        fault.replace("HALF", QString::number(gz.size() / 2));
        fault.replace("CAP+1", QString::number(downloadCap(local) + 1));
        fault.replace("CAP", QString::number(downloadCap(local)));
        QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        const QByteArray expected = fault.startsWith("download-fill")
                                        ? QByteArray(downloadCap(local), '\x01')
                                        : stored(local);
        write(local, "old");
        QCOMPARE(QCoro::waitFor(downloadFile(dir, name)), whole);
        QCOMPARE(stored(local), whole ? expected : QByteArray("old"));
        QFile::remove(mDir.filePath(local));
    }

    // A download names a plain file of the documents folder or nothing: a name that climbs out
    // of it, names a folder or a hidden file, or is no ".gz" name is refused, and no file is
    // written anywhere.
    void aNameOfNoPlainFileIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("the folder above") << "../VNM.gz";
        QTest::newRow("two folders above") << "../../VNM.gz";
        QTest::newRow("a sub-folder") << "data/VNM.gz";
        QTest::newRow("an absolute path") << "/tmp/VNM.gz";
        QTest::newRow("a backslash") << "..\\VNM.gz";
        QTest::newRow("a hidden file") << ".VNM.gz";
        QTest::newRow("only the ending") << ".gz";
        QTest::newRow("the folder itself") << "..gz";
        QTest::newRow("no gzip name") << "VNM";
        QTest::newRow("nothing") << "";
        QTest::newRow("a world code climbing out") << "1../VNM.gz";
    }
    void aNameOfNoPlainFileIsRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir outer;
        QVERIFY(outer.isValid());
        QVERIFY(QDir(outer.path()).mkpath("docs/data"));
        const QString docs = outer.filePath("docs");
        const std::optional<QString> kept = coreState().mDir;
        coreState().mDir = docs;
        const bool stored = QCoro::waitFor(storeDownload(name, gzipCompress("VNM,FPT"), true));
        coreState().mDir = kept;
        QVERIFY(!stored);
        QDirIterator files(outer.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
    }

    // The sync and rename of a stored file run beside the interface thread: until they are done
    // the old file stays in place and counts as in work, and the store completes after them.
    void theCommitRunsBesideTheInterfaceThread()
    {
        write("VNM", "old");
        const QByteArray plain = filler(28 * 5000, QByteArray(28, '\x03'));
        DiskHold hold;
        QCoro::Task<bool> store = storeDownload("VNM.gz", gzipCompress(plain), false);
        QTRY_VERIFY(isFileInWork(mDir.filePath("VNM")));
        QCOMPARE(stored("VNM"), QByteArray("old"));
        hold.release();
        QVERIFY(QCoro::waitFor(std::move(store)));
        QVERIFY(!isFileInWork(mDir.filePath("VNM")));
        QCOMPARE(stored("VNM"), plain);
    }

    // The file is replaced before its ".gz": a stop between the two leaves a ".gz" older than
    // its file, whose size the next download sends, so that the server sends the file again;
    // never a new ".gz" beside the old file, which the server would answer as up to date.
    void theFileIsCommittedBeforeItsGz()
    {
        write("symlist", "old");
        write("symlist.gz", "old gz");
        const QByteArray plain = filler(40 * 1024, "VNM,");
        const QByteArray gz = gzipCompress(plain);
        const QString file = mDir.filePath("symlist");
        const QString kept = mDir.filePath("symlist.gz");
        DiskHold hold;
        QCoro::Task<bool> store = storeDownload("symlist.gz", gz, true);
        QTRY_VERIFY(isFileInWork(file) || isFileInWork(kept));
        QVERIFY(isFileInWork(file));
        QVERIFY(!isFileInWork(kept));
        QCOMPARE(stored("symlist.gz"), QByteArray("old gz"));
        hold.release();
        QVERIFY(QCoro::waitFor(std::move(store)));
        QCOMPARE(stored("symlist"), plain);
        QCOMPARE(stored("symlist.gz"), gz);
    }

    // A file that other work holds (an adjustment rewriting it) is replaced by a download only
    // once that work has ended: the other work's commit would put its older history back over
    // the download.
    void aDownloadWaitsForTheFilesWork()
    {
        write("VNM", "old");
        const QByteArray plain = filler(28 * 500, QByteArray(28, '\x04'));
        auto adjusting = std::make_unique<FileWork>(mDir.filePath("VNM"));
        QCoro::Task<bool> store = storeDownload("VNM.gz", gzipCompress(plain), false);
        QTest::qWait(150);
        QVERIFY(!store.isReady());
        QCOMPARE(stored("VNM"), QByteArray("old"));
        adjusting.reset();
        QVERIFY(QCoro::waitFor(std::move(store)));
        QCOMPARE(stored("VNM"), plain);
        QVERIFY(!isFileInWork(mDir.filePath("VNM")));
    }
};

QTEST_GUILESS_MAIN(TstDownloads)
#include "tst_downloads.moc"
