/*
 * Runs the program as a child process on an X11 screen and drives it from outside, as a user
 * would. A profile folder with its own settings and environment is prepared first, and AppRunner
 * then starts the program with it and finds its window through the process id that the window
 * carries. Clicks, wheel turns, the close request and screenshots all work from that window, which
 * is looked up afresh on each use. The remaining functions check the results: the bar files on
 * disk, the requests the development server saw, and the pixels of a screenshot.
 */
#include "common/app_runner.h"

#include "core/zlib_inflate.h"
#include "chart/window/layout_store.h"
#include "app/single_instance.h"
#include "common/child_process.h"
#include "common/test_paths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <csignal>
#include <cstdlib>

namespace {

QString settingsFileOf(const QString &root)
{
    // The store's organisation and application names, as the program sets them.
    return root + QStringLiteral("/config/Tarnwell/tarnwell.conf");
}

// This is Qt's own connection, so it must not be closed here. It is null when the test itself does
// not run on the xcb platform, and callers check for that.
xcb_connection_t *xConnection()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The zero argument makes the server create the atom if it does not exist yet, so XCB_ATOM_NONE
// comes back only when there is no reply. Replies of xcb are allocated with malloc, hence the free
// deleter here and below.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const auto cookie = xcb_intern_atom(c, 0, quint16(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<quint32> windowPid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    const auto cookie = xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &free);
    // One 32-bit value is four bytes. A window without the property gives a length of 0 and so no
    // process id.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

// One input event of the X server's test extension (XTEST FakeInput), written by hand: the
// machine has the extension in its X server but not the client library's headers.
bool fakeInput(xcb_connection_t *c, quint8 type, quint8 detail, QPoint rootPos)
{
    // Static because xcb keeps the extension's cached data under this object, and the request
    // below must refer to the same one.
    static xcb_extension_t xtest = {"XTEST", 0};
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xtest);
    if (!ext || !ext->present)
        return false;
    // The request as it goes over the wire, so the order and widths of the fields are fixed. The
    // major, minor and length fields stay 0 here because xcb_send_request fills them in.
    struct FakeInputRequest
    {
        quint8 major = 0, minor = 0;
        quint16 length = 0;
        quint8 type = 0, detail = 0;
        quint16 pad0 = 0;
        quint32 time = XCB_CURRENT_TIME;
        quint32 root = 0;
        quint32 pad1[2] = {0, 0};
        qint16 rootX = 0, rootY = 0;
        quint32 pad2 = 0;
        quint16 pad3 = 0;
        quint8 pad4 = 0, deviceId = 0;
    } request;
    // 36 bytes are nine 4-byte units. Padding added by a changed field would shift everything
    // after it, and this stops the build instead.
    static_assert(sizeof(FakeInputRequest) == 36);
    request.type = type;
    request.detail = detail;
    request.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    request.rootX = qint16(rootPos.x());
    request.rootY = qint16(rootPos.y());
    // xcb may use the two entries before the vector it is given, so the data starts at index 2 and
    // parts + 2 is passed. Entries 2 and 3 are the two that info announces.
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    // The last entry stands for padding to a multiple of four; 36 bytes need none.
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_protocol_request_t info{2, &xtest, 2 /* FakeInput */, 1};
    // A nonzero sequence number tells only that the request was accepted for sending, not that the
    // server carried it out.
    const unsigned int sequence = xcb_send_request(c, 0, parts + 2, &info);
    xcb_flush(c);
    return sequence != 0;
}

// Viewable means that the window and all its ancestors are mapped, so a window inside a hidden
// parent does not count.
bool isViewable(xcb_connection_t *c, xcb_window_t w)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The viewable window of the process among the children of parent, looked for as deep as
// depth levels: under a window manager the program's window lies inside a frame.
xcb_window_t findWindow(xcb_connection_t *c, xcb_window_t parent, xcb_atom_t pidAtom, quint32 pid,
                        int depth)
{
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr), &free);
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    // All direct children are tested before any of them is searched, so a match nearer to parent
    // wins over a deeper one. A child without a process id never equals pid.
    for (int i = 0; i < n; ++i) {
        if (windowPid(c, children[i], pidAtom) == pid && isViewable(c, children[i]))
            return children[i];
    }
    // With depth 1 only the direct children are looked at.
    for (int i = 0; depth > 1 && i < n; ++i) {
        if (const xcb_window_t found = findWindow(c, children[i], pidAtom, pid, depth - 1))
            return found;
    }
    return 0;
}

