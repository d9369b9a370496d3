// The development server against the program's own decoders: what it
// serves must read back through the same code paths the program uses.
#include "core/anonymous_token.h"
#include "core/readers/app_conf_text.h"
#include "core/readers/desktop_codec.h"
#include "core/readers/market_depth.h"
#include "core/readers/sym_list.h"
#include "core/safe_code.h"
#include "core/zlib_inflate.h"
#include "market/aggregation.h"
#include "market/bar.h"
#include "market/feed_message.h"
#include "market/sym_info_groups.h"
#include "common/devserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

namespace {

// One server with these options serves the whole run. The tests count on its four relay hosts and
// on a market clock whose present is 10:00 on 2026-12-15; the expected dates and bar counts below
// are worked out from that moment.
DevServerFixture::Options relayOptions()
{
    DevServerFixture::Options o;
    o.relays = true;
    o.frozen = true;
    return o;
}

// A status of 0 means that no HTTP answer came. The error then tells the cases apart: a reply
// given up on in post() keeps NoError, while a connection closed by the server carries its network
// error.
struct Reply
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Trading minutes of the local market: 09:00-11:29 and 13:00-14:44 on weekdays.
bool inLocalSession(const Bar &b)
{
    // time() is hhmmss, so 112900 / 100 gives 1129, which is still inside the morning bound, and
    // 113000 gives 1130, which is not.
    const int hhmm = b.time() / 100;
    const QDate d = QDate::fromString(QString::number(b.date()), QStringLiteral("yyyyMMdd"));
    return d.dayOfWeek() <= 5 && ((hhmm >= 900 && hhmm < 1130) || (hhmm >= 1300 && hhmm < 1445));
}

} // namespace

// Runs every test against one server: initTestCase starts it and init resets it before each test
// and each data row, so a switch set through control() does not reach the next one. The tests talk
// to it through post() for the HTTPS calls and openFeed() for the WebSocket, and decode the
// answers with the program's own readers.
class TestDevServer : public QObject
{
    Q_OBJECT

private:
    Reply post(const QString &path, const QJsonObject &body, const QString &token, int host = 1);
    std::vector<Bar> downloadBars(const QString &name);
    std::unique_ptr<QWebSocket> openFeed(const QString &token, bool &connected);

    // Declared before the network manager, so it is destroyed after it: the client side goes first
    // and the server last.
    DevServerFixture mServer{relayOptions()};
    QNetworkAccessManager mNam;

private slots:
    void initTestCase();
    void init();

    void barFilesDecode_data();
    void barFilesDecode();
    void fifteenMinuteFileFoldsTheMinuteFile();
    void sharedFilesMatchTheShippedAssets_data();
    void sharedFilesMatchTheShippedAssets();
    void everyDirectoryGroupHoldsItsCodes_data();
    void everyDirectoryGroupHoldsItsCodes();
    void updateFillsFromTheAskedMinute();
    void tokensAreChecked_data();
    void tokensAreChecked();
    void downloadFaults_data();
    void downloadFaults();
    void appConfNamesTheRelayHosts();
    void emailSignIn_data();
    void emailSignIn();
    void desktopSignsInOnceLinked();
    void desktopSignatureIsChecked();
    void topicsAreKeptPerDevice();
    void deletedAccountLosesItsTokens();
    void anonymousDownloadNeedsTheDeviceToken_data();
    void anonymousDownloadNeedsTheDeviceToken();
    void streamSendsBarLinesAtTheAskedRate();
    void feedSendsAFrameThenLiveLinesAndDepth();
    void unsubscribedCodesStopArriving_data();
    void unsubscribedCodesStopArriving();
    void feedFaults_data();
    void feedFaults();
    void refusedUpgrade_data();
    void refusedUpgrade();
    void untrustedCertificateFailsTheHandshake();
    void frozenFeedAnswersNothing();
};

// Makes a blocking call: it posts the JSON and runs the event loop until the reply has finished. A
// refused call is no special case here; its status, body and error come back like those of a
// granted one.
Reply TestDevServer::post(const QString &path, const QJsonObject &body, const QString &token, int host)
{
    QNetworkRequest req(QUrl(QStringLiteral("https://") + mServer.host(host) + path));
    req.setSslConfiguration(mServer.sslConfiguration());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A null token sends no token header at all, which differs from sending a wrong one;
    // tokensAreChecked tries both.
    if (!token.isNull())
        req.setRawHeader("token", token.toLatin1());
    // Shorter than the 30 seconds waited below, so a transfer that stalls is normally aborted by
    // Qt and still reports finished, with an error to read.
    req.setTransferTimeout(20000);
    std::unique_ptr<QNetworkReply> r(mNam.post(req, json(body)));
    QSignalSpy done(r.get(), &QNetworkReply::finished);
    // The state is asked first, because the spy would wait in vain for a signal sent before it was
    // attached.
    if (!r->isFinished() && !done.wait(30000))
        return {};
    // Everything is read out here, since the reply is deleted when this method returns.
    return {r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), r->error()};
}

// Fetches a bar file and decodes it as the program does. Any failure on the way gives an empty
// list, so callers must check the size before they use front() or back().
std::vector<Bar> TestDevServer::downloadBars(const QString &name)
{
    const Reply r = post(QStringLiteral("/download"), {{"dir", "data"}, {"name", name}}, mServer.demoToken());
    if (r.status != 200)
        return {};
    const auto raw = inflateStream(r.body, ZlibFormat::Gzip);
    // The records have a fixed size, so a remainder means the file was cut short or is not a bar
    // file.
    if (!raw || raw->size() % barRecordSize != 0)
        return {};
    std::vector<Bar> bars = byteToBars(*raw);
    // Every record must survive the program's checks: none is dropped.
    return qsizetype(bars.size()) * barRecordSize == raw->size() ? bars : std::vector<Bar>{};
}

