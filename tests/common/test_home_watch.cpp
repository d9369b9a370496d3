// Linked into every test program above the platform layer: the program's documents folder is
// checked whenever the test turns the event loop and once more at the end, so a test that points
// it at the runner's folder stops before its next wait.
#include "common/test_home.h"

#include "core/core_state.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

void checkDocumentsFolder()
{
    if (const std::optional<QString> &dir = coreState().mDir)
        test_home::stopIfRunners(QStringLiteral("the program's documents folder"), *dir);
}

void watchDocumentsFolder()
{
    auto *watch = new QTimer(QCoreApplication::instance());
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, watch, checkDocumentsFolder);
    watch->start();
    qAddPostRoutine(checkDocumentsFolder);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchDocumentsFolder)
