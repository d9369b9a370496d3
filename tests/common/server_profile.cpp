/*
 * Points the program's settings, platform services and shared application state at a development
 * server, so that a test starts from a known state. The constructor writes the settings, installs
 * the fakes, clears the state and then resets the server. Afterwards the test runs the program's
 * code and asks the server what it received, which the query methods filter out of one list of
 * text lines.
 */
#include "common/server_profile.h"

#include "platform/connectivity.h"
#include "platform/device_id.h"
#include "platform/icmp_probe.h"
#include "platform/platform.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "core/settings.h"
#include "service/appdata.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace {

// The service takes ownership; the raw pointer, read before the move empties `fake`, lets the test
// steer the fake while it stays installed.
template<typename Service, typename Fake, typename... Args> Fake *install(Args &&...args)
{
    auto fake = std::make_unique<Fake>(std::forward<Args>(args)...);
    Fake *raw = fake.get();
    Service::setInstance(std::move(fake));
    return raw;
}

} // namespace

DevServerFixture::Options relayServer()
{
    DevServerFixture::Options options;
    options.relays = true;
    return options;
}

ServerProfile::ServerProfile(DevServerFixture &server, QString deviceId) : mServer(server)
{
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-tests"));
    // Affects only QSettings objects created later, so it must come before the one below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
    QSettings settings;
    settings.clear();
    settings.beginGroup(QLatin1String(Settings::kGroup));
    settings.setValue(QStringLiteral("defaultHost"), server.host(1));
    settings.setValue(QStringLiteral("relayHostPrefix"), QStringLiteral("127.0.0."));
    settings.setValue(QStringLiteral("relayHostSuffix"), QStringLiteral(":%1").arg(server.port()));
    settings.setValue(QStringLiteral("extraCaCertificates"), QStringList{server.caPath()});
    settings.sync();

    mConnectivity = install<Connectivity, FakeConnectivity>();
    mDeviceId = install<DeviceId, FakeDeviceId>(std::move(deviceId));
    mPush = install<PushMessaging, FakePushMessaging>();
    mSecureStore = install<SecureStore, MemorySecureStore>();
    mProbe = install<IcmpProbe, FakeIcmpProbe>();
    resetState();
    appData().mDir = mDocs.path();
    appData().mServerHost = server.host(1);
    server.control(QStringLiteral("reset"));
    clearRecord();
}

ServerProfile::~ServerProfile()
{
    resetState();
    setMobileForTests(false);
}

QStringList ServerProfile::relayHosts() const
{
    QStringList hosts;
    for (int n = 1; n <= 4; ++n)
        hosts << mServer.host(n);
    return hosts;
}

// Runs at both ends of a profile, because appData() is shared and would carry a login or trades
// into the next test.
void ServerProfile::resetState()
{
    AppData &app = appData();
    app.resetAcc();
    app.mToken.clear();
    app.mUserId.clear();
    app.mDeviceID.clear();
    app.mProvider.reset();
    app.mManualLogin = false;
    app.mAnonymousRejected = false;
    app.mAuthenLoginCounter = 0;
    app.mBusyAuthenLogin = false;
    app.mMustUpgrade = false;
    app.mPackageVersion.reset();
    app.mRelayList.clear();
    app.mRules.clear();
    app.mTradeKey.clear();
    app.mTopics.reset();
    app.mFirebaseToken.reset();
    app.mGenSignals.clear();
    app.mTrades.clear();
    app.mAnalytics.clear();
    app.mAppConfDate = 0;
    app.mShowDekstopTip = 1;
    app.mDesktopTokenTick = -1000;
    app.mSubscription.reset();
    app.mChannel.reset();
}

QStringList ServerProfile::record()
{
    // The reply is "ok " and a JSON array of lines. Any other reply gives an empty list, just as
    // an empty record does.
    const QString answer = mServer.control(QStringLiteral("received"));
    if (!answer.startsWith(QLatin1String("ok ")))
        return {};
    QStringList lines;
    for (const auto &v : QJsonDocument::fromJson(answer.mid(3).toUtf8()).array())
        lines << v.toString();
    return lines;
}

QStringList ServerProfile::asked(const QString &path)
{
    QStringList hosts;
    for (const QString &line : record()) {
        if (line.startsWith(QLatin1String("http ") + path + QLatin1Char(' ')))
            hosts << line.section(QLatin1String(" @"), -1);
    }
    return hosts;
}

QStringList ServerProfile::bodies(const QString &path)
{
    QStringList out;
    const QString prefix = QLatin1String("http ") + path + QLatin1Char(' ');
    for (const QString &line : record()) {
        if (line.startsWith(prefix))
            out << line.mid(prefix.size()).section(QLatin1String(" @"), 0, -2);
    }
    return out;
}

// Runs the event loop until the task ends or the time is up; false means it had not finished.
bool finish(QCoro::Task<> task, int timeoutMs)
{
    // Shared with the coroutine, so a task that ends after the timeout still writes to a live
    // flag.
    auto done = std::make_shared<bool>(false);
    // Both values are parameters, not captures: the coroutine keeps its parameters, while the
    // lambda object is gone after this statement.
    auto runner = [](QCoro::Task<> inner, std::shared_ptr<bool> out) -> QCoro::Task<> {
        co_await std::move(inner);
        *out = true;
    }(std::move(task), done);
    Q_UNUSED(runner)
    (void)QTest::qWaitFor([&] { return *done; }, timeoutMs);
    return *done;
}

QStringList ServerProfile::feedCommands()
{
    QStringList out;
    for (const QString &line : record()) {
        if (line.startsWith(QLatin1String("ws ")))
            out << line.mid(3);
    }
    return out;
}