// Waits for the outcome of the connection and returns the socket either way, so that a test of a
// refused connection can still read its error. The result is in connected, which is written on
// every call.
std::unique_ptr<QWebSocket> TestDevServer::openFeed(const QString &token, bool &connected)
{
    auto ws = std::make_unique<QWebSocket>();
    ws->setSslConfiguration(mServer.sslConfiguration());
    QNetworkRequest req(QUrl(QStringLiteral("wss://") + mServer.host() + QStringLiteral("/ws")));
    req.setRawHeader("token", token.toLatin1());
    // The spies and the quit connections are in place before open(), so no outcome can be missed.
    QSignalSpy ok(ws.get(), &QWebSocket::connected);
    QSignalSpy failed(ws.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    QEventLoop loop;
    connect(ws.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
    connect(ws.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &loop, &QEventLoop::quit);
    // If neither signal comes, the timer ends the wait after 20 seconds; both spies are then empty
    // and the feed counts as not connected.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    ws->open(req);
    // An outcome may already have come during open(). Quitting a loop that is not yet running has
    // no effect, so entering it then would wait for the timer.
    if (ok.isEmpty() && failed.isEmpty())
        loop.exec();
    // Both parts are needed: a socket that connected and then reported an error is not a usable
    // feed.
    connected = !ok.isEmpty() && failed.isEmpty();
    return ws;
}

// When a check fails here, Qt Test runs none of the tests, so they may all take a started server
// and a demo token for granted.
void TestDevServer::initTestCase()
{
    QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
    QVERIFY(QFile::exists(mServer.caPath()));
    QVERIFY(!mServer.demoToken().isEmpty());
    QCOMPARE(mServer.hosts().size(), 4);
}

// Runs before each data row too, not just once for each test. If the reset fails, Qt Test skips
// the row instead of running it with switches left on.
void TestDevServer::init()
{
    QCOMPARE(mServer.control(QStringLiteral("reset")), QStringLiteral("ok"));
}

void TestDevServer::barFilesDecode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("minBars");
    // The smallest counts are days times bars a day. A local day has 150 minutes in the morning
    // and 105 in the afternoon, 255 in all, or 10 + 7 = 17 bars of fifteen minutes. A world day
    // has 1440 minutes, or 96 such bars. Minute files must reach back 20 days, fifteen-minute
    // files 400.
    QTest::newRow("local minutes") << "VNM.gz" << true << 20 * 255;
    QTest::newRow("index future minutes") << "VN30F1M.gz" << true << 20 * 255;
    QTest::newRow("warrant fifteen minutes") << "CFPT2601.m15.gz" << true << 400 * 17;
    QTest::newRow("world minutes") << "1EUR-USD.gz" << false << 20 * 1440;
    QTest::newRow("crypto fifteen minutes") << "1BTC-USD.m15.gz" << false << 400 * 96;
    QTest::newRow("hong kong code with digits") << "10700.hk.gz" << false << 20 * 1440;
}

void TestDevServer::barFilesDecode()
{
    QFETCH(QString, name);
    QFETCH(bool, local);
    QFETCH(int, minBars);
    const std::vector<Bar> bars = downloadBars(name);
    // Also guards back() below: a download that failed gives no bars and stops here.
    QVERIFY2(int(bars.size()) >= minBars, qPrintable(QString::number(bars.size())));
    // The history reaches up to the market clock's present (a Tuesday at 10:00).
    QCOMPARE(bars.back().date(), 20261215);
    QVERIFY(bars.back().time() <= 100000);
    for (const Bar &b : bars) {
        if (local && !inLocalSession(b))
            QFAIL(qPrintable(QStringLiteral("bar outside the session: ") + b.toString()));
        // This matters for the world codes, crypto included; a local bar on a weekend has already
        // failed the session check above.
        if (QDate::fromString(QString::number(b.date()), QStringLiteral("yyyyMMdd")).dayOfWeek() > 5)
            QFAIL(qPrintable(QStringLiteral("weekend bar: ") + b.toString()));
    }
}

void TestDevServer::fifteenMinuteFileFoldsTheMinuteFile()
{
    // The program extends the fifteen-minute file by folding minutes itself:
    // the server's file must be what that folding gives.
    for (const QString &code : {QStringLiteral("HPG"), QStringLiteral("1XAU-USD")}) {
        // The minutes are fetched first, so the fifteen-minute file is the newer of the two and
        // can only be ahead in its last bucket.
        const std::vector<Bar> m1 = downloadBars(code + QStringLiteral(".gz"));
        const std::vector<Bar> m15 = downloadBars(code + QStringLiteral(".m15.gz"));
        QVERIFY(!m1.empty() && !m15.empty());
        std::vector<Bar> folded;
        // World codes carry a leading '1' in their names, and the folding is told which kind it
        // has: true for "1XAU-USD", false for "HPG".
        for (const Bar &b : m1)
            addBar2TnBarList(b, 15, folded, code.startsWith(QLatin1Char('1')));
        // The fifteen-minute file may begin earlier than the minute file, so the comparison starts
        // at its bar with the time of the first folded one.
        const auto first = std::find_if(m15.begin(), m15.end(),
                                        [&](const Bar &b) { return b.mDateTime == folded.front().mDateTime; });
        QVERIFY(first != m15.end());
        // Equal counts from there on mean that no bucket is left out or added. They also keep
        // first + i inside the list in the loop below.
        QCOMPARE(qsizetype(m15.end() - first), qsizetype(folded.size()));
        // The last bucket holds the running minute, which grows between the two downloads.
        QCOMPARE(folded.back().mDateTime, m15.back().mDateTime);
        // Leaves out the last bucket: with five folded bars, 0 to 3 are compared in full, and the
        // fifth only by its time above.
        for (size_t i = 0; i + 1 < folded.size(); ++i) {
            const QString diff = folded[i].compareWith(*(first + qsizetype(i)));
            QVERIFY2(diff.isEmpty(), qPrintable(code + QLatin1Char(' ') + diff));
        }
    }
}

void TestDevServer::sharedFilesMatchTheShippedAssets_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("symbol list") << "symlist.gz";
    QTest::newRow("symbol descriptions") << "syminfo.gz";
}

