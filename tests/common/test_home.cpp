// Linked into every test program: the home of its own (see test_home.h) is laid before main, and
// the guard checks the folders Qt gives once the application object exists and again at its end.
#include "common/test_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace test_home {
namespace {

QString cleaned(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
}

QString fromEnvironment(const char *name, const QString &fallback)
{
    const QByteArray value = qgetenv(name);
    return cleaned(value.isEmpty() ? fallback : QString::fromLocal8Bit(value));
}

RunnerFolders noteRunnerFolders()
{
    RunnerFolders runner;
    const passwd *account = getpwuid(getuid());
    const QString accountHome = account && account->pw_dir ? QString::fromLocal8Bit(account->pw_dir)
                                                           : QString();
    runner.home = fromEnvironment("HOME", accountHome);
    runner.documents =
        cleaned(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    runner.config = fromEnvironment("XDG_CONFIG_HOME", runner.home + QStringLiteral("/.config"));
    runner.data = fromEnvironment("XDG_DATA_HOME", runner.home + QStringLiteral("/.local/share"));
    return runner;
}

struct OwnHome
{
    RunnerFolders runner = noteRunnerFolders();
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/tarnwell-test-home-XXXXXX")};

    OwnHome()
    {
        if (!dir.isValid()) {
            std::fprintf(stderr, "test home: no temporary home: %s\n",
                         qPrintable(dir.errorString()));
            std::abort();
        }
        const QString home = dir.path();
        const auto point = [&home](const char *name, const char *folder) {
            const QString path = home + QLatin1Char('/') + QLatin1String(folder);
            QDir().mkpath(path);
            qputenv(name, path.toLocal8Bit());
        };
        qputenv("HOME", home.toLocal8Bit());
        QDir().mkpath(home + QStringLiteral("/Documents"));
        point("XDG_CONFIG_HOME", ".config");
        point("XDG_DATA_HOME", ".local/share");
        point("XDG_CACHE_HOME", ".cache");
        point("XDG_STATE_HOME", ".local/state");
    }
};

OwnHome &ownHomeInstance()
{
    static OwnHome instance;
    return instance;
}

// Laid while the program's statics start, before main and anything it reads.
const bool laidBeforeMain = [] {
    ownHomeInstance();
    return true;
}();

bool isIn(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

void checkQtFolders()
{
    stopIfRunners(QStringLiteral("the home folder"), QDir::homePath());
    stopIfRunners(QStringLiteral("the documents folder"),
                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    stopIfRunners(QStringLiteral("the application data folder"),
                  QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    stopIfRunners(QStringLiteral("the preference store"), QSettings().fileName());
}

} // namespace

void checkAtStart()
{
    checkQtFolders();
    qAddPostRoutine(checkQtFolders);
}

const RunnerFolders &runnerFolders()
{
    return ownHomeInstance().runner;
}

QString ownHome()
{
    return ownHomeInstance().dir.path();
}

QString runnersFolderIn(const QString &path)
{
    const QString at = cleaned(path);
    if (at.isEmpty())
        return {};
    const RunnerFolders &runner = runnerFolders();
    // The home itself; the folders inside it that hold a user's data. A source tree or a
    // temporary folder somewhere under the home is no one's data.
    if (!runner.home.isEmpty() && at == runner.home && at != QDir::rootPath())
        return QStringLiteral("the runner's home folder ") + runner.home;
    if (isIn(at, runner.documents) && runner.documents != runner.home)
        return QStringLiteral("the runner's documents folder ") + runner.documents;
    if (isIn(at, runner.config))
        return QStringLiteral("the runner's preference folder ") + runner.config;
    if (isIn(at, runner.data))
        return QStringLiteral("the runner's application data folder ") + runner.data;
    return {};
}

void stopIfRunners(const QString &what, const QString &path)
{
    const QString found = runnersFolderIn(path);
    if (found.isEmpty())
        return;
    // No Qt message: a test's message handler may be gone by now, and this must not be missed.
    std::fprintf(stderr,
                 "test home: %s is %s (in %s): a test never reads or changes the data of whoever "
                 "runs it; stopped\n",
                 qPrintable(what), qPrintable(path), qPrintable(found));
    std::fflush(stderr);
    std::abort();
}

} // namespace test_home

namespace {
void checkTheFoldersAtStart()
{
    test_home::checkAtStart();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(checkTheFoldersAtStart)