// The child of the root that holds the window: its frame, or the window itself.
xcb_window_t outermostOf(xcb_window_t window)
{
    xcb_connection_t *c = xConnection();
    while (c && window) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
        // A failed query also ends the climb, and the last window reached is returned. A window of
        // 0 comes back as 0.
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        window = tree->parent;
    }
    return window;
}

// The window's place and size on the screen, its border left out.
QRect rootGeometry(xcb_window_t window)
{
    xcb_connection_t *c = xConnection();
    if (!c || !window)
        return {};
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &free);
    if (!g)
        return {};
    // The x and y of the geometry reply are relative to the parent, which may be a frame.
    // Translating the window's own point 0,0 to the root gives its place on the screen.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, g->root, 0, 0),
                                        nullptr),
        &free);
    return at ? QRect(at->dst_x, at->dst_y, g->width, g->height) : QRect();
}

// Sends the body as JSON and blocks in a local event loop until the answer is there. Any network
// or HTTP error gives no value, while an empty answer gives an empty array.
std::optional<QByteArray> post(DevServerFixture &server, const QString &path,
                               const QJsonObject &body)
{
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("https://") + server.host() + path));
    request.setSslConfiguration(server.sslConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("token", server.demoToken().toUtf8());
    // The timeout also ends a request that is never answered with finished, without which the loop
    // below would not return.
    request.setTransferTimeout(20000);
    // Declared after net so that it is destroyed first; net owns the reply as its parent and would
    // otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(
        net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    return reply->readAll();
}

} // namespace

DevServerFixture::Options frozenServer(QStringList extraArgs)
{
    DevServerFixture::Options options;
    options.relays = true;
    options.frozen = true;
    options.extraArgs = std::move(extraArgs);
    return options;
}

// Host, port and certificate path are copied into the settings once, so a server that comes back
// on another port needs a new profile. The store is written out when it goes out of scope, before
// a program can be started on this profile.
AppProfile::AppProfile(const DevServerFixture &server) : mRoot(testFolderTemplate())
{
    QDir(root()).mkpath(QStringLiteral("home/Documents"));
    QDir(root()).mkpath(QStringLiteral("config/Tarnwell"));
    QSettings store(settingsPath(), QSettings::IniFormat);
    store.beginGroup(QStringLiteral("server"));
    store.setValue(QStringLiteral("defaultHost"), server.host());
    store.setValue(QStringLiteral("relayHostPrefix"), QStringLiteral("127.0.0."));
    store.setValue(QStringLiteral("relayHostSuffix"), QStringLiteral(":%1").arg(server.port()));
    store.setValue(QStringLiteral("serviceDomain"), QStringLiteral("tarnwell.test"));
    store.setValue(QStringLiteral("extraCaCertificates"), server.caPath());
    store.endGroup();
    store.setValue(QStringLiteral("userId"), server.demoUserId());
}

QString AppProfile::home() const
{
    return root() + QStringLiteral("/home");
}

QString AppProfile::settingsPath() const
{
    return settingsFileOf(root());
}

QString AppProfile::docDir() const
{
    return home() + QStringLiteral("/Documents/Tarnwell");
}

QString AppProfile::minuteFile(const QString &code) const
{
    return docDir() + QLatin1Char('/') + code;
}

QString AppProfile::m15File(const QString &code) const
{
    return minuteFile(code) + QStringLiteral(".m15");
}

QVariant AppProfile::preference(const QString &key) const
{
    return QSettings(settingsPath(), QSettings::IniFormat).value(key);
}

void AppProfile::setPreference(const QString &key, const QVariant &value)
{
    // The temporary store writes its change when it is destroyed at the end of the statement, so a
    // program started next reads the new value.
    QSettings(settingsPath(), QSettings::IniFormat).setValue(key, value);
}

