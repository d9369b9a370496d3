/*
 * Checks the size limits of server replies by running the real callers against a development
 * server. kindCase() pairs each kind of reply with its path, its limit and a function that runs
 * the caller and tells from the state left behind whether the reply was taken. The test has the
 * server fill that reply to the limit or just beyond it, then compares the outcome with the one
 * expected. The callers write to global app and market state, so init() clears what the rows
 * depend on.
 */
#include "platform/platform.h"
#include "core/file_work.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/secure_file.h"
#include "market/adjustment.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "service/app_config.h"
#include "service/appdata.h"
#include "service/feed_subscription.h"
#include "service/push_topics.h"
#include "common/server_profile.h"

#include <QRegularExpression>
#include <QWebSocket>
#include <QtTest>

#include <exception>
#include <functional>

namespace {

// The kinds of reply, each read by its own caller.
enum class Kind {
    SignIn,
    DesktopSignIn,
    Topics,
    Configuration,
    Analytics,
    Signals,
    Adjustments,
    History
};

struct KindCase
{
    // Serves twice: it names the reply to fill and, afterwards, the request the server must have
    // seen.
    QString path;
    qint64 limit;                // what the reply may hold (a history reply: inflated)
    std::function<bool()> taken; // runs the caller; true when it took the reply
    QString warning;             // what the refusal logs
    QString serverFill = {};     // what the server holds besides its own replies
};

// Exactly 0 counts as success; -1 from an exception, any other count or an empty optional from
// finish() does not, and then filed() is not run.
bool pullTaken(const std::function<bool()> &filed)
{
    const auto failures = finish([]() -> QCoro::Task<qint64> {
        try {
            co_return co_await appData().pullAnaSiggen();
        } catch (const std::exception &) {
            co_return -1; // the sign-in's guard takes the error
        }
    }());
    return failures == std::optional<qint64>(0) && filed();
}

// The encrypted store holds the lines once the disk thread has written them.
bool storedAs(const QString &name, const QStringList &lines)
{
    // Waiting for the disk work comes first, since a read during it could find the file missing or
    // old. On a timeout qWaitFor() returns false and nothing is read.
    const QString path = *appData().mDir + QLatin1Char('/') + name;
    return QTest::qWaitFor([&] { return !isFileInWork(path); }) && readSecurely(name) == lines;
}

QString overLimit(const QString &path)
{
    return QStringLiteral("reply of \"%1\" over its limit").arg(path);
}

} // namespace

// Every kind of reply has a limit of its own: a reply of exactly that size is taken, one byte
// more is refused as it arrives and takes the caller's own failure path, with a warning.
class TstReplyLimits : public QObject
{
    Q_OBJECT
    DevServerFixture mServer;

