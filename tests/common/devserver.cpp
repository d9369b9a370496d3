/*
 * Runs the devserver program as a child process and learns from the first line it prints where to
 * reach it. start() turns the options into arguments, and parseReady() fills the ports, CA path,
 * hosts and demo account that hosts(), sslConfiguration() and control() read, so those need a
 * successful start first. The port and the data folder outlive stop(), which lets a restart come
 * back at the same address. Helpers above the fixture name temporary folders by process id and
 * clear out those of ended processes.
 */
#include "common/devserver.h"

#include "core/settings.h"
#include "common/child_process.h"
#include "common/test_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpSocket>

bool isRunningProcess(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the parenthesised program name, which may itself hold spaces or
    // ')'. So the search is for the last ')': in "42 (a) b) Z 1" the letter two places after it is
    // Z.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

int removeStaleTestFolders(const QString &folder)
{
    // Must stay in step with testFolderTemplate(): "tst_a-pid4321-a1B2c3" matches and captures
    // 4321. Folders of any other form are left alone.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_.]+-pid(\\d+)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = form.match(name);
        // An id since reused by another process reads as running, so that folder stays for a later
        // sweep.
        if (!match.hasMatch() || isRunningProcess(match.captured(1).toLongLong()))
            continue;
        if (QDir(folder + QLatin1Char('/') + name).removeRecursively())
            ++removed;
    }
    return removed;
}

QString testFolderTemplate()
{
    // A static initialiser runs once per process, so later calls skip the sweep.
    static const bool swept = [] {
        removeStaleTestFolders(QDir::tempPath());
        return true;
    }();
    Q_UNUSED(swept);
    return QDir::tempPath() + QLatin1Char('/') + QCoreApplication::applicationName() +
           QStringLiteral("-pid%1-XXXXXX").arg(QCoreApplication::applicationPid());
}

DevServerFixture::DevServerFixture() : DevServerFixture(Options{}) {}

DevServerFixture::DevServerFixture(Options options)
    : mOptions(std::move(options)), mDir(std::make_unique<QTemporaryDir>(testFolderTemplate()))
{
}

DevServerFixture::~DevServerFixture()
{
    // Ends the server before mDir deletes the folder it works in.
    stop();
}

QString DevServerFixture::dataDir() const
{
    return mDir->path() + QStringLiteral("/data");
}

bool DevServerFixture::start()
{
    stop();
    // mPort is 0 on the first start and is then replaced by the port the server reports, say
    // 41873; later starts ask for that number again.
    QStringList args{QStringLiteral("--data"), dataDir(),
                     QStringLiteral("--hosts"), mOptions.relays ? QStringLiteral("relays") : QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QString::number(mPort),
                     QStringLiteral("--live-interval"), QString::number(mOptions.liveIntervalMs)};
    if (mOptions.demo)
        args << QStringLiteral("--demo");
    if (!mOptions.now.isEmpty())
        args << QStringLiteral("--now") << mOptions.now;
    const QString appConf = test_paths::sourceDir() + QStringLiteral("/assets/appv2.conf");
    if (QFile::exists(appConf))
        args << QStringLiteral("--appconf") << appConf;
    if (mOptions.frozen)
        args << QStringLiteral("--control") << QStringLiteral("freeze");
    args << mOptions.extraArgs;

    mProcess = std::make_unique<QProcess>();
    // Keeps error output out of the ready line and available for the failure message below.
    mProcess->setProcessChannelMode(QProcess::SeparateChannels);
    // Has to come before start(), because the modifier runs in the child between fork and exec.
    endWithThisProcess(*mProcess);
    mProcess->start(test_paths::devserverProgram(), args);
    if (!mProcess->waitForStarted(10000)) {
        mError = QStringLiteral("cannot start ") + test_paths::devserverProgram();
        return false;
    }
    const QDeadlineTimer deadline(30000);
    QByteArray out;
    while (!deadline.hasExpired()) {
        // The deadline can pass between the loop test and this call; the minimum of 1 ms keeps the
        // wait positive. A false result means a timeout or an ended process, and only the latter
        // leaves the loop early.
        if (!mProcess->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (mProcess->state() != QProcess::Running)
                break;
            continue;
        }
        out += mProcess->readAllStandardOutput();
        // Output can arrive in pieces, so it is gathered until the first line is complete.
        const qsizetype nl = out.indexOf('\n');
        if (nl >= 0)
            return parseReady(QString::fromUtf8(out.left(nl)));
    }
    // Read before stop(), which destroys the process object and its buffers.
    mError = QStringLiteral("server not ready: ") + QString::fromUtf8(mProcess->readAllStandardError());
    stop();
    return false;
}

