/*
 * Checks the MD5 digest and the keyed hex encoding against fixed texts. The encoding XORs each
 * UTF-16 unit with the key unit at its position, modulo 17, and writes the result in hex. The
 * fixed values hold for one key only, while the reverse check reads the key from Settings.
 */
#include "core/readers/desktop_codec.h"
#include "core/settings.h"

#include <QtTest>

class TstDesktopCodec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void md5_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("fox") << "The quick brown fox jumps over the lazy dog"
                             << "9e107d9d372bb6826bd81d3542a419d6";
        // In UTF-8 this letter is the bytes c3 a9, in Latin-1 the single byte e9, so the digest
        // shows which bytes were hashed.
        QTest::newRow("utf-8 bytes, not latin-1") << "é" << "66ddcd97cfdeabb2f6fb8a999b4bc76f";
    }

    void md5()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        QCOMPARE(generateMd5(text), digest);
    }

    void posEncodeKnownValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << "" << "";
        // A result below 16 keeps its leading zero, as 0d for the fourth character.
        QTest::newRow("sign-in text") << "a@b.c|dev1|pw" << "1517550d12300957576b0e4937";
        // Past 17 characters the key starts over.
        QTest::newRow("longer than the key") << "0123456789abcdefghij"
                                             << "4466051045795b051963135b231c2e52171c3e5d";
        // A code unit above 255 takes as many digits as it needs.
        QTest::newRow("wide character") << "Đ" << "164";
    }

    void posEncodeKnownValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(posEncode(text), encoded);
    }

    void posEncodeIsReversibleWithTheKey()
    {
        const QString text = "0a1b2c3d4e5f";
        const QString encoded = posEncode(text);
        QCOMPARE(encoded.size(), 24);
        const QString key = Settings::posEncodeKey();
        QString decoded;
        // Cutting into pairs works only while every XOR result stays below 256; the three digits
        // of the wide character above could not be split so.
        for (int i = 0; i < encoded.size() / 2; ++i)
            decoded += QChar(encoded.mid(2 * i, 2).toUInt(nullptr, 16) ^ key.at(i % 17).unicode());
        QCOMPARE(decoded, text);
    }
};

QTEST_GUILESS_MAIN(TstDesktopCodec)
#include "tst_desktop_codec.moc"
