// What a test starts ends with it: a test killed in the middle (a time-out, a crash) leaves no
// development server behind to hold its ports and files.
#include "common/devserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr const char *kChildArg = "--hold-a-server";

// The processes whose parent is pid, from /proc.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, the fields after it do not.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == pid)
            found << candidate;
    }
    return found;
}

// The child: a test that has started its server and then hangs until it is killed.
int holdAServer()
{
    DevServerFixture server;
    if (!server.start())
        return 2;
    QTextStream(stdout) << "ready " << server.dataDir() << Qt::endl;
    QTest::qWait(60000);
    return 0;
}

} // namespace

class TstTestChildren : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedTestLeavesNoServer()
    {
        QProcess test;
        test.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChildArg)});
        QVERIFY(test.waitForStarted());
        QVERIFY(test.waitForReadyRead(30000));
        const QList<QByteArray> ready = test.readLine().trimmed().split(' ');
        QCOMPARE(ready.first(), QByteArray("ready"));
        const QList<qint64> servers = childrenOf(test.processId());
        QCOMPARE(servers.size(), 1);
        // Whatever this test finds, it leaves nothing running itself.
        const auto leftover = qScopeGuard([&] {
            if (isRunningProcess(servers.first()))
                ::kill(pid_t(servers.first()), SIGKILL);
        });
        ::kill(pid_t(test.processId()), SIGKILL);
        QVERIFY(test.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!isRunningProcess(servers.first()), 5000);
        // Its folders stay behind, until the next run finds them stale.
        const QString folder = QFileInfo(QString::fromLocal8Bit(ready.value(1))).path();
        QVERIFY(QFileInfo::exists(folder));
        QVERIFY(removeStaleTestFolders(QFileInfo(folder).path()) >= 1);
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Only the folders of ended tests go: a running test's and anything else stay.
    void staleFoldersAreThoseOfEndedTests()
    {
        QProcess ended;
        ended.start(QStringLiteral("/bin/true"));
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        QTemporaryDir temp;
        const QStringList names{QStringLiteral("e2e_tst_lifecycle-pid%1-aB3dE9").arg(endedPid),
                                QStringLiteral("e2e_tst_lifecycle-pid%1-xY7zQ1")
                                    .arg(QCoreApplication::applicationPid()),
                                QStringLiteral("e2e_tst_lifecycle-Qm2Kd8"),
                                QStringLiteral("someone-elses")};
        for (const QString &name : names)
            QVERIFY(QDir(temp.path()).mkpath(name + QStringLiteral("/home")));
        QCOMPARE(removeStaleTestFolders(temp.path()), 1);
        QStringList kept = QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        kept.sort();
        QStringList expected = names.mid(1);
        expected.sort();
        QCOMPARE(kept, expected);
        QVERIFY(testFolderTemplate().contains(
            QStringLiteral("-pid%1-").arg(QCoreApplication::applicationPid())));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kChildArg) == 0)
        return holdAServer();
    TstTestChildren test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_test_children.moc"
