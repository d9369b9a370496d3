#pragma once
#include "platform/platform_service.h"

#include <QObject>

// Whether the device has a network connection, and when that changes.
class Connectivity : public QObject, public PlatformService<Connectivity>
{
    Q_OBJECT
public:
    static std::unique_ptr<Connectivity> createDefault();

    [[nodiscard]] virtual bool isOnline() const = 0;

Q_SIGNALS:
    void changed(bool online);
};

// The system's network information; without a backend the device counts as online.
class SystemConnectivity : public Connectivity
{
    Q_OBJECT
public:
    SystemConnectivity();
    [[nodiscard]] bool isOnline() const override;
};

class FakeConnectivity : public Connectivity
{
    Q_OBJECT
public:
    [[nodiscard]] bool isOnline() const override { return online; }
    void setOnline(bool value);

    bool online = true;
};
