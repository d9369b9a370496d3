#pragma once
// A fresh profile of the program pointed at a running tarnwell-devserver, for the sign-in,
// configuration and topic tests:
//
//   DevServerFixture server({.relays = true});
//   ServerProfile profile(server);   // settings at the server, empty documents folder, fakes in
//   profile.push().fakeToken = "tok"; // the platform fakes it put in
//   auto done = finish(getTopics(true)); // runs a task to its end (nullopt after 20 s)
//   profile.asked("/getappconf");     // host addresses asked for a path, in order
#include "common/devserver.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

class FakeConnectivity;
class FakeDeviceId;
class FakeIcmpProbe;
class FakePushMessaging;
class MemorySecureStore;

// A server on the four loopback hosts, the relays of its configuration.
[[nodiscard]] DevServerFixture::Options relayServer();

class ServerProfile
{
public:
    explicit ServerProfile(DevServerFixture &server, QString deviceId = QStringLiteral("dev-0001"));
    ~ServerProfile();
    ServerProfile(const ServerProfile &) = delete;
    ServerProfile &operator=(const ServerProfile &) = delete;

    [[nodiscard]] QString docDir() const { return mDocs.path(); }
    // The relay hosts the server's configuration names, as the program builds them.
    [[nodiscard]] QStringList relayHosts() const;

    FakeConnectivity &connectivity() { return *mConnectivity; }
    FakeDeviceId &deviceId() { return *mDeviceId; }
    FakePushMessaging &push() { return *mPush; }
    MemorySecureStore &secureStore() { return *mSecureStore; }
    FakeIcmpProbe &probe() { return *mProbe; }

    // The addresses (127.0.0.n) of the hosts asked for the path since the last clear, in order.
    [[nodiscard]] QStringList asked(const QString &path);
    // The bodies sent to the path since the last clear, in order.
    [[nodiscard]] QStringList bodies(const QString &path);
    // The feed commands the server received since the last clear, in order.
    [[nodiscard]] QStringList feedCommands();
    void clearRecord() { mServer.control(QStringLiteral("clear")); }

    // Puts the global state back to a fresh start (account, token, stores, hosts, flags).
    static void resetState();

private:
    [[nodiscard]] QStringList record();

    DevServerFixture &mServer;
    QTemporaryDir mSettings;
    QTemporaryDir mDocs;
    FakeConnectivity *mConnectivity = nullptr;
    FakeDeviceId *mDeviceId = nullptr;
    FakePushMessaging *mPush = nullptr;
    MemorySecureStore *mSecureStore = nullptr;
    FakeIcmpProbe *mProbe = nullptr;
};

// Runs the task to its end while the event loop turns; nullopt when it has not ended in time.
template<typename T> std::optional<T> finish(QCoro::Task<T> task, int timeoutMs = 20000)
{
    auto result = std::make_shared<std::optional<T>>();
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await std::move(inner);
    }(std::move(task), result);
    Q_UNUSED(runner)
    (void)QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs);
    return *result;
}

// The same for a task without a result: true when it ended in time.
bool finish(QCoro::Task<> task, int timeoutMs = 20000);
