// The real program under a window manager (openbox) on a screen of the size it opens at: the
// frame the window manager puts around the window stays on the screen at the first start and at
// the next one, in either language.
#include "common/app_runner.h"
#include "common/devserver.h"
#include "common/test_paths.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");

QString rectText(QRect r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// A window manager has taken the screen: it names its check window on the root.
bool windowManagerRunning()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> value(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &free);
    return value && xcb_get_property_value_length(value.get()) == 4;
}

// The whole screen, the window manager's frame included.
void saveScreen(const QString &name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString dir = test_paths::screenshotDir();
    QDir().mkpath(dir);
    QVERIFY(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void framedWindowFitsTheScreen_data();
    void framedWindowFitsTheScreen();
};

void TestWindowManager::framedWindowFitsTheScreen_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en_US.UTF-8";
    QTest::newRow("Vietnamese") << "vi_VN.UTF-8";
}

void TestWindowManager::framedWindowFitsTheScreen()
{
    QFETCH(QString, language);
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        QSKIP("openbox is not installed (scripts/setup installs it)");
    qputenv("LANG", language.toUtf8());
    qputenv("LC_ALL", language.toUtf8());
    DevServerFixture server(frozenServer());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppProfile profile(server);
    // The window manager keeps its files in the profile's home, not in the runner's.
    QProcess manager;
    manager.setProcessEnvironment(profile.environment());
    manager.start(openbox, {QStringLiteral("--sm-disable")});
    QVERIFY2(manager.waitForStarted(), qPrintable(manager.errorString()));
    const auto stopManager = qScopeGuard([&manager] {
        manager.terminate();
        if (!manager.waitForFinished(5000))
            manager.kill();
        manager.waitForFinished(5000);
    });
    QVERIFY2(waitUntil(windowManagerRunning, 10000), "openbox did not take the screen");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString name = QStringLiteral("window-manager-") + language.left(2);
    for (int start = 1; start <= 2; ++start) {
        AppRunner app(profile);
        QVERIFY2(app.start(), qPrintable(app.log()));
        QVERIFY2(waitUntil([&] { return hasSubscription(server, kMaster); }),
                 qPrintable(app.log()));
        QTest::qWait(3500); // the fits the first builds and the frame asked for
        const QRect window = app.windowGeometry();
        const QRect frame = app.frameGeometry();
        saveScreen(name + QStringLiteral("-%1").arg(start));
        QVERIFY2(frame.height() > window.height(), qPrintable("not framed: " + rectText(frame)));
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("start %1: frame %2, window %3")
                                                        .arg(start)
                                                        .arg(rectText(frame), rectText(window))));
        // The window takes the room the screen leaves it, not a good deal less.
        QVERIFY2(frame.height() >= screen.height() - 40, qPrintable(rectText(frame)));
        QVERIFY2(app.close(), qPrintable(app.log()));
    }
    qunsetenv("LANG");
    qunsetenv("LC_ALL");
}

QTEST_MAIN(TestWindowManager)
#include "tst_window_manager.moc"
