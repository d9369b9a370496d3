#include "core/secure_file.h"
#include "service/app_config.h"
#include "service/appdata.h"
#include "common/disk_hold.h"
#include "common/own_home.h"
#include "common/server_profile.h"

#include <QFile>
#include <QtTest>

#include <memory>

// The stored configuration read at start: one with alert rules is taken as it stands, one that
// deciphers whole but holds none gives way to the shipped copy (no tick connects the feed while
// no rules are loaded), and one that does not begin with its date is left alone and refused.
class TstAppConfigFile : public QObject
{
    Q_OBJECT
    OwnHome mHome;

private Q_SLOTS:
    void initTestCase() { QVERIFY(mHome.setUp()); }
    void init() { ServerProfile::resetState(); }

    void storedConfiguration_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("shippedAfter"); // the stored file is the shipped copy after
        QTest::addColumn<QString>("rule");      // a rule group loaded after; empty: none
        QTest::newRow("rules of its own: kept")
            << "20261205\nTopic:Stored(1)\nStored_1\nStored_2" << true << false << "Stored(1)";
        QTest::newRow("no rules: the shipped copy") << "20261205\nrelay:1,2" << true << true
                                                    << "Price";
        QTest::newRow("no date: refused and left") << "Topic:Stored(1)\nStored_1" << false
                                                   << false << "";
    }
    void storedConfiguration()
    {
        QFETCH(QString, stored);
        QFETCH(bool, loaded);
        QFETCH(bool, shippedAfter);
        QFETCH(QString, rule);
        writeSecurely({stored}, "appv2.conf.md5");
        QFile shippedFile(":/assets/appv2.conf");
        QVERIFY(shippedFile.open(QIODevice::ReadOnly));
        const QStringList shipped = QString::fromUtf8(shippedFile.readAll()).split('\n');

        QCOMPARE(finish(loadAppConfFromFile(nullptr)), std::optional<bool>(loaded));

        QCOMPARE(readSecurely("appv2.conf.md5"), shippedAfter ? shipped : stored.split('\n'));
        if (!rule.isEmpty())
            QVERIFY(appData().mRules.contains(rule));
        else
            QVERIFY(appData().mRules.isEmpty());
    }

    // A first start stores the shipped configuration as the device's own.
    void theShippedCopyIsStored()
    {
        QFile::remove(*appData().mDir + "/appv2.conf.md5");
        QVERIFY(storeShippedAppConf());
        QFile shippedFile(":/assets/appv2.conf");
        QVERIFY(shippedFile.open(QIODevice::ReadOnly));
        QCOMPARE(readSecurely("appv2.conf.md5"), QString::fromUtf8(shippedFile.readAll()).split('\n'));
    }

    // A stored configuration of no use gives way to the shipped one written on the disk thread:
    // while that thread waits for the disk, the load waits with it and the old file stays whole.
    void theShippedCopyIsWrittenOnTheDiskThread()
    {
        writeSecurely({"20261205\nrelay:1,2"}, "appv2.conf.md5");
        const QStringList before = readSecurely("appv2.conf.md5");
        auto hold = std::make_unique<DiskHold>();
        QCoro::Task<bool> load = loadAppConfFromFile(nullptr);
        QTest::qWait(50);
        QVERIFY(!load.isReady());
        QCOMPARE(readSecurely("appv2.conf.md5"), before);
        hold.reset();
        QVERIFY(QCoro::waitFor(std::move(load)));
        QVERIFY(appData().mRules.contains("Price"));
        QVERIFY(readSecurely("appv2.conf.md5") != before);
    }
};

QTEST_MAIN(TstAppConfigFile)
#include "tst_app_config_file.moc"
