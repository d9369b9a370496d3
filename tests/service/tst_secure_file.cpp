/*
 * Tests the encrypted store that keeps lists of lines in files. writeSecurely() and readSecurely()
 * work on a temporary directory, and the files are copied, cut or altered in between to see what a
 * read makes of them. The key comes from the file's name and the device ID, so changing either
 * normally makes a file undecipherable, and such a file is deleted. The cipher itself is checked
 * against single AES blocks worked out here. The directory lives through all the tests, so files
 * of earlier ones may still be there.
 */
#include "platform/os_name.h"
#include "core/secure_file.h"
#include "service/appdata.h"

#include <QtTest>

#include <openssl/evp.h>

using namespace secure_file_detail;

namespace {

// Reads 32 bytes of key and 16 of block through raw pointers, so neither may be shorter. A whole
// block comes out at the update, so no final call is needed.
QByteArray aesBlock(const QByteArray &key, const QByteArray &block)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(32, '\0');
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr,
                       reinterpret_cast<const unsigned char *>(key.constData()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                      reinterpret_cast<const unsigned char *>(block.constData()), 16);
    EVP_CIPHER_CTX_free(ctx);
    return out.left(16);
}

QByteArray xored(const QByteArray &a, const QByteArray &b)
{
    QByteArray r(a.size(), '\0');
    for (qsizetype i = 0; i < a.size(); ++i)
        r[i] = char(a[i] ^ b[i]);
    return r;
}

} // namespace

