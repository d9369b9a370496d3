/*
 * Runs the secure store against a real keyring by starting this same test program again as a child
 * process for the store's steps. The parent brings up a private D-Bus daemon and, where needed, a
 * keyring daemon on it, passes action, key and value to the child through environment variables,
 * and compares the marked lines the child prints. childStep is the child's side and skips itself
 * in the parent. The daemons are started on first use, held in members and stopped in
 * cleanupTestCase.
 */
#include "platform/secure_store.h"

#include "common/child_process.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// Holds the child's action and, by being set at all, marks the process as a child. childStep looks
// for words in it, so one value can ask for several steps.
const char *const kChildVariable = "TARNWELL_KEYRING_CHILD";
const QString kPassword = QStringLiteral("test-keyring-password");

// The files under a folder that hold the text as it is or in base64.
QStringList filesHolding(const QString &folder, const QString &text)
{
    // The text must not be empty: an empty byte array counts as contained in any content.
    const QByteArray plain = text.toUtf8();
    const QByteArray encoded = plain.toBase64();
    QStringList found;
    // Hidden is needed because settings and data folders such as .config start with a dot and
    // would be passed over otherwise.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        if (content.contains(plain) || content.contains(encoded))
            found << file.fileName();
    }
    return found;
}

// What one run of the child said: its lines of results, and the whole of its output.
struct ChildRun
{
    QStringList results;
    QString output;
    bool finished = false;
};

} // namespace

// The secure store against a real keyring: a Secret Service daemon of the system's packages on a
// session bus of the test's own, unlocked with a test password. Each step runs in a process of
// its own, as a later start of the program would.
class TstKeyringStore : public QObject
{
    Q_OBJECT

    QTemporaryDir mRoot{QDir::tempPath() + QStringLiteral("/tarnwell-keyring-XXXXXX")};
    // Declared after mRoot, like the buses below, so the processes are destroyed before the folder
    // with their sockets is deleted.
    QProcess mKeyring;
    QString mKeyringSkip;
    // Keeps a failed start from being tried again, with its waits, for the other rows.
    bool mKeyringTried = false;

    static bool isChild() { return qEnvironmentVariableIsSet(kChildVariable); }

    // A session bus that activates nothing: only the services the test starts are on it.
    struct SessionBus
    {
        QProcess daemon;
        // Filled last by startBus, so a non-empty address means a bus that is up.
        QString address;
    };
    SessionBus mKeyringBus;
    SessionBus mEmptyBus;

    // Writes a configuration, starts dbus-daemon with it and waits for the address it prints. True
    // means that the bus has an address; a second call for the same bus then returns at once.
    bool startBus(SessionBus &bus, const QString &name, QString &error)
    {
        if (!bus.address.isEmpty())
            return true;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            error = QStringLiteral("no dbus-daemon on the PATH");
            return false;
        }
        const QString config = mRoot.filePath(name + QStringLiteral(".conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            return false;
        }
        // No service folder is named, so the daemon knows no service files and cannot start an
        // installed keyring on request. The open policy lets the keyring claim its name. The
        // socket takes the bus's plain name, next to its .conf file.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n<busconfig><type>session</type>"
                       "<listen>unix:path=%1</listen><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(mRoot.filePath(name))
                       .toUtf8());
        file.close();
        endWithThisProcess(bus.daemon);
        // --nofork keeps the daemon a direct child, so that its state can be watched and it can be
        // terminated; --print-address=1 sends the address to standard output.
        bus.daemon.start(daemon, {QStringLiteral("--config-file=") + config,
                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!bus.daemon.waitForStarted(5000)) {
            error = QStringLiteral("dbus-daemon did not start: ") + bus.daemon.errorString();
            return false;
        }
        QProcess &started = bus.daemon;
        // Waiting for a whole line keeps the address from being read half written; qWaitFor runs
        // the event loop, in which QProcess collects the output.
        if (!QTest::qWaitFor([&started] { return started.canReadLine(); }, 10000)) {
            error = QStringLiteral("dbus-daemon gave no address: ") +
                    QString::fromLocal8Bit(started.readAllStandardError());
            return false;
        }
        bus.address = QString::fromLocal8Bit(started.readLine()).trimmed();
        return !bus.address.isEmpty();
    }