bool DevServerFixture::parseReady(const QString &line)
{
    // Takes "port=41873 ca=/x/ca.pem" apart into names and values. A value may be empty but holds
    // no spaces, and the greedy name splits a word at its last '='.
    static const QRegularExpression field(QStringLiteral("(\\S+)=(\\S*)"));
    QHash<QString, QString> f;
    for (auto it = field.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        f.insert(m.captured(1), m.captured(2));
    }
    if (!line.startsWith(QLatin1String("devserver-ready")) || !f.contains(QStringLiteral("port"))) {
        mError = QStringLiteral("unexpected server output: ") + line;
        return false;
    }
    // Text that is no number gives 0, which makes the start fail at the end of this method.
    mPort = quint16(f.value(QStringLiteral("port")).toUInt());
    mControlPort = quint16(f.value(QStringLiteral("control")).toUInt());
    mCaPath = f.value(QStringLiteral("ca"));
    mHosts = f.value(QStringLiteral("hosts")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    mDemoToken = f.value(QStringLiteral("demo-token"));
    mDemoUser = f.value(QStringLiteral("demo-user"));
    return mPort != 0;
}

void DevServerFixture::stop()
{
    if (!mProcess)
        return;
    if (mProcess->state() != QProcess::NotRunning) {
        mProcess->terminate();
        // Asks politely first, then kills after 5 s. Reported values such as mPort and mCaPath are
        // left as they were.
        if (!mProcess->waitForFinished(5000)) {
            mProcess->kill();
            mProcess->waitForFinished(5000);
        }
    }
    mProcess.reset();
}

bool DevServerFixture::restart()
{
    return start();
}

bool DevServerFixture::isRunning() const
{
    return mProcess && mProcess->state() == QProcess::Running;
}

QString DevServerFixture::host(int n) const
{
    return QStringLiteral("127.0.0.%1:%2").arg(n).arg(mPort);
}

QStringList DevServerFixture::hosts() const
{
    QStringList out;
    for (const QString &h : mHosts)
        out << h + QLatin1Char(':') + QString::number(mPort);
    return out;
}

QSslConfiguration DevServerFixture::sslConfiguration() const
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    // Adds to a copy of the default configuration, so the usual authorities stay and other
    // connections are unaffected.
    c.addCaCertificates(QSslCertificate::fromPath(mCaPath));
    return c;
}

QString DevServerFixture::control(const QString &command)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), mControlPort);
    if (!s.waitForConnected(5000))
        return {};
    s.write(command.toUtf8() + '\n');
    QByteArray answer;
    const QDeadlineTimer deadline(10000);
    // Ends at a newline, after 10 s, or when a wait fails, for instance on a closed connection;
    // whatever arrived by then is returned.
    while (!answer.contains('\n') && !deadline.hasExpired() && s.waitForReadyRead(int(deadline.remainingTime())))
        answer += s.readAll();
    return QString::fromUtf8(answer).trimmed();
}

bool DevServerFixture::startForProgram(const QString &testName)
{
    QStandardPaths::setTestModeEnabled(true);
    // The names come before trustInProgramSettings(), whose QSettings picks its store by them.
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-tests"));
    QCoreApplication::setApplicationName(testName);
    if (!start())
        return false;
    trustInProgramSettings();
    return true;
}

void DevServerFixture::trustInProgramSettings() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(Settings::kGroup));
    // Replaces the stored list with this one path.
    settings.setValue(QStringLiteral("extraCaCertificates"), QStringList{mCaPath});
}