void TestDevServer::sharedFilesMatchTheShippedAssets()
{
    QFETCH(QString, name);
    QFile asset(QStringLiteral(":/assets/") + name);
    QVERIFY(asset.open(QIODevice::ReadOnly));
    const QByteArray shipped = asset.readAll();
    const Reply r = post(QStringLiteral("/download"), {{"dir", ""}, {"name", name}}, mServer.demoToken());
    QCOMPARE(r.status, 200);
    // The packed bytes themselves must be equal, not just the text in them, because the next call
    // asks by the size of the packed file.
    QCOMPARE(r.body, shipped);
    // The program sends the size of the copy it holds: an equal copy is up to date.
    const Reply again = post(QStringLiteral("/download"), {{"dir", ""}, {"name", name}, {"min_size", shipped.size()}},
                             mServer.demoToken());
    // 412 is the server's word for "your copy is up to date"; downloadFaults forces the same
    // status by a switch.
    QCOMPARE(again.status, 412);

    const auto text = inflateStream(shipped, ZlibFormat::Gzip);
    QVERIFY(text);
    if (name.startsWith(QLatin1String("symlist"))) {
        const QStringList codes = QString::fromLatin1(*text).split(QLatin1Char(','));
        QVERIFY(codes.size() > 250);
        for (const QString c : {"VN30F1M", "VNIndex", "VN30Index", "FPT", "VNM", "E1VFVN30", "CFPT2601",
                                "1US30", "1EUR-USD", "1XAU-USD", "1BTC-USD", "1AAPL.us", "1Bund"})
            QVERIFY2(codes.contains(c), qPrintable(c));
        // A world code is used with its leading '1' in requests and without it in the symbol
        // lists, so both forms must pass: "1EUR-USD" and "EUR-USD".
        for (const QString &c : codes)
            QVERIFY2(isSafeCode(c) && isSafeCode(c.startsWith(QLatin1Char('1')) ? c.mid(1) : c), qPrintable(c));
        QStringList unique = codes;
        // removeDuplicates returns how many entries it took out, so 0 means that each code stands
        // once. It changes the list, hence the copy.
        QCOMPARE(unique.removeDuplicates(), 0);
    } else {
        const QStringList lines = QString::fromUtf8(*text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 250);
        // The fields are split at every comma, so a description must not contain one: it would
        // move the fields after it, which are read by position.
        for (const QString &l : lines)
            QVERIFY2(l.split(QLatin1Char(',')).size() == 5, qPrintable(l));
    }
}

void TestDevServer::everyDirectoryGroupHoldsItsCodes_data()
{
    QTest::addColumn<bool>("shipped");
    QTest::newRow("the shipped lists") << true;
    QTest::newRow("the server's lists") << false;
}

// The symbol directory groups codes by their names alone: the names of the lists must follow
// its rules, so that each code lands in the group of its kind (as its description names it)
// and no group stays empty.
void TestDevServer::everyDirectoryGroupHoldsItsCodes()
{
    QFETCH(bool, shipped);
    // Gives the unpacked text from the resources or from the server. A file that can't be read or
    // unpacked gives an empty text, which the check on the three results below catches.
    const auto fileText = [&](const QString &name) -> QByteArray {
        QByteArray gz;
        if (shipped) {
            QFile asset(QStringLiteral(":/assets/") + name);
            if (asset.open(QIODevice::ReadOnly))
                gz = asset.readAll();
        } else {
            gz = post(QStringLiteral("/download"), {{"dir", ""}, {"name", name}}, mServer.demoToken()).body;
        }
        return inflateStream(gz, ZlibFormat::Gzip).value_or(QByteArray());
    };
    const SymLists lists = parseSymList(fileText(QStringLiteral("symlist.gz")), 26);
    const QByteArray info = fileText(QStringLiteral("syminfo.gz"));
    QVERIFY(!lists.local.isEmpty() && !lists.world.isEmpty() && !info.isEmpty());
    QTemporaryDir dir;
    QFile infoFile(dir.filePath(QStringLiteral("syminfo")));
    QVERIFY(infoFile.open(QIODevice::WriteOnly));
    infoFile.write(info);
    // Closed before the grouping opens the file by its path, so that the whole text is on disk by
    // then.
    infoFile.close();
    const SymInfoGroups groups = groupSymbols(lists.local, lists.world, infoFile.fileName());
    QCOMPARE(groups.symInfoError, QString());
    for (int g = 0; g < kSymGroupCount; ++g)
        QVERIFY2(groups.count(SymGroup(g)) > 0, qPrintable(QString::number(g + 1)));

    // The kind after the market in each description, and the group it belongs to; a local
    // stock is listed from the descriptions, in no group of codes.
    const QHash<QString, SymGroup> groupOfKind{
        {"Index", SymGroup::WorldIndices},     {"Future", SymGroup::WorldIndices},
        {"US stock", SymGroup::UsStocks},      {"US sector", SymGroup::UsStocks},
        {"UK stock", SymGroup::UkStocks},      {"German stock", SymGroup::DeStocks},
        {"French stock", SymGroup::FrStocks},  {"Hong Kong stock", SymGroup::HkStocks},
        {"Forex", SymGroup::Forex},            {"Crypto", SymGroup::Crypto},
        {"Metal", SymGroup::Commodities},      {"Commodity", SymGroup::Commodities},
        {"Treasury", SymGroup::Treasury}};
    // Local kinds not named here, such as plain stocks, are expected in no group. Covered warrants
    // are told by the start of their text, not by this table.
    const QHash<QString, SymGroup> groupOfLocalKind{
        {"Index", SymGroup::VnIndicesFutures}, {"Derivatives", SymGroup::VnIndicesFutures},
        {"ETF", SymGroup::VnEtf}};
    // Counts the descriptions whose code has a group. At the end it must equal the number of codes
    // in all groups, so a code listed twice, or one without a description, would show.
    int placed = 0;
    for (const QString &line : QString::fromUtf8(info).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(','));
        const bool world = f[0].startsWith(QLatin1Char('1'));
        // The symbol lists hold world codes without the leading '1': "1EUR-USD" is looked up as
        // "EUR-USD".
        const QString code = world ? f[0].mid(1) : f[0];
        // Takes what follows the first " - ", so a text like "X - US stock" gives "US stock". A
        // text without that separator gives an empty kind.
        const QString kind = f[3].section(QStringLiteral(" - "), 1);
        // Left unset for a code that belongs in no group. Two unset values compare equal, so a
        // local stock passes only if the program gives it no group either.
        std::optional<SymGroup> expected;
        std::optional<SymGroup> got;
        if (world) {
            // Must come before value(), which would quietly give a default group for a kind the
            // table does not know.
            QVERIFY2(groupOfKind.contains(kind), qPrintable(line));
            expected = groupOfKind.value(kind);
            got = worldCodeGroup(code);
            QVERIFY2(lists.world.contains(code), qPrintable(code));
        } else {
            if (f[3].startsWith(QLatin1String("Underlying ")))
                expected = SymGroup::CoveredWarrants;
            else if (groupOfLocalKind.contains(kind))
                expected = groupOfLocalKind.value(kind);
            got = localCodeGroup(code, lists.world);
        }
        // The message prints the group counted from 1, with 0 for a code that got none.
        QVERIFY2(got == expected, qPrintable(code + QLatin1Char(' ') + QString::number(got ? int(*got) + 1 : 0)));
        placed += got ? 1 : 0;
    }
    int inGroups = 0;
    for (const QStringList &codes : groups.codes)
        inGroups += int(codes.size());
    QCOMPARE(inGroups, placed);
}