class TstSecureFile : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

    QString path(const QString &name) const { return mDir.filePath(name); }
    // Replaces what the file held. A failed open leaves only this helper; the calling test goes
    // on, already marked as failed.
    void writeRaw(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mDir.isValid());
        appData().mDir = mDir.path();
    }
    void init() { appData().mDeviceID = QStringLiteral("3f2a-91c0-device"); }

    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two lines") << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("one empty line") << QStringList{""} << QStringList{""};
        // An empty list and one empty line read back the same; an empty list from a read stands
        // for a file missing or refused.
        QTest::newRow("no lines reads as one empty line") << QStringList{} << QStringList{""};
        QTest::newRow("empty lines kept") << QStringList{"", "x", ""} << QStringList{"", "x", ""};
        QTest::newRow("exactly one block") << QStringList{"0123456789abcdef"}
                                           << QStringList{"0123456789abcdef"};
        QTest::newRow("unicode") << QStringList{"Đà Nẵng", "VN30F1M|H1|BUY"}
                                 << QStringList{"Đà Nẵng", "VN30F1M|H1|BUY"};
    }

    void roundTrip()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        writeSecurely(lines, "gensigs.md5");
        // Read straight after the write, which must therefore have reached the file when
        // writeSecurely() returns. A failed open gives no bytes and fails the size check.
        const QByteArray stored = [&] {
            QFile f(path("gensigs.md5"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(stored.size() >= 16 && stored.size() % 16 == 0);
        // An empty text is found in any bytes, so rows with an empty first line skip this.
        if (!lines.isEmpty() && !lines.first().isEmpty())
            QVERIFY(!stored.contains(lines.first().toUtf8()));
        QCOMPARE(readSecurely("gensigs.md5"), expected);
    }

    void emptyDeviceIdStillAgrees()
    {
        appData().mDeviceID.clear();
        writeSecurely({"x"}, "appv2.conf.md5");
        QCOMPARE(readSecurely("appv2.conf.md5"), QStringList{"x"});
    }

    // The stream is AES of the counter block, the vector's bytes followed by zeros, counted up as
    // one big-endian number block by block.
    void keyStreamFollowsTheCounter()
    {
        const QByteArray key = keyFor("analytics.md5", "dev");
        const QByteArray counter = counterBlockFor("linux");
        QCOMPARE(counter, QByteArray::fromBase64("linuxlin") + QByteArray(10, '\0'));
        // 20 bytes need 12 more to fill two blocks, and each added byte holds the value 12. The 32
        // bytes use two counter blocks, ending in 0 and 1.
        const QByteArray plain(20, 'p');
        const QByteArray cipher = encrypt(plain, key, counter);
        QCOMPARE(cipher.size(), 32);
        QByteArray next = counter;
        next[15] = 1;
        const QByteArray padded = plain + QByteArray(12, char(12));
        QCOMPARE(cipher.left(16), xored(padded.left(16), aesBlock(key, counter)));
        QCOMPARE(cipher.mid(16), xored(padded.mid(16), aesBlock(key, next)));
    }

    void counterBlockOfEachSystem_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("base64");
        QTest::newRow("linux") << "linux" << "linuxlin";
        QTest::newRow("macos") << "macos" << "macosmac";
        QTest::newRow("windows") << "windows" << "windowsw";
        QTest::newRow("ios") << "ios" << "iosi";
        QTest::newRow("android") << "android" << "androida";
    }

    void counterBlockOfEachSystem()
    {
        QFETCH(QString, os);
        QFETCH(QString, base64);
        // The name is repeated up to the next multiple of four characters, as Base64 needs: linux
        // gives 8 characters and 6 bytes, then 10 zeros; ios gives 4 characters and 3 bytes, then
        // 13 zeros.
        const QByteArray vector = QByteArray::fromBase64(base64.toLatin1());
        QCOMPARE(counterBlockFor(os), vector + QByteArray(16 - vector.size(), '\0'));
    }

    void keyTextIsRepeatedToThirtyTwoCharacters()
    {
        // With no device ID the text is the 11-character name: two whole copies and 10 characters
        // of a third make 32.
        const QByteArray key = keyFor("gensigs.md5", "");
        QCOMPARE(key.size(), 32);
        QCOMPARE(key.left(11), key.mid(11, 11)); // the name alone, joined to itself
        QVERIFY(keyFor("gensigs.md5", "a") != keyFor("gensigs.md5", "b"));
    }

    void fileCopiedToAnotherNameIsDeleted()
    {
        writeSecurely({"secret line"}, "gensigs.md5");
        // QFile::copy() does not overwrite, so a file left by an earlier test would make it fail.
        QFile::remove(path("analytics.md5"));
        QVERIFY(QFile::copy(path("gensigs.md5"), path("analytics.md5")));
        QCOMPARE(readSecurely("analytics.md5"), QStringList());
        QVERIFY(!QFile::exists(path("analytics.md5")));
    }

    void fileOfAnotherDeviceIsDeleted()
    {
        // About one wrong key in 256 gives a valid padding, so another ID chosen here could by
        // chance keep the file.
        writeSecurely({"secret line"}, "gensigs.md5");
        appData().mDeviceID = "another-device";
        QCOMPARE(readSecurely("gensigs.md5"), QStringList());
        QVERIFY(!QFile::exists(path("gensigs.md5")));
    }

    // A file that cannot be deciphered whole is of no use to anyone: it is deleted like one of
    // another device, and its owner fetches or rebuilds the lines.
    void damagedFileIsDeleted_data()
    {
        QTest::addColumn<int>("keep"); // bytes of the written file kept; -1 all, bad padding
        // The 70 letters and 10 bytes of padding make 80. Lengths 40, 79 and 15 are no multiple of
        // 16; 64 is, but its last byte deciphers to 'a', 97, which is no valid padding length.
        QTest::newRow("emptied") << 0;
        QTest::newRow("cut to half") << 40;
        QTest::newRow("one byte short") << 79;
        QTest::newRow("a block short") << 64;
        QTest::newRow("not one whole block") << 15;
        QTest::newRow("bad padding") << -1;
    }

    void damagedFileIsDeleted()
    {
        QFETCH(int, keep);
        writeSecurely({QString(70, 'a')}, "analytics.md5");
        QFile f(path("analytics.md5"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray cipher = f.readAll();
        f.close();
        QCOMPARE(cipher.size(), 80);
        // The key stream is XORed in, so flipping bit 0x40 of the last cipher byte flips it in the
        // padding too: 10 becomes 74, more than a block.
        if (keep >= 0)
            cipher.truncate(keep);
        else
            cipher[cipher.size() - 1] = char(cipher.back() ^ 0x40);
        writeRaw("analytics.md5", cipher);
        QCOMPARE(readSecurely("analytics.md5"), QStringList());
        QVERIFY(!QFile::exists(path("analytics.md5")));
    }

    // Now and then a wrong key gives a valid padding by chance: the garbled lines come back and
    // the file stays; nothing can tell such a file from a good one.
    void lucky_paddingUnderWrongKeyKeepsTheFile()
    {
        writeSecurely({"abc"}, "gensigs.md5");
        QFile f(path("gensigs.md5"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray cipher = f.readAll();
        f.close();
        QString luckyDevice;
        // Tries made-up IDs until decrypt() does not throw; the ID found then ends the loop. At
        // about one chance in 256, 100000 tries are ample.
        for (int i = 0; i < 100000 && luckyDevice.isEmpty(); ++i) {
            const QString device = QStringLiteral("dev%1").arg(i);
            try {
                (void)decrypt(cipher, keyFor("gensigs.md5", device),
                              counterBlockFor(operatingSystemName()));
                luckyDevice = device;
            } catch (const CorruptedError &) {
            }
        }
        QVERIFY(!luckyDevice.isEmpty());
        appData().mDeviceID = luckyDevice;
        const QStringList garbled = readSecurely("gensigs.md5");
        QVERIFY(!garbled.isEmpty());
        QVERIFY(garbled != QStringList{"abc"});
        QVERIFY(QFile::exists(path("gensigs.md5")));
    }

    // Reading the .md5 file also removes files of the same base name that end in .list or in a
    // bare dot.
    void olderFilesAreRemoved()
    {
        writeRaw("analytics.list", "old");
        writeRaw("analytics.", "old");
        (void)readSecurely("analytics.md5");
        QVERIFY(!QFile::exists(path("analytics.list")));
        QVERIFY(!QFile::exists(path("analytics.")));
        // A second read, with nothing left to remove, is no error.
        writeSecurely({"d"}, "analytics.md5");
        QCOMPARE(readSecurely("analytics.md5"), QStringList{"d"});
    }

    void missingFileReadsEmpty()
    {
        QFile::remove(path("nothing.md5"));
        QCOMPARE(readSecurely("nothing.md5"), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstSecureFile)
#include "tst_secure_file.moc"
