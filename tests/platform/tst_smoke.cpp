#include <QtTest>

// Proves the test harness itself: a Qt Test program built, labelled and run by ctest.
class TstSmoke : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void offscreenPlatform() { QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen")); }
};

QTEST_GUILESS_MAIN(TstSmoke)
#include "tst_smoke.moc"
