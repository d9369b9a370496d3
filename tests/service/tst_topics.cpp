/*
 * Runs the client's topic functions (getTopics, sendSetTopicsCmd, useTopic and removeTopic)
 * against a local relay server and a fake push service. A typical test opens a ServerProfile for a
 * device name, fills the shared appData() by hand, in some cases puts a list on the server through
 * storeOnServer, and then calls the function under test. The outcome is read in three places:
 * appData().mTopics, the requests the server recorded, and the topics the fake push service holds.
 * An unset mTopics means not loaded, while an empty list counts as loaded, and several tests hang
 * on that difference.
 */
#include "platform/push_messaging.h"
#include "service/appdata.h"
#include "service/push_topics.h"
#include "common/server_profile.h"
#include "common/silent_host.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <stdexcept>

namespace {

// A push service that refuses some topic names.
class RefusingPush : public FakePushMessaging
{
public:
    // The attempt is counted before the refusal, so refused names show up in attempts but not in
    // subscribed. As this is a coroutine, the exception reaches the caller at its co_await and not
    // at the plain call.
    QCoro::Task<> subscribeToTopic(QString topic) override
    {
        ++attempts[topic];
        if (refused.contains(topic))
            throw std::runtime_error("invalid topic name");
        co_await FakePushMessaging::subscribeToTopic(topic);
    }
    QStringList refused;
    QHash<QString, int> attempts;
};

} // namespace

// The device's push topics, loaded from the server, stored back there and subscribed.
class TstTopics : public QObject
{
    Q_OBJECT
    DevServerFixture mServer{relayServer()};

    // Stores a topic list for the test device on the server, as another start would have.
    void storeOnServer(const QString &pushToken, const QStringList &topics)
    {
        // Goes through the client's own sendSetTopicsCmd, so mToken must be set first. The list is
        // then reset, because a later getTopics would take it as loaded already; the push token
        // stays in appData, and callers that want another one set it afterwards.
        AppData &app = appData();
        app.mFirebaseToken = pushToken;
        app.mTopics = topics;
        QVERIFY(finish(sendSetTopicsCmd()));
        app.mTopics.reset();
    }
    // The body as the server must read it: its members in their order, as raw text.
    static QString setTopicsBody(const QString &deviceId, const QString &tokenTopics)
    {
        return QStringLiteral("{\"deviceid\":\"%1\",\"token_topics\":\"%2\"}")
            .arg(deviceId, tokenTopics);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(mServer.start(), qPrintable(mServer.errorString())); }
    void init() { ServerProfile::resetState(); }

    // Nothing was stored for this device, so the load succeeds with an empty list instead of an
    // unset one. Nothing is sent back either, although subscribing is on.
    void zeroLoadsAnEmptyList()
    {
        ServerProfile profile(mServer, "dev-topics-zero");
        appData().mToken = mServer.demoToken();
        appData().mFirebaseToken = QStringLiteral("push-1");
        QCOMPARE(finish(getTopics(true)), std::optional<bool>(true));
        QCOMPARE(appData().mTopics, std::optional<QStringList>(QStringList{}));
        QTest::qWait(50);
        QVERIFY(profile.asked("/settopics").isEmpty());
        // Loaded once per run: a second call asks nothing.
        QCOMPARE(finish(getTopics(true)), std::optional<bool>(false));
        QCOMPARE(profile.asked("/gettopics").size(), 1);
    }

    void loadFromServer_data()
    {
        QTest::addColumn<QString>("deviceToken");
        QTest::addColumn<bool>("subscribe");
        QTest::addColumn<bool>("sentBack");
        QTest::newRow("the same push token, blanks aside: nothing sent back")
            << "  push-A " << false << false;
        QTest::newRow("another push token: the list goes back with it") << "push-B" << false << true;
        QTest::newRow("subscribing always sends the list back") << "push-A" << true << true;
    }
    void loadFromServer()
    {
        QFETCH(QString, deviceToken);
        QFETCH(bool, subscribe);
        // Each row gets a device of its own, named after the first twelve characters of its tag,
        // so a new row's tag must differ within those.
        const QString device = "dev-topics-" + QString(QTest::currentDataTag()).left(12);
        ServerProfile profile(mServer, device);
        appData().mToken = mServer.demoToken();
        storeOnServer("push-A", {".VNM_D1.Trend", "abc", "signals", ".FPT_H1.RSI_70"});
        // Storing the list was itself a /settopics request; without clearing the record it would
        // be counted as one sent back.
        profile.clearRecord();
        appData().mFirebaseToken = deviceToken;

        QCOMPARE(finish(getTopics(subscribe)), std::optional<bool>(true));
        // Entries shorter than six characters are dropped.
        const QStringList expected{".VNM_D1.Trend", "signals", ".FPT_H1.RSI_70"};
        QCOMPARE(appData().mTopics, std::optional<QStringList>(expected));
        QFETCH(bool, sentBack);
        if (sentBack)
            QTRY_COMPARE(profile.bodies("/settopics").size(), 1);
        else
            QTest::qWait(100);
        QCOMPARE(profile.bodies("/settopics").size(), sentBack ? 1 : 0);
        // For the second row the body holds push-B|.VNM_D1.Trend;signals;.FPT_H1.RSI_70: the
        // device's current token, then the kept entries joined by semicolons.
        if (sentBack)
            QCOMPARE(profile.bodies("/settopics").first(),
                     setTopicsBody(device, deviceToken + "|" + expected.join(';')));
        QCOMPARE(profile.push().subscribed, subscribe ? expected : QStringList{});
    }

