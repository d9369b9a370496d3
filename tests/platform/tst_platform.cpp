/*
 * Exercises the platform layer's services: the phone or desktop switch, QR decoding, secret
 * storage, sharing, connectivity and the device id. Coroutine results are waited for through one
 * blocking helper, and the QR tests draw their own codes, so no camera or image file is needed.
 * Fakes stand in for the scanner and the network, while the default secret store and the clipboard
 * are the real ones. The phone switch outlives a single test, so it is put back after each one.
 */
#include "platform/connectivity.h"
#include "platform/device_id.h"
#include "platform/platform.h"
#include "platform/qr_scanner.h"
#include "platform/secure_store.h"
#include "platform/share_sheet.h"

#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QtTest>

#include <qrencode.h>

namespace {

// Gives a null image when encoding fails. For "12345678" the code is 21 modules wide, so the side
// is (21 + 2 * 4) * 6 = 174 pixels.
QImage qrImage(const QString &text, int scale = 6)
{
    // Version 0 lets the library pick the smallest size that fits; the final 1 keeps upper and
    // lower case apart.
    QRcode *code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    // White margin in modules, as the QR standard asks for; a reader needs it to find the code's
    // edges.
    const int quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.setPixel((x + quiet) * scale + dx, (y + quiet) * scale + dy, 0);
    QRcode_free(code);
    return image;
}

// Runs an event loop until the task is done, so a plain test slot can use its result. The task is
// moved because it cannot be copied.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TstPlatform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after every test row, even a failed one; desktopBuildIsNotMobile relies on it, as the
    // "phone" row leaves the switch on.
    void cleanup() { setMobileForTests(false); }

    void recentSymbolCount_data()
    {
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<int>("count");
        QTest::newRow("desktop") << false << 15;
        QTest::newRow("phone") << true << 5;
    }

    void recentSymbolCount()
    {
        QFETCH(bool, mobile);
        QFETCH(int, count);
        setMobileForTests(mobile);
        QCOMPARE(isMobile(), mobile);
        QCOMPARE(MAXSYMS(), count);
    }

    void desktopBuildIsNotMobile() { QVERIFY(!isMobile()); }

    void qrCodeRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("pairing code") << "0cc175b9c0f1b6a831c399e269772661lin";
        QTest::newRow("user id") << "12345678";
    }

    void qrCodeRoundTrip()
    {
        QFETCH(QString, text);
        QCOMPARE(decodeQrCode(qrImage(text)), std::optional<QString>(text));
    }

    void imageWithoutCodeReadsNothing_data()
    {
        QTest::addColumn<QImage>("image");
        QImage blank(200, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QTest::newRow("blank") << blank;
        QTest::newRow("null") << QImage();
    }

    void imageWithoutCodeReadsNothing()
    {
        QFETCH(QImage, image);
        QCOMPARE(decodeQrCode(image), std::nullopt);
    }

    void fakeScannerReadsWhatItIsShown()
    {
        FakeQrScanner scanner;
        scanner.shown = qrImage("abc");
        const auto scanned = await(scanner.scan());
        QCOMPARE(scanned.outcome, QrScanner::Outcome::Scanned);
        QCOMPARE(scanned.text, QString("abc"));
        // The readable code is still shown, so the refusal must win over it.
        scanner.permission = false;
        QCOMPARE(await(scanner.scan()).outcome, QrScanner::Outcome::NoPermission);
    }

    void memoryStoreKeepsEntries()
    {
        MemorySecureStore store;
        QVERIFY(await(store.write("api_token", "t0k")));
        QCOMPARE(await(store.read("api_token")), std::optional<QString>("t0k"));
        // A key never written reads as no value, not as an empty string.
        QCOMPARE(await(store.read("psw")), std::nullopt);
        QVERIFY(await(store.remove("api_token")));
        QCOMPARE(await(store.read("api_token")), std::nullopt);
        store.failWrites = true;
        QVERIFY(!await(store.write("psw", "x")));
    }

    // Whether or not this machine has a keyring, a token written through the default store
    // never ends up in a plain preference file.
    void defaultStoreNeverWritesPlainSettings()
    {
        auto &store = SecureStore::instance();
        QVERIFY(dynamic_cast<KeychainSecureStore *>(&store));
        // The time makes the secret differ between runs, so a match cannot come from an older
        // file.
        const QString secret = "s3cr3t-token-" + QString::number(QDateTime::currentMSecsSinceEpoch());
        // False is accepted here: without a keyring the write may fail, but the search below must
        // still find nothing.
        const bool stored = await(store.write("api_token_test", secret));
        if (stored)
            await(store.remove("api_token_test"));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDirIterator files(config, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
    }

    void shareGoesToTheClipboard()
    {
        ClipboardShareSheet().share("Tarnwell - Stock and Forex");
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Tarnwell - Stock and Forex"));
    }

    void fakeConnectivityReportsChanges()
    {
        FakeConnectivity connectivity;
        QSignalSpy spy(&connectivity, &Connectivity::changed);
        connectivity.setOnline(false);
        connectivity.setOnline(false);
        connectivity.setOnline(true);
        // Going offline twice counts once: the changes are to offline and back to online, which
        // also means the fake starts online.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
    }

    // Two separate objects are asked, so an id made up per object would fail.
    void deviceIdIsStable() { QCOMPARE(MachineDeviceId().get(), MachineDeviceId().get()); }
};

// The clipboard needs a GUI application, which the guiless main would not create.
QTEST_MAIN(TstPlatform)
#include "tst_platform.moc"
