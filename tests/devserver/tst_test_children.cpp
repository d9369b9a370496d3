// What a test starts ends with it: a test killed in the middle (a time-out, a crash) leaves no
// development server behind to hold its ports and files.
#include "common/devserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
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

bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// The child: a test that has started its server and then hangs until it is killed.
int holdAServer()
{
    DevServerFixture server;
    if (!server.start())
        return 2;
    QTextStream(stdout) << "ready" << Qt::endl;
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
        QCOMPARE(test.readLine().trimmed(), QByteArray("ready"));
        const QList<qint64> servers = childrenOf(test.processId());
        QCOMPARE(servers.size(), 1);
        // Whatever this test finds, it leaves nothing running itself.
        const auto leftover = qScopeGuard([&] {
            if (isAlive(servers.first()))
                ::kill(pid_t(servers.first()), SIGKILL);
        });
        ::kill(pid_t(test.processId()), SIGKILL);
        QVERIFY(test.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(servers.first()), 5000);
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
