#include "core/core_state.h"
#include "core/file_work.h"
#include "core/secure_file.h"
#include "common/disk_hold.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The encrypted stores' writes: what is written reads back on the device, and a write aside
// leaves the old file whole until the disk thread has put the new one in place.
class TstSecureWrite : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

    QString path(const QString &name) const { return mDir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        coreState().mDir = mDir.path();
        coreState().mDeviceID = QStringLiteral("3f2a-91c0-device");
    }

    void aWriteReadsBack_data()
    {
        QTest::addColumn<bool>("aside");
        QTest::newRow("at once") << false;
        QTest::newRow("aside") << true;
    }
    void aWriteReadsBack()
    {
        QFETCH(bool, aside);
        QFile::remove(path("analytics.md5"));
        const QStringList lines{"20240105|b;FPT|ds", "", "Đà Nẵng"};
        if (aside)
            QVERIFY(QCoro::waitFor(writeSecurelyAside(lines, "analytics.md5")));
        else
            writeSecurely(lines, "analytics.md5");
        QVERIFY(QFile::exists(path("analytics.md5")));
        QCOMPARE(readSecurely("analytics.md5"), lines);
    }

    // A write aside waits for no disk: its lines are taken at once, the old file stays whole and
    // readable until the disk thread replaces it, and two writes land in the order made.
    void aWriteAsideWaitsForNoDisk()
    {
        writeSecurely({"old"}, "gensigs.md5");
        auto hold = std::make_unique<DiskHold>();
        QStringList lines{"first"};
        QCoro::Task<bool> first = writeSecurelyAside(lines, "gensigs.md5");
        lines = QStringList{"second"};
        QCoro::Task<bool> second = writeSecurelyAside(lines, "gensigs.md5");
        lines.clear();
        QVERIFY(isFileInWork(path("gensigs.md5")));
        QTest::qWait(50);
        QCOMPARE(readSecurely("gensigs.md5"), QStringList{"old"});
        hold.reset();
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QVERIFY(!isFileInWork(path("gensigs.md5")));
        QCOMPARE(readSecurely("gensigs.md5"), QStringList{"second"});
    }
};

QTEST_GUILESS_MAIN(TstSecureWrite)
#include "tst_secure_write.moc"
