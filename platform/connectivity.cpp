/*
 * Reports whether the device is online from Qt's reachability, and passes each change of it on as
 * changed. The backend is loaded in the constructor; without an instance, isOnline answers true.
 */
#include "platform/connectivity.h"

#include "platform/log.h"

#include <QNetworkInformation>

std::unique_ptr<Connectivity> Connectivity::createDefault()
{
    return std::make_unique<SystemConnectivity>();
}

SystemConnectivity::SystemConnectivity()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcPlatform) << "no network information backend; assuming online";
        return;
    }
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this] { Q_EMIT changed(isOnline()); });
}

bool SystemConnectivity::isOnline() const
{
    const auto *info = QNetworkInformation::instance();
    if (!info)
        return true;
    const auto reachability = info->reachability();
    // Unknown, local and site reachability count as online too.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

void FakeConnectivity::setOnline(bool value)
{
    // Setting the same value again emits nothing.
    if (online == value)
        return;
    online = value;
    Q_EMIT changed(value);
}