void TestDevServer::updateFillsFromTheAskedMinute()
{
    // Asks for the bars from 09:35 on the day before the market clock's present, so the answer has
    // to cross midnight.
    const Reply r = post(QStringLiteral("/update"), {{"name", "1US30"}, {"date", 20261214}, {"time", 93500}},
                         mServer.demoToken());
    QCOMPARE(r.status, 200);
    QVERIFY(isZlibFrame(r.body));
    const auto raw = inflateStream(r.body, ZlibFormat::Zlib);
    QVERIFY(raw);
    const std::vector<Bar> bars = byteToBars(*raw);
    // The asked minute itself is included, as the first bar.
    QCOMPARE(bars.front().mDateTime, 20261214093500LL);
    QCOMPARE(bars.back().minute(), 20261215100000LL);
    // One bar per minute around the clock, the running minute included.
    QCOMPARE(qsizetype(bars.size()), qsizetype((24 * 60 - (9 * 60 + 35)) + 10 * 60 + 1));
}

void TestDevServer::tokensAreChecked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::newRow("download") << "/download" << QJsonObject{{"dir", "data"}, {"name", "VNM.gz"}};
    QTest::newRow("update") << "/update" << QJsonObject{{"name", "VNM"}, {"date", 20261214}, {"time", 90000}};
    QTest::newRow("configuration") << "/getappconf" << QJsonObject{{"date", 0}};
    QTest::newRow("analytics") << "/getana" << QJsonObject{{"date_from", 0}};
    QTest::newRow("signals") << "/getsiggen" << QJsonObject{{"date_from", 0}};
    QTest::newRow("adjustments") << "/getadj" << QJsonObject{{"date_from", 0}};
    QTest::newRow("topics") << "/gettopics" << QJsonObject{{"mobile_device_id", "d"}};
    QTest::newRow("desktop link") << "/setdesktopid" << QJsonObject{{"desktop_id", QString(32, 'a')}};
    QTest::newRow("account deletion") << "/delacc" << QJsonObject{{"email", "demo@tarnwell.test"}};
    QTest::newRow("anonymous download") << "/downloadeod" << QJsonObject{{"dir", "data"}, {"name", "VNM.gz"}};
}

void TestDevServer::tokensAreChecked()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    // No token header at all; the next call sends one that the server never gave out.
    QCOMPARE(post(path, body, QString()).status, 401);
    QCOMPARE(post(path, body, QStringLiteral("not-a-token")).status, 401);
}

void TestDevServer::downloadFaults_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    // These commands are switches of the test server: each makes it answer the next download in a
    // set way, whatever the request holds.
    QTest::newRow("up to date") << "download 412" << 412;
    QTest::newRow("too many") << "download 429" << 429;
    QTest::newRow("no answer") << "download drop" << 0;
    QTest::newRow("refused call") << "refuse-http /download 503" << 503;
}

void TestDevServer::downloadFaults()
{
    QFETCH(QString, command);
    QFETCH(int, status);
    QCOMPARE(mServer.control(command), QStringLiteral("ok"));
    const Reply r = post(QStringLiteral("/download"), {{"dir", "data"}, {"name", "VNM.gz"}}, mServer.demoToken());
    QCOMPARE(r.status, status);
    // A call that merely timed out has status 0 as well, so the error must show that the server
    // closed the connection.
    if (status == 0)
        QCOMPARE(r.error, QNetworkReply::RemoteHostClosedError);
    // Other calls are not touched by the download switches.
    QCOMPARE(post(QStringLiteral("/getadj"), {{"date_from", 0}}, mServer.demoToken()).status, 200);
}