// Home, configuration, data and cache all point into the profile's folder, which keeps the child
// away from the files of the user who runs the tests. The configuration path has to agree with
// settingsFileOf().
QProcessEnvironment AppProfile::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root() + QStringLiteral("/cache"));
    // An inherited value could name a folder outside the profile, while docDir() counts on the
    // documents lying under HOME.
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    // The window is found and driven through X11, so the child must use this platform whatever the
    // session's default is.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    return env;
}

void placeMasterWindow(AppProfile &profile, const QRect &frame, QSize window)
{
    placeMasterWindow(profile, defaultMasterSetting(), frame, window);
}

// Writes a layout that consists of this one master chart, replacing the stored one. The frame is
// the chart's place and size, while window is the size stored for the program's window. The master
// is taken by value, so the caller's setting stays as it was.
void placeMasterWindow(AppProfile &profile, ChartWindowSetting master, const QRect &frame,
                       QSize window)
{
    master.isMaster = true;
    master.x = frame.x();
    master.y = frame.y();
    master.currentWidth = frame.width();
    master.currentHeight = frame.height();
    profile.setPreference(layoutPreferenceKey,
                          layoutText(std::vector<QString>{chartSettingText(master, master.idc)}));
    profile.setPreference(QStringLiteral("width"), window.width());
    profile.setPreference(QStringLiteral("height"), window.height());
}

int meanLightness(const QImage &image, const QRect &area)
{
    // Samples each seventh pixel in both directions: an area 15 wide and 8 high is read at x
    // offsets 0, 7 and 14 and y offsets 0 and 7, six pixels in all. The area should lie within the
    // image; an empty one gives 0.
    qint64 sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 7)
        for (int x = area.left(); x <= area.right(); x += 7, ++count)
            sum += image.pixelColor(x, y).lightness();
    return count ? int(sum / count) : 0;
}

AppRunner::AppRunner(const AppProfile &profile) : mProfile(profile) {}

AppRunner::~AppRunner()
{
    kill();
}

bool AppRunner::start()
{
    // A program still running from an earlier start is ended first, so one runner can be started
    // repeatedly. The output and failure text begin anew, but the log file is appended to and
    // keeps the earlier runs.
    kill();
    mOutput.clear();
    mFailure.clear();
    mProcess = std::make_unique<QProcess>();
    mProcess->setProcessEnvironment(mProfile.environment());
    mProcess->setStandardErrorFile(mProfile.root() + QStringLiteral("/tarnwell.log"),
                                   QIODevice::Append);
    endWithThisProcess(*mProcess);
    mProcess->start(test_paths::appProgram(), {});
    if (!mProcess->waitForStarted(10000)) {
        mFailure = QStringLiteral("the program did not start: ") + mProcess->errorString();
        return false;
    }
    // The wait also ends when the process dies, so an early exit does not cost the full 20
    // seconds. The second isRunning() turns such an exit into a failure.
    const bool shown =
        waitUntil([this] { return !isRunning() || topLevelWindow() != 0; }, 20000) && isRunning();
    // An exit alone does not prove a second instance; the program must also have printed the line
    // for it.
    if (!shown && !isRunning() && standardOutput().trimmed() == QByteArray(kSecondInstanceLine)) {
        mFailure = QStringLiteral("the program exited at once: another process holds its "
                                  "single-instance guard (TCP port %1 on 127.0.0.1); "
                                  "is a copy of tarnwell running on this machine?")
                       .arg(kSingleInstancePort);
    }
    return shown;
}

bool AppRunner::isRunning() const
{
    return mProcess && mProcess->state() == QProcess::Running;
}

// Asks the window to close, as a window manager does for its close button, and waits for the
// process. True needs a normal end with exit code 0 within the timeout. After a timeout the
// program is left running.
bool AppRunner::close(int timeoutMs)
{
    xcb_connection_t *c = xConnection();
    const quint32 window = topLevelWindow();
    if (!c || !window)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the data five 32-bit values; the protocol puts the wanted action in the
    // first and a time in the second.
    event.format = 32;
    event.window = window;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    const bool ended = waitUntil([this] { return !isRunning(); }, timeoutMs);
    return ended && mProcess->exitStatus() == QProcess::NormalExit && mProcess->exitCode() == 0;
}

