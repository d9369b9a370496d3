/*
 * Picks the name at compile time; a target that matches none of the tested systems reports
 * "linux".
 */
#include "platform/os_name.h"

#include <QtGlobal>

QString operatingSystemName()
{
#if defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}