void TestDevServer::appConfNamesTheRelayHosts()
{
    // The date is that of the configuration the client holds. It is older than the server's, so
    // the whole text comes back; the call further down sends the server's own date and gets none.
    const Reply r = post(QStringLiteral("/getappconf"), {{"date", 20261201}}, mServer.demoToken(), 3);
    QCOMPARE(r.status, 200);
    const QString text = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("app_conf")).toString();
    // The configuration is a text of many lines inside one JSON string, and the program's own
    // parser for the desktop reads it.
    const auto conf = AppConfText::parse(text.split(QLatin1Char('\n')), ConfPlatform::Desktop);
    QVERIFY(conf);
    QCOMPARE(conf->date, 20261215);
    QVERIFY(!conf->rules.isEmpty());
    QStringList relays;
    for (const auto &s : conf->steps)
        if (s.kind == AppConfText::Step::Kind::Relay)
            relays = s.relays;
    // The same numbers that mServer.host() takes; post() reaches the relays by them.
    QCOMPARE(relays, QStringList({"1", "2", "3", "4"}));
    // A program that holds this configuration gets no newer one.
    const Reply same = post(QStringLiteral("/getappconf"), {{"date", 20261215}}, mServer.demoToken());
    QCOMPARE(same.status, 200);
    QVERIFY(!QJsonDocument::fromJson(same.body).object().contains(QStringLiteral("app_conf")));
}

void TestDevServer::emailSignIn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::newRow("right password") << "demo1234" << 200;
    // The right password with one digit added, so a comparison of the beginning alone would not
    // pass this row.
    QTest::newRow("wrong password") << "demo12345" << 401;
    QTest::newRow("no password") << "" << 401;
}

void TestDevServer::emailSignIn()
{
    // The password travels only inside the scrambled sign-in text, built
    // with the program's own codec.
    QFETCH(QString, password);
    QFETCH(int, status);
    const QString email = QStringLiteral("demo@tarnwell.test");
    const QString device = QStringLiteral("phone-7");
    // The mail address and device also travel in the open. The scrambled text joins them with the
    // password as "email|device|password" and goes in the desktop_id field.
    const Reply r = post(QStringLiteral("/login"),
                         {{"email", email}, {"mobile_device_id", device},
                          {"desktop_id", posEncode(email + '|' + device + '|' + password)}},
                         QString());
    QCOMPARE(r.status, status);
    // Only a granted sign-in returns an account to read. JSON numbers are doubles, which hold
    // whole numbers exactly up to 2^53, so the id survives the conversion.
    if (status == 200)
        QCOMPARE(qint64(QJsonDocument::fromJson(r.body).object().value("id").toDouble()),
                 mServer.demoUserId().toLongLong());
}

void TestDevServer::desktopSignatureIsChecked()
{
    // Demo mode links a desktop that asks with the demo user id; its "mac"
    // must be the program's scramble of the first 12 digits of its id.
    const QString desktop = generateMd5(QStringLiteral("desktop-device-9"));
    QJsonObject ask{{"desktop_id", desktop}, {"mac", posEncode(desktop.left(12))},
                    {"id", mServer.demoUserId().toDouble()}};
    const Reply granted = post(QStringLiteral("/desktoplogin"), ask, QString());
    QCOMPARE(granted.status, 200);
    // Signs one digit too few and leaves the rest of the request as it was. The answer is 400, not
    // the 401 that a desktop without a link gets in desktopSignsInOnceLinked.
    ask[QStringLiteral("mac")] = posEncode(desktop.left(11));
    QCOMPARE(post(QStringLiteral("/desktoplogin"), ask, QString()).status, 400);
}

void TestDevServer::topicsAreKeptPerDevice()
{
    const QString token = mServer.demoToken();
    const Reply none = post(QStringLiteral("/gettopics"), {{"mobile_device_id", "phone-topics"}}, token);
    QCOMPARE(none.status, 200);
    // The body carries one character at each end around its text, which mid() takes off. A device
    // that has stored nothing gets a text starting with "zero".
    QVERIFY(none.body.mid(1, none.body.size() - 2).startsWith("zero"));
    const QString stored = QStringLiteral("push-token-1|.FPT_D1.RSI_70;.VNM_H1.MACD_Signal");
    // The device is named by "deviceid" here and by "mobile_device_id" when asking; the value ties
    // the two calls together.
    QCOMPARE(post(QStringLiteral("/settopics"), {{"deviceid", "phone-topics"}, {"token_topics", stored}}, token).status,
             200);
    const Reply back = post(QStringLiteral("/gettopics"), {{"mobile_device_id", "phone-topics"}}, token);
    QCOMPARE(QString::fromUtf8(back.body.mid(1, back.body.size() - 2)), stored);
}

void TestDevServer::deletedAccountLosesItsTokens()
{
    // Signing in with an empty address, and with neither address nor password in the scrambled
    // text, gives this device an account of its own, so the demo account is not the one deleted.
    const Reply phone = post(QStringLiteral("/login"),
                             {{"email", ""}, {"mobile_device_id", "phone-gone"}, {"desktop_id", posEncode("|phone-gone|")}},
                             QString());
    const QJsonObject acc = QJsonDocument::fromJson(phone.body).object();
    const QString token = acc.value(QStringLiteral("token")).toString();
    // A wrong address must not delete the account; the next call proves that its token still
    // works. Only then does the deletion with the right address follow.
    QCOMPARE(post(QStringLiteral("/delacc"), {{"email", "someone@else.test"}}, token).status, 400);
    QCOMPARE(post(QStringLiteral("/getana"), {{"date_from", 20261214}}, token).status, 200);
    QCOMPARE(post(QStringLiteral("/delacc"), {{"email", acc.value(QStringLiteral("email"))}}, token).status, 200);
    QCOMPARE(post(QStringLiteral("/getana"), {{"date_from", 20261214}}, token).status, 401);
    // Starts as true, so that the check below passes only if openFeed has reported the refusal.
    bool connected = true;
    auto ws = openFeed(token, connected);
    QVERIFY(!connected);
}