    // The environment of a helper process: the test's own home, its own runtime folder (a
    // runner's session bus is found there otherwise) and the given bus, or none at all.
    QProcessEnvironment environment(const QString &busAddress) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), mRoot.path());
        env.remove(QStringLiteral("DISPLAY")); // no bus started for an X display either
        if (busAddress.isEmpty())
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }

    // NameHasOwner asks the bus itself and does not start the service, so the question cannot
    // bring about its own answer. If dbus-send cannot run or takes over five seconds, that counts
    // as no.
    bool secretServiceAnswers(const QString &busAddress)
    {
        QProcess ask;
        ask.setProcessEnvironment(environment(busAddress));
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("true");
    }

    // Starts the keyring once; afterwards mKeyringSkip says why it could not start, if it did not.
    void startKeyring()
    {
        if (mKeyringTried)
            return;
        mKeyringTried = true;
        QString error;
        if (!startBus(mKeyringBus, QStringLiteral("keyring-bus"), error)) {
            mKeyringSkip = error;
            return;
        }
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty()) {
            mKeyringSkip = QStringLiteral("no gnome-keyring-daemon on the PATH (scripts/setup "
                                          "installs it)");
            return;
        }
        endWithThisProcess(mKeyring);
        mKeyring.setProcessEnvironment(environment(mKeyringBus.address));
        // --unlock makes the daemon read the keyring's password from standard input, and
        // --foreground keeps it a child of this process.
        mKeyring.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                QStringLiteral("--components=secrets")});
        if (!mKeyring.waitForStarted(5000)) {
            mKeyringSkip = QStringLiteral("gnome-keyring-daemon did not start: ") +
                           mKeyring.errorString();
            return;
        }
        mKeyring.write(kPassword.toUtf8());
        // The end of input tells the daemon that the password is complete; Qt closes the channel
        // after the pending bytes are written.
        mKeyring.closeWriteChannel();
        // A started process is not yet a service: its name appears on the bus a little later, so
        // the bus is polled.
        if (!QTest::qWaitFor([this] { return secretServiceAnswers(mKeyringBus.address); }, 15000)) {
            mKeyringSkip = QStringLiteral("gnome-keyring-daemon is not on the bus: ") +
                           QString::fromLocal8Bit(mKeyring.readAllStandardError());
        }
    }

    // Runs this program again for the child step `action` on `key` (and `value`), on the bus.
    ChildRun runChild(const QString &busAddress, const QString &action, const QString &key,
                      const QString &value = {})
    {
        QProcess child;
        endWithThisProcess(child);
        QProcessEnvironment env = environment(busAddress);
        env.insert(QLatin1String(kChildVariable), action);
        env.insert(QStringLiteral("TARNWELL_KEYRING_KEY"), key);
        env.insert(QStringLiteral("TARNWELL_KEYRING_VALUE"), value);
        child.setProcessEnvironment(env);
        // Qt's log normally goes to standard error; merged, it lands in the output that
        // withoutAKeyringNothingIsKept searches for the reason.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childStep")});
        ChildRun run;
        run.finished = child.waitForFinished(60000);
        if (!run.finished) {
            child.kill();
            child.waitForFinished();
        }
        run.output = QString::fromUtf8(child.readAll());
        // The marker is 15 characters long, so mid(15) leaves the bare result, such as "written".
        // Other output, such as Qt Test's own lines, stays out of the results.
        for (const QString &line : run.output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("keyring child: ")))
                run.results << line.mid(15);
        return run;
    }

