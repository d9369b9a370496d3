/*
 * Reads the device identifier from Qt's machine id, taking its bytes as Latin-1.
 */
#include "platform/device_id.h"

#include <QSysInfo>

std::unique_ptr<DeviceId> DeviceId::createDefault()
{
    return std::make_unique<MachineDeviceId>();
}

QString MachineDeviceId::get()
{
    return QString::fromLatin1(QSysInfo::machineUniqueId());
}