void TestDevServer::anonymousDownloadNeedsTheDeviceToken_data()
{
    // A fixed seed, so that each run makes the same token and the rows stay repeatable.
    QRandomGenerator rng(7);
    const QString token = anonymous_token::makeToken(rng);
    QString wrongSuffix = token;
    wrongSuffix.append(QLatin1Char('A'));
    QString wrongSeparator = token;
    // Changes one character in place, so the token keeps its length and only the separator is
    // wrong.
    wrongSeparator[17] = QLatin1Char('x');
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::newRow("device token") << token << 200;
    QTest::newRow("wrong check value") << wrongSuffix << 401;
    QTest::newRow("wrong separator") << wrongSeparator << 401;
    // A token that the other calls accept is refused here: the anonymous download takes only
    // tokens made by the device.
    QTest::newRow("api token") << mServer.demoToken() << 401;
}

void TestDevServer::anonymousDownloadNeedsTheDeviceToken()
{
    QFETCH(QString, token);
    QFETCH(int, status);
    QCOMPARE(post(QStringLiteral("/downloadeod"), {{"dir", "data"}, {"name", "VNM.gz"}}, token).status, status);
}

void TestDevServer::streamSendsBarLinesAtTheAskedRate()
{
    bool connected = false;
    auto ws = openFeed(mServer.demoToken(), connected);
    QVERIFY(connected);
    // Live lines are switched off first, so that the texts counted below come from the stream
    // alone.
    QCOMPARE(mServer.control(QStringLiteral("no-live on")), QStringLiteral("ok"));
    QSignalSpy texts(ws.get(), &QWebSocket::textMessageReceived);
    QCOMPARE(mServer.control(QStringLiteral("stream 200")), QStringLiteral("ok"));
    // Ten messages a second, each with a tenth of the lines.
    QTRY_VERIFY_WITH_TIMEOUT(texts.size() >= 3, 20000);
    for (const auto &args : texts) {
        const BarLineBatch batch = readBarLines(args.first().toString());
        qsizetype lines = 0;
        // A batch keeps one list of bars for each code, so the lines of a message are the sum over
        // its codes.
        for (const auto &b : batch.bars)
            lines += qsizetype(b.size());
        QCOMPARE(lines, qsizetype(20));
    }
}

void TestDevServer::desktopSignsInOnceLinked()
{
    const Reply phone = post(QStringLiteral("/login"),
                             {{"email", ""}, {"mobile_device_id", "phone-1"}, {"desktop_id", posEncode("|phone-1|")}}, QString());
    QCOMPARE(phone.status, 200);
    const QJsonObject acc = QJsonDocument::fromJson(phone.body).object();
    const QString token = acc.value(QStringLiteral("token")).toString();
    const qint64 id = qint64(acc.value(QStringLiteral("id")).toDouble());
    QVERIFY(!token.isEmpty() && id > 0);
    const QString desktop = generateMd5(QStringLiteral("desktop-device-1"));
    const QJsonObject ask{{"desktop_id", desktop}, {"mac", posEncode(desktop.left(12))}, {"id", double(id)}};
    // The same request is sent before and after the link is made. Only the link differs, so it
    // alone turns the 401 into a 200.
    QCOMPARE(post(QStringLiteral("/desktoplogin"), ask, QString()).status, 401);
    // The link is made with the phone's token, which ties the desktop to the phone's account.
    QCOMPARE(post(QStringLiteral("/setdesktopid"), {{"desktop_id", desktop}, {"desktop_os", "lin"}}, token).status,
             200);
    const Reply granted = post(QStringLiteral("/desktoplogin"), ask, QString());
    QCOMPARE(granted.status, 200);
    const QString desktopToken = QJsonDocument::fromJson(granted.body).object().value(QStringLiteral("token")).toString();
    // The desktop gets a token in its own answer, and the data calls accept it.
    QCOMPARE(post(QStringLiteral("/getana"), {{"date_from", 20261214}}, desktopToken).status, 200);
    // Another account's id does not get this desktop's link.
    QJsonObject other = ask;
    // The desktop is linked by now and its signature is right, so only the foreign id can cause
    // the refusal.
    other[QStringLiteral("id")] = double(id + 1000);
    QCOMPARE(post(QStringLiteral("/desktoplogin"), other, QString()).status, 401);
}

void TestDevServer::feedSendsAFrameThenLiveLinesAndDepth()
{
    bool connected = false;
    auto ws = openFeed(mServer.demoToken(), connected);
    QVERIFY(connected);
    // Both spies are attached before the command is sent, so the first answer can't slip by.
    QSignalSpy frames(ws.get(), &QWebSocket::binaryMessageReceived);
    QSignalSpy texts(ws.get(), &QWebSocket::textMessageReceived);
    ws->sendTextMessage(QStringLiteral(
        R"({"cmd":"updatev3","name":"FPT","date":20261214,"time":140000,"unsub":""})"));
    QVERIFY(frames.wait(20000));
    const QByteArray frame = frames.first().first().toByteArray();
    QVERIFY(isZlibFrame(frame));
    const auto bars = readBarFrame(frame);
    QVERIFY(bars);
    QCOMPARE(bars->code, QStringLiteral("FPT"));
    // The history begins exactly at the asked minute, 14:00 on the day before, and reaches into
    // the clock's present day.
    QCOMPARE(bars->bars.front().mDateTime, 20261214140000LL);
    QCOMPARE(bars->bars.back().date(), 20261215);

    // Makes the server send one round of live messages now, so the test need not wait for them.
    // The answer may carry more after "ok".
    QVERIFY(mServer.control(QStringLiteral("tick")).startsWith(QLatin1String("ok")));
    QTRY_VERIFY_WITH_TIMEOUT(texts.size() >= 2, 20000);
    bool sawLine = false, sawDepth = false;
    for (const auto &args : texts) {
        const QString t = args.first().toString();
        if (feedTextKind(t) == FeedTextKind::BarLines) {
            const BarLineBatch batch = readBarLines(t);
            // FPT is the only code this client has asked for, so no other may be in the batch.
            QCOMPARE(batch.keys, QStringList{QStringLiteral("FPT")});
            // A live line may update the last minute of the history or begin a later one, but must
            // not fall behind it.
            QVERIFY(batch.bars[0].back().minute() >= bars->bars.back().minute());
            sawLine = true;
        } else if (feedTextKind(t) == FeedTextKind::Depth) {
            const DepthMessage d = readDepthMessage(t);
            QCOMPARE(d.code, QStringLiteral("FPT"));
            QVERIFY(!parseMarketDepth(d.fields, d.withTotals, false).isEmpty());
            sawDepth = true;
        }
    }
    // The loop alone would pass on texts of one kind, or of neither, so both must have been seen.
    QVERIFY(sawLine && sawDepth);
}

