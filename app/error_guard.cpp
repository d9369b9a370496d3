/*
 * Catches exceptions that escape event handlers on phones and, once the guard is installed, takes
 * the failures of detached tasks; both go through reportTopLevelError, which prints a fixed line
 * and records the error.
 */
#include "app/error_guard.h"

#include "platform/crash_reporter.h"
#include "platform/platform.h"
#include "core/async.h"

#include <iostream>

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    if (!isMobile())
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportTopLevelError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportTopLevelError(QStringLiteral("unknown exception"));
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}

void installTopLevelErrorGuard()
{
    setDetachedFailureHandler(reportTopLevelError);
}

void reportTopLevelError(const QString &error)
{
    std::cout << kTopLevelErrorLine << std::endl;
    CrashReporter::instance().recordError({error, QString(), QString(), false});
}