    // Two loads at once: the one answered second finds the list loaded meanwhile and leaves it
    // (and what was changed in it since) as it is; the list goes back and is subscribed once.
    void overlappingLoadsKeepTheFirst()
    {
        ServerProfile profile(mServer, "dev-topics-twice");
        appData().mToken = mServer.demoToken();
        storeOnServer("push-A", {".VNM_D1.Trend", ".FPT_H1.RSI_70"});
        profile.clearRecord();
        appData().mFirebaseToken = QStringLiteral("push-A");
        // With answers held back 400 ms and the second load started 150 ms after the first, the
        // answers come at about 400 and 550 ms. That leaves a gap in which the list can be changed
        // between them.
        QCOMPARE(mServer.control("delay /gettopics 400").left(2), QString("ok"));
        std::optional<bool> first, second;
        auto run = [](std::optional<bool> &result) -> QCoro::Task<> {
            result = co_await getTopics(true);
        };
        auto a = run(first);
        QTest::qWait(150);
        auto b = run(second);
        QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), 10000);
        QCOMPARE(first, std::optional<bool>(true));
        appData().mTopics->append(QStringLiteral(".HPG_D1.MACD")); // a change after the load
        QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), 10000);
        QCOMPARE(second, std::optional<bool>(false));
        const QStringList loaded{".VNM_D1.Trend", ".FPT_H1.RSI_70"};
        QCOMPARE(appData().mTopics,
                 std::optional<QStringList>(loaded + QStringList{".HPG_D1.MACD"}));
        QTest::qWait(100);
        QCOMPARE(profile.bodies("/settopics").size(), 1);
        QCOMPARE(profile.push().subscribed, loaded);
    }

    // One name the push service refuses must not keep the topics after it from being subscribed.
    void refusedTopicDoesNotStopTheOthers()
    {
        ServerProfile profile(mServer, "dev-topics-refused");
        auto push = std::make_unique<RefusingPush>();
        RefusingPush &service = *push;
        service.refused = {".VNM_D1.Trend"};
        PushMessaging::setInstance(std::move(push));
        appData().mToken = mServer.demoToken();
        storeOnServer("push-A", {"signals", ".VNM_D1.Trend", "vnsignals", ".FPT_H1.RSI_70"});

        finish(getTopics(true));
        // The refused name is second of four: the two after it are subscribed in order, and it
        // still keeps its place in mTopics, which has four entries.
        QCOMPARE(service.subscribed, (QStringList{"signals", "vnsignals", ".FPT_H1.RSI_70"}));
        QCOMPARE(appData().mTopics->size(), 4);
    }

    void refusedRequestLeavesTopicsUnloaded()
    {
        ServerProfile profile(mServer, "dev-topics-401");
        appData().mToken = QStringLiteral("not-a-token");
        QCOMPARE(finish(getTopics(true)), std::optional<bool>(false));
        QVERIFY(!appData().mTopics);
    }

    void storeRetriedOverRelays_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("stored at the current host")
            << QStringList{} << QStringList{"127.0.0.2"};
        // A fault that ends in a host applies to that host alone; without one, as in the last row,
        // it hits the four hosts.
        QTest::newRow("refused at the current host: the first other relay that stores it")
            << QStringList{"refuse-http /settopics 500 127.0.0.2"}
            << QStringList{"127.0.0.2", "127.0.0.1"};
        // The current host comes first, then the others in the order 1, 3, 4; the current one is
        // not asked again.
        QTest::newRow("every relay tried once")
            << QStringList{"refuse-http /settopics 500"}
            << QStringList{"127.0.0.2", "127.0.0.1", "127.0.0.3", "127.0.0.4"};
    }
    void storeRetriedOverRelays()
    {
        QFETCH(QStringList, faults);
        ServerProfile profile(mServer, "dev-topics-relay");
        for (const QString &fault : faults)
            QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        app.mRelayList = profile.relayHosts();
        app.mServerHost = mServer.host(2);
        app.mFirebaseToken = QStringLiteral("push-A");
        app.mTopics = QStringList{};
        // A true result from finish does not mean the list was stored: it is expected in the row
        // where every relay refuses as well.
        QVERIFY(finish(sendSetTopicsCmd()));
        QTEST(profile.asked("/settopics"), "asked");
        QCOMPARE(app.mServerHost, mServer.host(2)); // the current host is not changed
        // An empty list is the push token and the separator alone.
        QCOMPARE(profile.bodies("/settopics").first(), setTopicsBody("dev-topics-relay", "push-A|"));
    }

    // A current host that accepts and never answers: loading the topics gives up within the
    // client's limit of silence, and storing them goes on to the relay hosts.
    void hungHostEndsTheRequests()
    {
        ServerProfile profile(mServer, "dev-topics-hung");
        // 300 ms of silence end a request, well below the 3000 ms the test grants each call, so a
        // request that hung would fail here.
        QSettings().setValue(QStringLiteral("server/noAnswerTimeoutMs"), 300);
        SilentHost silent;
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        app.mRelayList = profile.relayHosts();
        app.mServerHost = silent.host();
        QCOMPARE(finish(getTopics(false), 3000), std::optional<bool>(false));
        QVERIFY(!app.mTopics);
        app.mFirebaseToken = QStringLiteral("push-A");
        // The load failed, so the list is set by hand; without one, sendSetTopicsCmd would send
        // nothing.
        app.mTopics = QStringList{};
        QVERIFY(finish(sendSetTopicsCmd(), 3000));
        QCOMPARE(profile.asked("/settopics"), QStringList{"127.0.0.1"});
        QVERIFY(silent.accepted() >= 1);
    }

    // A store needs both a push token and a loaded list. Each is missing in turn, and the command
    // still finishes, without a request.
    void nothingToStore()
    {
        ServerProfile profile(mServer, "dev-topics-none");
        appData().mToken = mServer.demoToken();
        appData().mTopics = QStringList{"signals"};
        QVERIFY(finish(sendSetTopicsCmd())); // no push token yet
        appData().mFirebaseToken = QStringLiteral("push-A");
        appData().mTopics.reset();
        QVERIFY(finish(sendSetTopicsCmd())); // no list loaded
        QVERIFY(profile.asked("/settopics").isEmpty());
    }

    // useTopic returns true only when it adds a name, which takes a loaded list, at least one rule
    // and a name not yet listed.
    void useAndRemove()
    {
        ServerProfile profile(mServer, "dev-topics-use");
        AppData &app = appData();
        QVERIFY(!useTopic("signals")); // nothing loaded
        app.mTopics = QStringList{};
        QVERIFY(!useTopic("signals")); // no alert rules
        app.mRules.insert("RSI(14)", {"RSI_30"});
        QVERIFY(useTopic("signals"));
        QVERIFY(!useTopic("signals")); // listed already
        QTRY_COMPARE(profile.push().subscribed, QStringList{"signals"});
        profile.push().subscribed << "vnsignals";
        QVERIFY(removeTopic("vnsignals")); // not listed, still unsubscribed
        QVERIFY(!removeTopic(""));
        QTRY_COMPARE(profile.push().subscribed, QStringList{"signals"});
        QCOMPARE(*app.mTopics, QStringList{"signals"});
    }

    // useTopic returns true even though the push service refuses the name, and the count must
    // reach 2: the first attempt and one more after the refusal.
    void useTopicAsksTwice()
    {
        ServerProfile profile(mServer, "dev-topics-twice");
        auto push = std::make_unique<RefusingPush>();
        RefusingPush &service = *push;
        service.refused = {"news-x"};
        PushMessaging::setInstance(std::move(push));
        appData().mTopics = QStringList{};
        appData().mRules.insert("RSI(14)", {"RSI_30"});
        QVERIFY(useTopic("news-x"));
        QTRY_COMPARE(service.attempts.value("news-x"), 2);
    }
};

QTEST_MAIN(TstTopics)
#include "tst_topics.moc"
