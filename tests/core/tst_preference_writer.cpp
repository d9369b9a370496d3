#include "core/file_work.h"
#include "core/preferences.h"
#include "common/disk_hold.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The preference store's one writer: a change is read back at once and reaches the file only on
// the disk thread, so a held disk holds no change made on the interface thread.
class TstPreferenceWriter : public QObject
{
    Q_OBJECT

    // The store's file as the disk holds it, read past QSettings (whose objects share what is
    // not yet written).
    static QByteArray onDisk()
    {
        QFile file(QSettings().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool await(QCoro::Task<bool> task) { return QCoro::waitFor(std::move(task)); }

private Q_SLOTS:
    // QSettings reads and writes nothing for a program that names no organization.
    void initTestCase() { QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell")); }
    void init()
    {
        preferences::remove(QStringLiteral("held"));
        preferences::remove(QStringLiteral("other"));
        QVERIFY(preferences::storeNow());
    }

    // What a screen sets is what it reads back at once, while the write waits for the disk.
    void aChangeIsReadAtOnceAndStoredOnTheDiskThread_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::newRow("a value") << false;
        QTest::newRow("a removal") << true;
    }
    void aChangeIsReadAtOnceAndStoredOnTheDiskThread()
    {
        QFETCH(bool, removal);
        preferences::set(QStringLiteral("held"), QStringLiteral("old"));
        QVERIFY(preferences::storeNow());
        QVERIFY(onDisk().contains("held=old"));

        auto hold = std::make_unique<DiskHold>();
        if (removal)
            preferences::remove(QStringLiteral("held"));
        else
            preferences::set(QStringLiteral("held"), QStringLiteral("new"));
        QCOMPARE(preferences::contains(QStringLiteral("held")), !removal);
        QCOMPARE(preferences::value(QStringLiteral("held"), QStringLiteral("none")).toString(),
                 removal ? QStringLiteral("none") : QStringLiteral("new"));
        QVERIFY(isFileInWork(preferences::storePath()));
        QTest::qWait(50);
        QVERIFY2(onDisk().contains("held=old"), "the store was written off the disk thread");

        hold.reset();
        QTRY_VERIFY(!isFileInWork(preferences::storePath()));
        QCOMPARE(onDisk().contains("held=old"), false);
        QCOMPARE(onDisk().contains("held=new"), !removal);
        QCOMPARE(QSettings().contains(QStringLiteral("held")), !removal);
    }

    // Changes of one key land in the order they were made, however many wait for the disk.
    void theLastChangeLands()
    {
        auto hold = std::make_unique<DiskHold>();
        preferences::set(QStringLiteral("held"), 1);
        preferences::set(QStringLiteral("other"), QStringLiteral("x"));
        preferences::set(QStringLiteral("held"), 2);
        preferences::remove(QStringLiteral("other"));
        QCoro::Task<bool> written = preferences::stored();
        hold.reset();
        QVERIFY(await(std::move(written)));
        QVERIFY(onDisk().contains("held=2"));
        QVERIFY(!onDisk().contains("other="));
    }

    // Once a change is stored, the store is what is read: a change another writer made to the
    // store after it is not hidden by the one handed over before.
    void aStoredChangeIsReadFromTheStore()
    {
        preferences::set(QStringLiteral("held"), QStringLiteral("mine"));
        QVERIFY(await(preferences::stored()));
        {
            QSettings other;
            other.setValue(QStringLiteral("held"), QStringLiteral("theirs"));
        }
        QCOMPARE(preferences::value(QStringLiteral("held")).toString(), QStringLiteral("theirs"));
    }

    // The quit's write does not wait for a held disk thread, and what was queued there before it
    // writes nothing older after it.
    void theQuitWriteTakesOverWhatIsQueued()
    {
        auto hold = std::make_unique<DiskHold>();
        preferences::set(QStringLiteral("held"), QStringLiteral("queued"));
        preferences::set(QStringLiteral("held"), QStringLiteral("at-quit"));
        QVERIFY(preferences::storeNow());
        QVERIFY(onDisk().contains("held=at-quit"));
        QCoro::Task<bool> written = preferences::stored();
        hold.reset();
        QVERIFY(await(std::move(written)));
        QVERIFY(onDisk().contains("held=at-quit"));
        QVERIFY(!onDisk().contains("queued"));
    }

    // A store that cannot be written fails its write, and the change is neither lost nor taken
    // as stored: it reads back as made and lands with the next write that can.
    void anUnwritableStoreKeepsTheChange()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString blocked = dir.filePath(QStringLiteral("config"));
        // A file where the store's folder would be: no folder, so no store, even for root.
        {
            QFile block(blocked);
            QVERIFY(block.open(QIODevice::WriteOnly));
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocked);
        preferences::set(QStringLiteral("held"), QStringLiteral("kept"));
        QVERIFY(!await(preferences::stored()));
        QCOMPARE(preferences::value(QStringLiteral("held")).toString(), QStringLiteral("kept"));

        QVERIFY(QFile::remove(blocked));
        QVERIFY(QDir().mkpath(blocked));
        QVERIFY(await(preferences::stored()));
        QVERIFY(onDisk().contains("held=kept"));
    }
};

QTEST_GUILESS_MAIN(TstPreferenceWriter)
#include "tst_preference_writer.moc"
