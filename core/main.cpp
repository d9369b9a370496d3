/*
 * Sets up and runs the program: on desktop it exits at once when the single-instance guard cannot
 * be held, otherwise it shows the shell.
 */
#include "chart/icon_font.h"
#include "core/error_guard.h"
#include "core/my_app.h"
#include "core/single_instance.h"
#include "platform/platform.h"

#include <iostream>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    // Set early because QSettings objects made without arguments find their store by these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell"));
    QCoreApplication::setApplicationName(QStringLiteral("tarnwell"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWELL_VERSION));

    QTcpServer guard;
    if (!isMobile() && !holdSingleInstanceGuard(guard)) {
        std::cout << kSecondInstanceLine << std::endl;
        return 0;
    }
    if (isMobile())
        installTopLevelErrorGuard();
    loadIconFont();

    const auto shell = MyApp().createState();
    shell->show();
    return app.exec();
}
