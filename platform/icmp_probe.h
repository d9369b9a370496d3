#pragma once
#include "platform/platform_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// Round-trip time of an echo request to a host, used on phones to pick the fastest relay.
class IcmpProbe : public PlatformService<IcmpProbe>
{
public:
    static std::unique_ptr<IcmpProbe> createDefault();

    // milliseconds, none when the host did not answer or probing is not possible
    virtual QCoro::Task<std::optional<qint64>> ping(QString host) = 0;
};

// Raw ICMP sockets need privileges a desktop program does not have: nothing answers.
class NoIcmpProbe : public IcmpProbe
{
public:
    QCoro::Task<std::optional<qint64>> ping(QString host) override;
};

class FakeIcmpProbe : public IcmpProbe
{
public:
    QCoro::Task<std::optional<qint64>> ping(QString host) override;

    QHash<QString, qint64> roundTrips; // hosts not listed do not answer
    QStringList asked;
};
