#pragma once
#include "platform/platform_service.h"

#include <QString>

// The stable identifier of this device, "" when the platform gives none.
class DeviceId : public PlatformService<DeviceId>
{
public:
    static std::unique_ptr<DeviceId> createDefault();

    virtual QString get() = 0;
};

class MachineDeviceId : public DeviceId
{
public:
    QString get() override;
};

class FakeDeviceId : public DeviceId
{
public:
    explicit FakeDeviceId(QString id) : id(std::move(id)) {}
    QString get() override { return id; }

    QString id;
};
