#pragma once
// The real tarnwell binary, run as a user runs it, for the end-to-end tests. They run under an
// X server of their own (scripts/with-xvfb) with QT_QPA_PLATFORM=xcb, so the test process sees
// the program's window: it can take screenshots of the screen and close the window as the user
// would.
//
//   DevServerFixture server(frozenServer());
//   QVERIFY(server.start());
//   AppProfile profile(server);         // fresh HOME: settings at the server, empty documents
//   AppRunner app(profile);
//   QVERIFY2(app.start(), qPrintable(app.log()));
//   QVERIFY(waitUntil([&] { return hasSubscription(server, "VN30F1M"); }));
//   app.screenshot("fresh");            // build/screenshots/fresh.png
//   QVERIFY(app.close());               // the window's close button: saves, exits 0
//   app.kill();                         // kill -9
#include "market/bar.h"
#include "chart/window/chart_window_setting.h"
#include "common/devserver.h"

#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// A server on the four loopback hosts that the shipped configuration names as relays, whose
// market clock stands still at its start (a weekday morning in session): a minute passes only
// when the test sets the clock.
[[nodiscard]] DevServerFixture::Options frozenServer(QStringList extraArgs = {});

// A profile of the program's own under one temporary folder: HOME, the settings file, the
// documents folder. The settings point at the server and carry its demo user id, so the desktop
// signs in through the demo link by itself.
class AppProfile
{
public:
    explicit AppProfile(const DevServerFixture &server);

    [[nodiscard]] QString root() const { return mRoot.path(); }
    [[nodiscard]] QString home() const;
    [[nodiscard]] QString settingsPath() const;
    [[nodiscard]] QString docDir() const;
    [[nodiscard]] QString minuteFile(const QString &code) const;
    [[nodiscard]] QString m15File(const QString &code) const;

    // Read and written while the program is not running.
    [[nodiscard]] QVariant preference(const QString &key) const;
    void setPreference(const QString &key, const QVariant &value);

    [[nodiscard]] QProcessEnvironment environment() const;

private:
    QTemporaryDir mRoot;
};

// Stores a layout of one master window at the frame (on the home area) and the program's window
// size, as the user left them at the last run.
void placeMasterWindow(AppProfile &profile, const QRect &frame, QSize window = {1280, 900});
// The same for a window of the record's own code, timeframe and indicator switches.
void placeMasterWindow(AppProfile &profile, ChartWindowSetting master, const QRect &frame,
                       QSize window = {1280, 900});

// The mean lightness (0 to 255) of the area of the image, sampled every 7 pixels: a page or a
// menu over a chart shows as a change of it.
[[nodiscard]] int meanLightness(const QImage &image, const QRect &area);

class AppRunner
{
public:
    explicit AppRunner(const AppProfile &profile);
    ~AppRunner();
    AppRunner(const AppRunner &) = delete;
    AppRunner &operator=(const AppRunner &) = delete;

    // Starts the program and waits until its window is on the screen.
    bool start();
    [[nodiscard]] bool isRunning() const;
    // Closes the window as its close button does and waits for the end; true when the program
    // ended by itself with code 0.
    bool close(int timeoutMs = 20000);
    // kill -9: no chance to save anything.
    void kill();
    // A left click at a point of the program's window, through the X server's test extension,
    // as the user's mouse would make it. False when the window or the extension is missing.
    bool click(QPoint inWindow);
    // Turns the mouse wheel over a point of the program's window by whole notches, each a press
    // and a release of X button 4 (away from the user, notches > 0) or 5 (towards the user,
    // notches < 0), through the same extension and at once: the caller paces the turns. True
    // when the X server has taken every notch.
    bool wheel(QPoint inWindow, int notches);
    [[nodiscard]] int exitCode() const;
    [[nodiscard]] qint64 processId() const;
    [[nodiscard]] QByteArray standardOutput();
    // The program's log (its stderr), for failure messages; after a failed start, first why.
    [[nodiscard]] QString log() const;

    // The program's window as it stands on the screen, saved as build/screenshots/<name>.png.
    [[nodiscard]] QImage screenshot(const QString &name) const;
    [[nodiscard]] QRect windowGeometry() const;
    // The window with the frame a window manager put around it; the window when there is none.
    [[nodiscard]] QRect frameGeometry() const;

private:
    [[nodiscard]] quint32 topLevelWindow() const;

    const AppProfile &mProfile;
    std::unique_ptr<QProcess> mProcess;
    QByteArray mOutput;
    QString mFailure; // why the last start failed, when the test can tell
};

// Runs the event loop until the condition holds; false when it did not in time.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000);

// A bar file read record by record: whole when its length is a whole number of records, every
// record decodes to a valid bar and the minutes strictly increase.
struct BarFileContents
{
    bool whole = false;
    QString fault; // what broke it, when not whole
    std::vector<Bar> bars;
};
[[nodiscard]] BarFileContents readBarFileStrictly(const QString &path);

// Does a feed session of the server follow the code (the program is connected and asked for it)?
[[nodiscard]] bool hasSubscription(DevServerFixture &server, const QString &wireCode);
// How many times the server saw a request path that begins with the path ("/download" counts
// "/downloadeod" too) with a body that holds the text, or, for "/ws", an upgrade.
[[nodiscard]] int timesAsked(DevServerFixture &server, const QString &path,
                             const QString &inBody = {});
// The one-minute bars the server holds for the code from the date-time on (its "/update").
[[nodiscard]] std::vector<Bar> serverMinutes(DevServerFixture &server, const QString &wireCode,
                                             qint64 fromDateTime);

// Columns of the image that hold a vertical run of candle ink (pure black, the falling bodies
// and every edge and wick) at least `run` pixels long: a chart with candles has many.
[[nodiscard]] int candleColumns(const QImage &image, int run = 6);
