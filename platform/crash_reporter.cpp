/*
 * Writes each error and its stack to the platform log as a warning.
 */
#include "platform/crash_reporter.h"

#include "platform/log.h"

std::unique_ptr<CrashReporter> CrashReporter::createDefault()
{
    return std::make_unique<LogCrashReporter>();
}

void LogCrashReporter::recordError(const Report &report)
{
    qCWarning(lcPlatform) << "error report:" << report.error << report.stack;
}