namespace {

// The codes the live lines and depth of one tick name, as the client reads them.
QSet<QString> liveCodes(const QList<QList<QVariant>> &texts)
{
    // A set, so neither the order of the messages nor a repeated code matters. The prefixes keep
    // the two kinds apart: FPT with both gives "line FPT" and "depth FPT".
    QSet<QString> codes;
    for (const auto &args : texts) {
        const QString t = args.first().toString();
        if (feedTextKind(t) == FeedTextKind::BarLines) {
            for (const QString &key : readBarLines(t).keys)
                codes << QStringLiteral("line ") + key;
        } else if (feedTextKind(t) == FeedTextKind::Depth) {
            codes << QStringLiteral("depth ") + readDepthMessage(t).code;
        }
    }
    return codes;
}

} // namespace

void TestDevServer::unsubscribedCodesStopArriving_data()
{
    QTest::addColumn<QString>("unsubscribe"); // sent after FPT and VNM are subscribed
    QTest::addColumn<QStringList>("kept");
    // Each ends with an update of HPG, whose frame tells that the server has read it.
    const QString hpg = QStringLiteral(
        R"({"cmd":"updatev3","name":"HPG","date":20261215,"time":90000,"unsub":"%1"})");
    // Two commands joined by a line break, which the test splits and sends one by one. The empty
    // argument fills the "unsub" field of the update with nothing.
    QTest::newRow("unsub command")
        << QStringLiteral(R"({"cmd":"unsub","name":"FPT"})") + u'\n' + hpg.arg(QString())
        << QStringList{"VNM", "HPG"};
    // Here the update itself names the code to drop, so one message both adds HPG and removes FPT.
    QTest::newRow("unsub of the next update") << hpg.arg("FPT") << QStringList{"VNM", "HPG"};
    QTest::newRow("nothing dropped") << hpg.arg(QString()) << QStringList{"FPT", "VNM", "HPG"};
    // MWG was not subscribed, so dropping it must leave the three other codes as they are.
    QTest::newRow("unsub of a code not held")
        << QStringLiteral(R"({"cmd":"unsub","name":"MWG"})") + u'\n' + hpg.arg(QString())
        << QStringList{"FPT", "VNM", "HPG"};
}

// A code the client has dropped gets no more live lines or depth, and the others keep theirs.
void TestDevServer::unsubscribedCodesStopArriving()
{
    QFETCH(QString, unsubscribe);
    QFETCH(QStringList, kept);
    bool connected = false;
    auto ws = openFeed(mServer.demoToken(), connected);
    QVERIFY(connected);
    QSignalSpy frames(ws.get(), &QWebSocket::binaryMessageReceived);
    QSignalSpy texts(ws.get(), &QWebSocket::textMessageReceived);
    for (const char *code : {"FPT", "VNM"})
        ws->sendTextMessage(
            QStringLiteral(
                R"({"cmd":"updatev3","name":"%1","date":20261215,"time":90000,"unsub":""})")
                .arg(QLatin1String(code)));
    // A frame for each code shows that the server has taken both subscriptions before anything is
    // dropped.
    QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 2, 20000);
    for (const QString &command : unsubscribe.split(u'\n'))
        ws->sendTextMessage(command);
    // Messages on one connection arrive in order, so once the frame of HPG is here, the unsub
    // command sent before it has been read as well.
    QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 3, 20000);
    // Live texts that came before the change may still name the dropped code; only those of the
    // tick below may count.
    texts.clear();
    QVERIFY(mServer.control(QStringLiteral("tick")).startsWith(QLatin1String("ok")));
    QSet<QString> expected;
    for (const QString &code : kept)
        expected << QStringLiteral("line ") + code << QStringLiteral("depth ") + code;
    // At least one message of bar lines and a depth message for each kept code: with three codes
    // kept, four texts.
    QTRY_VERIFY_WITH_TIMEOUT(texts.size() >= 1 + kept.size(), 20000);
    QTest::qWait(200); // nothing more comes for a dropped code
    // Compares whole sets, so a dropped code that still arrives fails just as a kept code that is
    // missing does.
    QCOMPARE(liveCodes(texts), expected);
}

void TestDevServer::feedFaults_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("compressed");
    // "readable" says whether the program's reader accepts the frame, "compressed" whether the
    // frame is a zlib one. The last two rows share a command and differ only in the raw switch
    // that the test adds.
    QTest::newRow("normal") << "" << true << true;
    QTest::newRow("raw frames") << "raw-frames on" << true << false;
    QTest::newRow("damaged frames") << "damage-frames on" << false << true;
    QTest::newRow("damaged raw frames") << "damage-frames on" << false << false;
}

