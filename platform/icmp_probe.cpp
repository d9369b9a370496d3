/*
 * Answers pings without using the network: the default has no times, the fake looks them up.
 */
#include "platform/icmp_probe.h"

std::unique_ptr<IcmpProbe> IcmpProbe::createDefault()
{
    return std::make_unique<NoIcmpProbe>();
}

QCoro::Task<std::optional<qint64>> NoIcmpProbe::ping(QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> FakeIcmpProbe::ping(QString host)
{
    // Recorded before the lookup, so unanswered hosts are listed too.
    asked.append(host);
    const auto found = roundTrips.constFind(host);
    if (found == roundTrips.cend())
        co_return std::nullopt;
    co_return *found;
}