private Q_SLOTS:
    void cleanupTestCase()
    {
        // The keyring stops before its bus. The list can hold processes that were not started, as
        // in a child, whose own run ends here too.
        for (QProcess *process : {&mKeyring, &mKeyringBus.daemon, &mEmptyBus.daemon}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // An account's e-mail, password and token are kept by the keyring across starts and go when
    // removed; the latest write wins; no plain file holds them.
    void keptByTheKeyringAcrossStarts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("e-mail") << "email" << "trader@example.com";
        // Passes through the child's environment, the keyring and standard output, so an encoding
        // that loses a character on the way fails here.
        QTest::newRow("password, not ASCII") << "password" << QStringLiteral("pässwörd mật khẩu ✓");
        QTest::newRow("a long token") << "token" << QString(QStringLiteral("tok-")).repeated(200);
    }
    void keptByTheKeyringAcrossStarts()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        startKeyring();
        if (!mKeyringSkip.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no keyring to test against: ") + mKeyringSkip));

        // Stores another value first, such as "an older email", so that the next write has to
        // replace one.
        ChildRun run = runChild(mKeyringBus.address, QStringLiteral("write"), key,
                                QStringLiteral("an older ") + key);
        QVERIFY2(run.results == QStringList{"written"}, qPrintable(run.output));
        run = runChild(mKeyringBus.address, QStringLiteral("write"), key, value);
        QVERIFY2(run.results == QStringList{"written"}, qPrintable(run.output));

        run = runChild(mKeyringBus.address, QStringLiteral("read"), key);
        QVERIFY2(run.results == QStringList{"read " + value}, qPrintable(run.output));
        // The keyring's own file is encrypted; nothing else in the home holds the secret.
        QCOMPARE(filesHolding(QDir::homePath(), value), QStringList{});

        run = runChild(mKeyringBus.address, QStringLiteral("remove"), key);
        QVERIFY2(run.results == QStringList{"removed"}, qPrintable(run.output));
        run = runChild(mKeyringBus.address, QStringLiteral("read"), key);
        QVERIFY2(run.results == QStringList{"read none"}, qPrintable(run.output));
    }

    // Without a keyring nothing is kept, nothing lands in a plain file, and the log says why.
    void withoutAKeyringNothingIsKept_data()
    {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("a session bus without a keyring") << true;
        QTest::newRow("no session bus") << false;
    }
    void withoutAKeyringNothingIsKept()
    {
        QFETCH(bool, withBus);
        QString address;
        if (withBus) {
            QString error;
            QVERIFY2(startBus(mEmptyBus, QStringLiteral("empty-bus"), error), qPrintable(error));
            QVERIFY(!secretServiceAnswers(mEmptyBus.address));
            address = mEmptyBus.address;
        } else {
            // An address at which nobody listens, so connecting fails; with the variable unset,
            // client libraries could go looking for a bus elsewhere.
            address = QStringLiteral("unix:path=") + mRoot.filePath(QStringLiteral("no-bus"));
        }
        const QString secret = QStringLiteral("secret-token-4711");
        const ChildRun run = runChild(address, QStringLiteral("write, read, search"),
                                      QStringLiteral("token"), secret);
        QVERIFY2(run.finished, qPrintable(run.output));
        QVERIFY2((run.results == QStringList{"not written", "read none", "no plain file"}),
                 qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("secure store: \"token\" could not be written "
                                                    "to the system keyring")),
                 qPrintable(run.output));
    }

    // One step in a process of its own; prints what came of it.
    void childStep()
    {
        if (!isChild())
            QSKIP("a step of the tests above, run in a process of its own");
        const QString action = qEnvironmentVariable(kChildVariable);
        const QString key = qEnvironmentVariable("TARNWELL_KEYRING_KEY");
        const QString value = qEnvironmentVariable("TARNWELL_KEYRING_VALUE");
        KeychainSecureStore store;
        const auto say = [](const QString &result) {
            std::printf("keyring child: %s\n", result.toUtf8().constData());
            // Standard output to a pipe is buffered in blocks; flushing hands the line over at
            // once, even if the process is killed later.
            std::fflush(stdout);
        };
        // The order of these checks is the order of the results: "write, read, search" without a
        // keyring gives "not written", "read none", "no plain file". waitFor runs an event loop
        // until the store's coroutine is done.
        if (action.contains(QLatin1String("write")))
            say(QCoro::waitFor(store.write(key, value)) ? "written" : "not written");
        if (action.contains(QLatin1String("read"))) {
            // An absent value prints as "none", so a test value must not be that word itself.
            const std::optional<QString> read = QCoro::waitFor(store.read(key));
            say(QStringLiteral("read ") + read.value_or(QStringLiteral("none")));
        }
        if (action.contains(QLatin1String("remove")))
            say(QCoro::waitFor(store.remove(key)) ? "removed" : "not removed");
        if (action.contains(QLatin1String("search"))) {
            // QSettings may hold changes back in memory; sync writes them out, so a secret put
            // there would be found by the search.
            QSettings().sync();
            const QStringList files = filesHolding(QDir::homePath(), value);
            say(files.isEmpty() ? QStringLiteral("no plain file")
                                : QStringLiteral("plain files: ") + files.join(QLatin1Char(' ')));
        }
    }
};

// Creates, without a display, the QCoreApplication that the event loops need and whose
// applicationFilePath runChild starts again.
QTEST_GUILESS_MAIN(TstKeyringStore)
#include "tst_keyring_store.moc"