void TestDevServer::feedFaults()
{
    QFETCH(QString, command);
    QFETCH(bool, readable);
    QFETCH(bool, compressed);
    if (!command.isEmpty())
        QCOMPARE(mServer.control(command), QStringLiteral("ok"));
    // For the damaged raw frames this is the second switch, set on top of the damage; for the
    // plain raw frames it repeats the row's own command.
    if (!compressed)
        QCOMPARE(mServer.control(QStringLiteral("raw-frames on")), QStringLiteral("ok"));
    QCOMPARE(mServer.control(QStringLiteral("ignore-update 1GER30")), QStringLiteral("ok"));
    // Keeps live messages away, so that the first text to arrive further down must be the
    // sign-out.
    QCOMPARE(mServer.control(QStringLiteral("no-live on")), QStringLiteral("ok"));
    bool connected = false;
    auto ws = openFeed(mServer.demoToken(), connected);
    QVERIFY(connected);
    QSignalSpy frames(ws.get(), &QWebSocket::binaryMessageReceived);
    // The ignored code gets no answer: the first frame is the next code's.
    ws->sendTextMessage(QStringLiteral(R"({"cmd":"updatev3","name":"1GER30","date":20261215,"time":90000,"unsub":""})"));
    ws->sendTextMessage(QStringLiteral(R"({"cmd":"updatev3","name":"1US30","date":20261215,"time":90000,"unsub":""})"));
    QVERIFY(frames.wait(20000));
    const QByteArray frame = frames.first().first().toByteArray();
    // Damage does not hide the kind of a frame: a damaged compressed frame is still recognised as
    // zlib, and only reading it fails.
    QCOMPARE(isZlibFrame(frame), compressed);
    const auto bars = readBarFrame(frame);
    QCOMPARE(bool(bars), readable);
    if (bars) {
        // The code was asked for as "1US30", and the frame names it without the leading '1'.
        QCOMPARE(bars->code, QStringLiteral("US30"));
        // One bar a minute from 09:00 to 10:00 with both ends included, the last being the running
        // minute: 60 + 1.
        QCOMPARE(qsizetype(bars->bars.size()), qsizetype(61));
    }
    // "logout" reaches every feed client as it is.
    QSignalSpy texts(ws.get(), &QWebSocket::textMessageReceived);
    QVERIFY(mServer.control(QStringLiteral("logout")).startsWith(QLatin1String("ok")));
    QVERIFY(texts.wait(20000));
    QCOMPARE(feedTextKind(texts.first().first().toString()), FeedTextKind::SignOut);
}

void TestDevServer::refusedUpgrade_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("validToken");
    QTest::newRow("bad token") << "" << false;
    QTest::newRow("refused by switch") << "refuse-upgrade 503" << true;
}

void TestDevServer::refusedUpgrade()
{
    QFETCH(QString, command);
    QFETCH(bool, validToken);
    if (!command.isEmpty())
        QCOMPARE(mServer.control(command), QStringLiteral("ok"));
    bool connected = true;
    // In the second row the token is good, so only the switch can be the cause of the refusal.
    auto ws = openFeed(validToken ? mServer.demoToken() : QStringLiteral("stale"), connected);
    QVERIFY(!connected);
    // The refusal has to come as an answer to the upgrade request, after the TLS handshake; a
    // certificate problem would also leave the feed unconnected, but for another reason.
    QVERIFY(ws->error() != QAbstractSocket::SslHandshakeFailedError);
}

void TestDevServer::untrustedCertificateFailsTheHandshake()
{
    QCOMPARE(mServer.control(QStringLiteral("untrusted on")), QStringLiteral("ok"));
    // The network manager reuses open connections, and a reused one makes no new handshake. The
    // other tests post to hosts 1 and 3, so the call to host 2 needs a new connection and meets
    // the certificate.
    const Reply r = post(QStringLiteral("/getana"), {{"date_from", 0}}, mServer.demoToken(), 2);
    QCOMPARE(int(r.error), int(QNetworkReply::SslHandshakeFailedError));
    bool connected = true;
    auto ws = openFeed(mServer.demoToken(), connected);
    QVERIFY(!connected);
    // The feed must fail for the same reason as the HTTPS call, not merely fail to connect.
    QCOMPARE(ws->error(), QAbstractSocket::SslHandshakeFailedError);
}

// A frozen feed connection stays open but answers neither a ping nor a command; connections
// opened once the switch is off are served again.
void TestDevServer::frozenFeedAnswersNothing()
{
    QCOMPARE(mServer.control(QStringLiteral("no-live on")), QStringLiteral("ok"));
    bool connected = false;
    auto frozen = openFeed(mServer.demoToken(), connected);
    QVERIFY(connected);
    // Switched on only after the feed is open, because the test is about a connection that goes
    // silent, not one that is refused.
    QCOMPARE(mServer.control(QStringLiteral("freeze-feed on")), QStringLiteral("ok"));
    QSignalSpy pongs(frozen.get(), &QWebSocket::pong);
    QSignalSpy frames(frozen.get(), &QWebSocket::binaryMessageReceived);
    QSignalSpy closed(frozen.get(), &QWebSocket::disconnected);
    frozen->ping();
    frozen->sendTextMessage(QStringLiteral(
        R"({"cmd":"updatev3","name":"1US30","date":20261215,"time":90000,"unsub":""})"));
    QCOMPARE(mServer.control(QStringLiteral("send x")), QStringLiteral("ok 0"));
    // Silence can't be waited for as a signal, so the event loop runs for half a second to let a
    // wrong answer show up.
    QTest::qWait(500);
    // The empty closed spy matters as much as the others: the client sees an open connection and
    // no sign that it is dead.
    QVERIFY(pongs.isEmpty() && frames.isEmpty() && closed.isEmpty());

    QCOMPARE(mServer.control(QStringLiteral("freeze-feed off")), QStringLiteral("ok"));
    auto fresh = openFeed(mServer.demoToken(), connected);
    QVERIFY(connected);
    QSignalSpy answered(fresh.get(), &QWebSocket::pong);
    fresh->ping();
    QVERIFY(answered.wait(20000));
    // The frozen connection stays silent after the switch is off: its old ping gets no late
    // answer, so a client has to connect again.
    QVERIFY(pongs.isEmpty());
}

// The sockets need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"
