#include "platform/platform.h"
#include "chart/widgets/icon_font.h"
#include "app/error_guard.h"
#include "app/home_page.h"
#include "app/my_app.h"
#include "app/single_instance.h"

#include <QGuiApplication>
#include <QScreen>

#include <iostream>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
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
    if (!isMobile()) {
        // A first start opens at a usable size, not at the few pixels of the splash's size
        // hint; the home page then asks for the stored size, when there is one.
        shell->resize(QSize(1280, 800).boundedTo(roomOnScreen(shell.get())));
    }
    shell->show();
    return app.exec();
}
