#pragma once

#include <QString>

// Every test program runs in a home of its own: before anything reads a folder, HOME and the XDG
// folders point at a fresh temporary home, so the documents folder and the preference store are
// the test's own. The runner's folders are noted first, and a test that finds itself pointed at
// one of them stops at once: it must never read or change the data of whoever runs it.
namespace test_home {

struct RunnerFolders
{
    QString home;      // the runner's home folder
    QString documents; // ... its documents folder
    QString config;    // ... its preference store's folder
    QString data;      // ... its application data
};

// The folders of whoever started the test program, as they were before the redirect.
const RunnerFolders &runnerFolders();
// The temporary home of this test program.
QString ownHome();
// Why `path` is one of the runner's folders or lies in one; empty when it does not.
QString runnersFolderIn(const QString &path);
// Stops the program with a clear message when `path` is one of the runner's folders.
void stopIfRunners(const QString &what, const QString &path);
// Checks the folders Qt gives now and once more when the application object goes.
void checkAtStart();

} // namespace test_home
