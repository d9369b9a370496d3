#pragma once
// Fixture that runs tarnwell-devserver for a test.
//
//   DevServerFixture server;                 // or DevServerFixture server({.relays = true});
//   QVERIFY2(server.start(), qPrintable(server.errorString()));
//   server.host();          // "127.0.0.1:PORT", what the program's default host setting takes
//   server.port();          // the one port every host listens on
//   server.caPath();        // PEM of the server's own CA: put it into the "extra CA certificates"
//   server.sslConfiguration(); // a QSslConfiguration that trusts that CA (for QNetworkRequest/QWebSocket)
//   server.demoToken();     // a valid API token of the demo account; server.demoUserId() its id
//   server.control("download 429");         // fault switches, answered "ok ..." or "error ..."
//   server.control("refuse-upgrade 401"), ("untrusted on"), ("ignore-update VNM"),
//         ("damage-frames on"), ("logout"), ("send <text, \n for line breaks>"), ("close-all"),
//         ("delay 500"), ("delay /update 3000"), ("pace /download 1000 100 [stall-after [cut]]"),
//         ("download-fill 300000000"), ("reply-fill /getana 2097152 [line-chars]"),
//         ("reply-fill /update 8064000": records of one-minute bars, stored),
//         ("download drop .m15"), ("stream 200"), ("refuse-http /getana 500"), ("refuse-http /login 500 127.0.0.1"),
//         ("refuse-anonymous on"), ("extra-adjustments 20261215 20261215;VNM,1"),
//         ("freeze-feed on": every feed connection, open or new, stays open but sends and reads
//         nothing until it closes; "off" serves the new ones again),
//         ("login-id <JSON text of the id \"/login\" replies carry, or off>"),
//         ("clock 20261215100000"), ("freeze"), ("unfreeze"), ("dsk on"), ("tick"), ("token"), ("link <md5> <user>"), ("received"),
//         ("clear"), ("sessions"), ("reset")
//
// The server runs in a temporary data folder on 127.0.0.1 (with `relays`, on
// 127.0.0.1-4, one host each, all on the same port) with the market clock
// set to `now` (a weekday morning in session by default, so local codes
// trade; with `frozen` the clock stands still there, so replies do not
// depend on how long a test takes) and is stopped when the fixture is destroyed. The data folder
// keeps its certificates, so restart() keeps the CA the program trusts.
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The template of a test's temporary folders: the test's name and its process id, so that a
// later run can tell the folders of a test that was killed (which never removed them) from
// those of a test still running. The first call of a process removes the stale folders of
// earlier runs (removeStaleTestFolders).
[[nodiscard]] QString testFolderTemplate();
// Whether the process runs (and has not ended as a zombie).
[[nodiscard]] bool isRunningProcess(qint64 pid);
// Removes the folders of the template's form in folder whose process has ended; gives how many.
int removeStaleTestFolders(const QString &folder);

class DevServerFixture
{
public:
    struct Options
    {
        bool relays = false;         // listen on 127.0.0.1-4
        bool demo = true;            // link any desktop that asks with the demo user id
        QString now = QStringLiteral("20261215100000"); // market clock (UTC+7) at start; "" = real time
        bool frozen = false;         // the market clock does not run
        int liveIntervalMs = 1000;   // time between live rounds ("tick" forces one at once)
        QStringList extraArgs;       // further flags, e.g. {"--control", "download 412"}
    };

    DevServerFixture();
    explicit DevServerFixture(Options options);
    ~DevServerFixture();
    DevServerFixture(const DevServerFixture &) = delete;
    DevServerFixture &operator=(const DevServerFixture &) = delete;

    // Starts the server and waits until it is ready (at most 30 s).
    bool start();
    void stop();
    // Stops and starts again on the same data folder and port.
    bool restart();
    // The options of the next start or restart (e.g. a later market clock after an outage).
    Options &options() { return mOptions; }
    [[nodiscard]] bool isRunning() const;

    [[nodiscard]] quint16 port() const { return mPort; }
    [[nodiscard]] quint16 controlPort() const { return mControlPort; }
    [[nodiscard]] QString host(int n = 1) const; // "127.0.0.n:PORT"
    [[nodiscard]] QStringList hosts() const;     // every host served, with the port
    [[nodiscard]] QString caPath() const { return mCaPath; }
    [[nodiscard]] QSslConfiguration sslConfiguration() const;
    [[nodiscard]] QString demoToken() const { return mDemoToken; }
    [[nodiscard]] QString demoUserId() const { return mDemoUser; }
    [[nodiscard]] QString dataDir() const;
    [[nodiscard]] QString errorString() const { return mError; }
    // Sends one control command and returns the answer line ("" when the
    // server does not answer).
    QString control(const QString &command);
    // Makes the program under test trust the server's certificate authority, through its
    // settings (the test's own organisation and application name).
    void trustInProgramSettings() const;
    // The start of a test that runs the program's own code against the server: standard paths
    // in test mode, the settings under the test's own name (organisation "tarnwell-tests"), the
    // server started and its authority trusted there. False with errorString() when it did not
    // start.
    bool startForProgram(const QString &testName);

private:
    bool parseReady(const QString &line);

    Options mOptions;
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<QProcess> mProcess;
    quint16 mPort = 0;
    quint16 mControlPort = 0;
    QStringList mHosts;
    QString mCaPath;
    QString mDemoToken;
    QString mDemoUser;
    QString mError;
};