// SIGKILL gives the program no chance to save anything. The process object is kept afterwards, so
// the exit code and the remaining output can still be read.
void AppRunner::kill()
{
    if (!isRunning())
        return;
    ::kill(pid_t(mProcess->processId()), SIGKILL);
    mProcess->waitForFinished(10000);
}

bool AppRunner::click(QPoint inWindow)
{
    xcb_connection_t *c = xConnection();
    const QRect window = windowGeometry();
    if (!c || window.isEmpty())
        return false;
    const QPoint at = window.topLeft() + inWindow;
    // The X protocol's event codes for pointer motion, button press and button release.
    constexpr quint8 motion = 6, press = 4, release = 5;
    if (!fakeInput(c, motion, 0, at))
        return false;
    // The pauses give the program time to handle the motion before the press, and the press before
    // the release.
    QTest::qWait(60);
    fakeInput(c, press, 1, at);
    QTest::qWait(60);
    fakeInput(c, release, 1, at);
    // The server answers a connection's requests in order, so once this reply is here the input
    // events before it have been processed.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip
    QTest::qWait(100);
    return true;
}

bool AppRunner::wheel(QPoint inWindow, int notches)
{
    xcb_connection_t *c = xConnection();
    const QRect window = windowGeometry();
    if (!c || window.isEmpty())
        return false;
    constexpr quint8 motion = 6, press = 4, release = 5;
    // X reports the wheel as buttons: 4 is up and 5 is down. With notches at -3, button 5 is
    // pressed and released three times; 0 only moves the pointer.
    const quint8 button = notches > 0 ? 4 : 5;
    if (!fakeInput(c, motion, 0, window.topLeft() + inWindow))
        return false;
    for (int i = 0; i < std::abs(notches); ++i) {
        // The position counts only for motion events, so the buttons act where the pointer was
        // just put.
        fakeInput(c, press, button, {});
        fakeInput(c, release, button, {});
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip
    return true;
}

int AppRunner::exitCode() const
{
    return mProcess ? mProcess->exitCode() : -1;
}

qint64 AppRunner::processId() const
{
    return mProcess ? mProcess->processId() : 0;
}

// Reading takes the bytes out of the process, so they are collected in mOutput and each call
// returns everything since the start.
QByteArray AppRunner::standardOutput()
{
    if (mProcess)
        mOutput += mProcess->readAllStandardOutput();
    return mOutput;
}

QString AppRunner::log() const
{
    QString text = mFailure.isEmpty() ? QString() : mFailure + QLatin1Char('\n');
    QFile file(mProfile.root() + QStringLiteral("/tarnwell.log"));
    // Only the last 4000 bytes of the log are added, after the reason of a failed start if there
    // is one.
    if (file.open(QIODevice::ReadOnly))
        text += QString::fromUtf8(file.readAll().right(4000));
    return text;
}

QRect AppRunner::windowGeometry() const
{
    return rootGeometry(topLevelWindow());
}

QRect AppRunner::frameGeometry() const
{
    // A window manager puts the window into a frame of its own, a child of the root.
    return rootGeometry(outermostOf(topLevelWindow()));
}

QImage AppRunner::screenshot(const QString &name) const
{
    // Takes the whole screen and cuts the window out, so whatever covers the window is in the
    // picture too. Without a window the full screen is kept, which still shows what was there when
    // a test failed.
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (const QRect window = windowGeometry(); !window.isEmpty())
        image = image.copy(window);
    const QString dir = test_paths::screenshotDir();
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

quint32 AppRunner::topLevelWindow() const
{
    xcb_connection_t *c = xConnection();
    if (!c || !isRunning())
        return 0;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Three levels reach the root's children, their children and one level below, enough for a
    // window inside a frame.
    return findWindow(c, root, pidAtom, quint32(mProcess->processId()), 3);
}

// Events are processed between the checks. This matters for isRunning(), as QProcess learns of the
// child's end through the event loop.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Accepts a file only if it is made of complete, valid records in strictly rising minutes. At the
// first fault it stops with whole unset, and bars holds the records before it. An empty file is
// whole and has no bars.
BarFileContents readBarFileStrictly(const QString &path)
{
    BarFileContents out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.fault = QStringLiteral("cannot open ") + path;
        return out;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() % barRecordSize != 0) {
        out.fault = QStringLiteral("%1 bytes: a torn record").arg(bytes.size());
        return out;
    }
    for (qsizetype at = 0; at < bytes.size(); at += barRecordSize) {
        // Records are decoded one at a time so that a bad one can be named by its index.
        const std::vector<Bar> one = byteToBars(QByteArrayView(bytes).sliced(at, barRecordSize));
        if (one.size() != 1) {
            out.fault = QStringLiteral("record %1 is not a valid bar").arg(at / barRecordSize);
            return out;
        }
        // An equal minute is a fault as well, so a bar written twice is found.
        if (!out.bars.empty() && one.front().minute() <= out.bars.back().minute()) {
            out.fault = QStringLiteral("record %1 (%2) does not follow %3")
                            .arg(at / barRecordSize)
                            .arg(one.front().mDateTime)
                            .arg(out.bars.back().mDateTime);
            return out;
        }
        out.bars.push_back(one.front());
    }
    out.whole = true;
    return out;
}

bool hasSubscription(DevServerFixture &server, const QString &wireCode)
{
    const QString answer = server.control(QStringLiteral("sessions"));
    if (!answer.startsWith(QLatin1String("ok ")))
        return false;
    // After "ok " comes a JSON array with one array of codes for each session; one session with
    // the code is enough.
    const QJsonArray sessions = QJsonDocument::fromJson(answer.mid(3).toUtf8()).array();
    for (const QJsonValue &session : sessions)
        if (session.toArray().contains(wireCode))
            return true;
    return false;
}

// Counts the recorded requests whose line starts with the path and contains inBody. The path is
// matched as a prefix, so /down would count /download too, and an empty inBody accepts any body.
int timesAsked(DevServerFixture &server, const QString &path, const QString &inBody)
{
    const QString answer = server.control(QStringLiteral("received"));
    const QJsonArray seen = QJsonDocument::fromJson(answer.mid(3).toUtf8()).array();
    const QString prefix = path == QLatin1String("/ws") ? QStringLiteral("upgrade /ws")
                                                        : QStringLiteral("http ") + path;
    int count = 0;
    for (const QJsonValue &line : seen)
        count += line.toString().startsWith(prefix) && line.toString().contains(inBody) ? 1 : 0;
    return count;
}

std::vector<Bar> serverMinutes(DevServerFixture &server, const QString &wireCode,
                               qint64 fromDateTime)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), wireCode);
    // Splits the packed time into date and time of day: 20240315093000 becomes 20240315 and 93000.
    // Both fit a double exactly.
    body.insert(QStringLiteral("date"), double(fromDateTime / 1000000));
    body.insert(QStringLiteral("time"), double(fromDateTime % 1000000));
    const auto reply = post(server, QStringLiteral("/update"), body);
    // A failed request, an empty answer and data that cannot be inflated all give an empty list,
    // so the caller cannot tell them from a code without bars.
    if (!reply || reply->isEmpty())
        return {};
    const auto records = inflateStream(*reply, ZlibFormat::Zlib);
    return records ? byteToBars(*records) : std::vector<Bar>();
}

// Counts the pixel columns that hold an unbroken vertical run of at least run pure black pixels. A
// body five pixels wide therefore adds 5, not 1.
int candleColumns(const QImage &image, int run)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int columns = 0;
    for (int x = 0; x < rgb.width(); ++x) {
        int length = 0;
        for (int y = 0; y < rgb.height(); ++y) {
            // The mask drops the unused top byte, and any other colour sets the length back to 0.
            // With run at 3, two black pixels, a gap and two more do not count.
            length = (rgb.pixel(x, y) & 0xFFFFFF) == 0 ? length + 1 : 0;
            if (length >= run) {
                ++columns;
                // Leaves the column at its first long run, so a second one in it is not counted
                // again.
                break;
            }
        }
    }
    return columns;
}
