/*
 * Keeps one process-wide flag, preset by the build target, which tests can overwrite at run time.
 */
#include "platform/platform.h"

#include <QtGlobal>

namespace {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
bool mobile = true;
#else
bool mobile = false;
#endif
} // namespace

bool isMobile()
{
    return mobile;
}

void setMobileForTests(bool value)
{
    mobile = value;
}

int MAXSYMS()
{
    return isMobile() ? 5 : 15;
}
