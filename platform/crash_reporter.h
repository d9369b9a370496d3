#pragma once
#include "platform/platform_service.h"

#include <QList>
#include <QString>

// Where errors caught at the top level on phones are reported.
class CrashReporter : public PlatformService<CrashReporter>
{
public:
    struct Report
    {
        QString error;
        QString stack;
        QString reason;
        bool fatal = false;
    };

    static std::unique_ptr<CrashReporter> createDefault();

    virtual void recordError(const Report &report) = 0;
};

// Without a crash service the report goes to the log.
class LogCrashReporter : public CrashReporter
{
public:
    void recordError(const Report &report) override;
};

class FakeCrashReporter : public CrashReporter
{
public:
    void recordError(const Report &report) override { reports.append(report); }

    QList<Report> reports;
};