    // The functions returned here send nothing until taken() is called, so the test can fill the
    // reply first. Some capture this object and must not outlive it.
    KindCase kindCase(Kind kind)
    {
        AppData &app = appData();
        switch (kind) {
        case Kind::SignIn:
            return {"/login", kSignInReplyBytes,
                    [this, &app] {
                        return finish(app.authenTo(mServer.host(), nullptr, QString(), nullptr)) ==
                                   std::optional<bool>(true) &&
                               !app.mToken.isEmpty();
                    },
                    overLimit("/login")};
        case Kind::DesktopSignIn:
            return {"/desktoplogin", kSignInReplyBytes,
                    [this, &app] {
                        // The stored id is removed before signing in, so the value found
                        // afterwards can only have been written by this sign-in.
                        app.mUserId = mServer.demoUserId();
                        preferences::remove(QStringLiteral("userId"));
                        // A sign-in taken keeps its user id for the next start at once.
                        return finish(app.authenDesktop(nullptr)) && !app.mToken.isEmpty() &&
                               preferences::value(QStringLiteral("userId")) == mServer.demoUserId();
                    },
                    overLimit("/desktoplogin")};
        case Kind::Topics:
            return {"/gettopics", kTopicsReplyBytes,
                    [] { return finish(getTopics(false)) == std::optional<bool>(true); },
                    overLimit("/gettopics")};
        case Kind::Configuration:
            return {"/getappconf", kAppConfReplyBytes,
                    [&app] { return finish(loadAppConf(nullptr)) && app.mAppConfDate > 0; },
                    overLimit("/getappconf")};
        case Kind::Analytics:
            return {"/getana", kLinesReplyBytes,
                    [&app] {
                        // The lines have to be in memory and, unchanged, in the encrypted file.
                        return pullTaken([&app] {
                            return !app.mAnalytics.isEmpty() &&
                                   storedAs(QStringLiteral("analytics.md5"), app.mAnalytics);
                        });
                    },
                    overLimit("/getana")};
        case Kind::Signals:
            return {"/getsiggen", kLinesReplyBytes,
                    [&app] {
                        return pullTaken([&app] {
                            return !app.mGenSignals.isEmpty() &&
                                   storedAs(QStringLiteral("gensigs.md5"), app.mGenSignals);
                        });
                    },
                    overLimit("/getsiggen")};
        case Kind::Adjustments:
            return {"/getadj", kAdjustmentReplyBytes,
                    [] {
                        // init() has emptied the map, so an entry shows that this update brought
                        // it in.
                        return finish(updateAdjInfo()) == std::optional<bool>(true) &&
                               !marketState().mSymAdjInfo.empty();
                    },
                    overLimit("/getadj"), QStringLiteral("extra-adjustments 20261210;VNM,20.5")};
        case Kind::History:
            return {"/update", kHistoryReplyCap,
                    [] {
                        auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
                        // One bar is there from the start, so more than one afterwards shows that
                        // the reply added bars.
                        symbol->mT1Bars = {Bar(20261201, 100000, 10, 10.5, 9.5, 10.25, 100)};
                        appData().mChannel.reset(new QWebSocket);
                        appData().mSubscription = FeedSubscription{};
                        const bool ended = finish(symbol->sendHistoryCmd(QString(), false));
                        // Taken down before returning on either outcome, so that no feed is left
                        // for the next row.
                        appData().mSubscription.reset();
                        appData().mChannel.reset();
                        return ended && symbol->mT1Bars.size() > 1;
                    },
                    QStringLiteral("history reply for \"VNM\" does not decode")};
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        setMobileForTests(true); // the phone's own sign-in
    }
    void init()
    {
        ServerProfile::resetState();
        marketState().mSymAdjInfo.clear();
        marketState().mYmdAdj = 0;
        marketState().m_yyyymmddAdjInfoUpdate = 0;
        QCOMPARE(mServer.control(QStringLiteral("reset")), QStringLiteral("ok"));
    }

    void eachKindHasItsLimit_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("over"); // one byte (a history reply: one record) over the limit
        const std::pair<const char *, Kind> kinds[] = {
            {"sign-in", Kind::SignIn},          {"desktop sign-in", Kind::DesktopSignIn},
            {"topics", Kind::Topics},           {"configuration", Kind::Configuration},
            {"analytics", Kind::Analytics},     {"signals", Kind::Signals},
            {"adjustments", Kind::Adjustments}, {"history", Kind::History}};
        for (const auto &[name, kind] : kinds) {
            QTest::addRow("%s at its limit", name) << kind << false;
            QTest::addRow("%s over its limit", name) << kind << true;
        }
    }
    void eachKindHasItsLimit()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, over);
        ServerProfile profile(mServer);
        AppData &app = appData();
        // The sign-in kinds take a filled token as part of their proof, so none is set for them
        // here; the other kinds start with the demo token.
        if (kind != Kind::SignIn && kind != Kind::DesktopSignIn)
            app.mToken = mServer.demoToken();
        const KindCase c = kindCase(kind);
        if (!c.serverFill.isEmpty())
            QCOMPARE(mServer.control(c.serverFill), QStringLiteral("ok"));
        // A history reply grows by a whole 28-byte record, the others by one byte: a limit of 1000
        // would give 1028 or 1001.
        const qint64 size = c.limit + (over ? (kind == Kind::History ? 28 : 1) : 0);
        QCOMPARE(mServer.control(QStringLiteral("reply-fill %1 %2").arg(c.path).arg(size)),
                 QStringLiteral("ok"));
        // Has to be set up before the caller runs. QtTest fails the test if the warning does not
        // come; the text is escaped so that its punctuation is matched literally.
        if (over)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QRegularExpression::escape(c.warning)));
        QCOMPARE(c.taken(), !over);
        // The busy flag has to be down after a refusal as well as after a reply taken.
        QVERIFY(!app.mBusyAuthenLogin);
        // Shows that the outcome came from a real request, not from a caller that gave up before
        // sending one.
        QCOMPARE(profile.asked(c.path).isEmpty(), false);
    }
};

QTEST_MAIN(TstReplyLimits)
#include "tst_reply_limits.moc"
