#pragma once
// Children of a test end with the test: a test that fails, times out or crashes leaves no
// server or program of its own running behind it.
#include <QProcess>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

inline void endWithThisProcess(QProcess &process, pid_t parent = getpid())
{
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended between the fork and the line above.
        if (::getppid() != parent)
            ::_exit(1);
    });
}
