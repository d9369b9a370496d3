/*
 * Turns four build-time macros, each of which must expand to a string literal, into QStrings; the
 * screenshot folder derives from the binary one.
 */
#include "common/test_paths.h"

namespace test_paths {

QString sourceDir()
{
    return QStringLiteral(TARNWELL_SOURCE_DIR);
}

QString binaryDir()
{
    return QStringLiteral(TARNWELL_BINARY_DIR);
}

QString screenshotDir()
{
    return binaryDir() + QStringLiteral("/screenshots");
}

QString devserverProgram()
{
    return QStringLiteral(TARNWELL_DEVSERVER);
}

QString appProgram()
{
    return QStringLiteral(TARNWELL_APP);
}

} // namespace test_paths
