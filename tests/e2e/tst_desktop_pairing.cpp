// A fresh desktop paired with a phone's account as a user does it: the program shows its QR
// code, a phone reads the code off the screen and links the desktop, and the desktop signs in by
// itself, leaves its sign-in page and starts its feed.
#include "platform/qr_scanner.h"
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");

// What a signed-in phone sends after its scan; the reply's status.
int linkAsPhone(DevServerFixture &server, const QString &code)
{
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("https://") + server.host() + "/setdesktopid"));
    request.setSslConfiguration(server.sslConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("token", server.demoToken().toUtf8());
    request.setTransferTimeout(20000);
    const QJsonObject body{{"desktop_id", code.left(32)}, {"desktop_os", code.mid(32)}};
    std::unique_ptr<QNetworkReply> reply(
        net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 20000);
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

class TestDesktopPairing : public QObject
{
    Q_OBJECT

private slots:
    void pairedByAPhone()
    {
        // Without the demo shortcut only a phone's link lets this desktop in.
        DevServerFixture::Options options = frozenServer();
        options.demo = false;
        DevServerFixture server(options);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        AppProfile profile(server); // knows the account's user id, holds no token
        AppRunner app(profile);
        QVERIFY2(app.start(), qPrintable(app.log()));

        QString code;
        QVERIFY2(waitUntil(
                     [&] {
                         code = decodeQrCode(app.screenshot(QStringLiteral("pairing_qr")))
                                    .value_or(QString());
                         return !code.isEmpty();
                     },
                     60000),
                 qPrintable(app.log()));
        QCOMPARE(code.size(), 35);
        QVERIFY(code.endsWith(QLatin1String("lin")));
        QVERIFY(!hasSubscription(server, kMaster));
        QCOMPARE(timesAsked(server, QStringLiteral("/ws")), 0);

        QCOMPARE(linkAsPhone(server, code), 200);

        // The poll signs the desktop in: its feed follows the master window's code and the
        // sign-in page is gone from the screen.
        QVERIFY2(waitUntil([&] { return hasSubscription(server, kMaster); }, 60000),
                 qPrintable(app.log()));
        QVERIFY(waitUntil(
            [&] {
                return !decodeQrCode(app.screenshot(QStringLiteral("pairing_signed_in")))
                            .has_value();
            },
            10000));
        QVERIFY(waitUntil([&] {
            return candleColumns(app.screenshot(QStringLiteral("pairing_signed_in"))) > 20;
        }));
        QVERIFY2(app.close(), qPrintable(app.log()));
    }
};

QTEST_MAIN(TestDesktopPairing)
#include "tst_desktop_pairing.moc"
