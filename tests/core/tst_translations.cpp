/*
 * Tests the program's translation store from two sides: most methods drive the shared
 * allTranslations() object through loads and lookups, while the helpers read the locale JSON files
 * straight from the resources, so the two languages can be compared without the store. The store
 * lives for the whole run, so its language and texts carry over from one method to the next. Qt
 * Test runs the private slots in the order they are declared, and the first two depend on that:
 * one needs a store with nothing loaded, the other the first call of init. Later methods that
 * compare the store's texts load their own language first.
 */
#include "core/all_translations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Gives an empty object when the file can't be opened or holds no JSON object, so a caller that
// compares two files must also check that there is something to compare.
QJsonObject localeFile(const QString &code)
{
    QFile file(":/assets/locale/locale_" + code + ".json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Flattens the two levels of a locale file into "section/key" names: {"msg": {"wait": "..."}}
// gives "msg/wait". A section whose value is not an object adds nothing.
QStringList keysOf(const QJsonObject &root)
{
    QStringList keys;
    for (auto section = root.begin(); section != root.end(); ++section) {
        const QJsonObject members = section.value().toObject();
        for (auto member = members.begin(); member != members.end(); ++member)
            keys << section.key() + "/" + member.key();
    }
    // Sorted, so that two files with the same keys give equal lists whatever order they were
    // walked in.
    keys.sort();
    return keys;
}

// true when the load failed
bool loadSync(const QString &code)
{
    bool failed = false;
    // The coroutine reaches its captures through this lambda object, so the lambda must be a named
    // local that outlives it; waitFor below blocks until the coroutine has ended.
    auto load = [&]() -> QCoro::Task<> {
        try {
            co_await allTranslations().setNewLanguage(code);
        } catch (const std::exception &) {
            failed = true;
        }
    };
    QCoro::waitFor(load());
    return failed;
}

} // namespace

class TstTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs first: nothing is loaded yet.
    void beforeAnyLoadEveryTextIsNotFound()
    {
        QCOMPARE(allTranslations().currentLanguage(), QString());
        QCOMPARE(allTranslations().text("msg", "wait"), QString("** wait not found"));
    }

    // The second init asks for English and changes nothing: once a language is loaded, only
    // setNewLanguage switches it.
    void initLoadsOnlyOnce()
    {
        QCoro::waitFor(allTranslations().init("vi"));
        QCOMPARE(allTranslations().currentLanguage(), QString("vi"));
        QCOMPARE(allTranslations().text("caption", "error"), QString("Lỗi"));
        QCoro::waitFor(allTranslations().init("en"));
        QCOMPARE(allTranslations().currentLanguage(), QString("vi"));
        QCOMPARE(allTranslations().text("caption", "error"), QString("Lỗi"));
    }

    void emptyCodeMeansEnglish()
    {
        // The method before left Vietnamese loaded, so reading "Error" below proves that a real
        // load took place.
        QVERIFY(!loadSync(""));
        QCOMPARE(allTranslations().currentLanguage(), QString("en"));
        QCOMPARE(allTranslations().text("caption", "error"), QString("Error"));
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("found") << "msg" << "no_connection" << "No network connection";
        // "logout" does exist, but under "msg": a lookup must not fall through to another section.
        QTest::newRow("key of another section") << "caption" << "logout" << "** logout not found";
        QTest::newRow("missing section") << "tooltip" << "wait" << "** wait not found";
        QTest::newRow("missing key") << "msg" << "nothing_here" << "** nothing_here not found";
        QTest::newRow("section names are exact") << "Msg" << "wait" << "** wait not found";
    }

    void lookups()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        loadSync("en");
        QCOMPARE(allTranslations().text(section, key), expected);
    }

    void callbackRunsAfterEachLoad()
    {
        int calls = 0;
        QString seen;
        // The callback holds references to this method's locals, so it has to be removed before
        // the method returns, or a later load would write to dead variables.
        allTranslations().setOnLocaleChangedCallback([&]() -> QCoro::Task<> {
            ++calls;
            seen = allTranslations().currentLanguage();
            co_return;
        });
        loadSync("vi");
        loadSync("en");
        allTranslations().setOnLocaleChangedCallback({});
        QCOMPARE(calls, 2);
        // The callback saw the new code, so the language is already switched by the time it runs.
        QCOMPARE(seen, QString("en"));
    }

    // A language without a file changes the locale at once but keeps the previous texts.
    void unknownLanguageFailsAndKeepsTheTexts()
    {
        loadSync("en");
        int calls = 0;
        allTranslations().setOnLocaleChangedCallback([&]() -> QCoro::Task<> {
            ++calls;
            co_return;
        });
        const bool failed = loadSync("fr");
        // Removed before the checks, because a failing QVERIFY or QCOMPARE returns at once and
        // would leave the callback set.
        allTranslations().setOnLocaleChangedCallback({});
        QVERIFY(failed);
        QCOMPARE(calls, 0);
        QCOMPARE(allTranslations().currentLanguage(), QString("fr"));
        QCOMPARE(allTranslations().text("caption", "error"), QString("Error"));
    }

    void canonicalCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("en") << "en" << "en";
        QTest::newRow("vi") << "vi" << "vi";
        QTest::newRow("upper case") << "VI" << "vi";
        QTest::newRow("deprecated Hebrew") << "iw" << "he";
        QTest::newRow("deprecated Indonesian") << "in" << "id";
    }

    void canonicalCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, canonical);
        QCOMPARE(GlobalTranslations::canonicalLanguage(code), canonical);
    }

    void supportedLocalesAreEnglishThenVietnamese()
    {
        const auto locales = allTranslations().supportedLocales();
        QCOMPARE(locales.size(), 2);
        QCOMPARE(locales[0].language(), QLocale::English);
        QCOMPARE(locales[1].language(), QLocale::Vietnamese);
    }

    // Qt's own texts (the buttons of an alert, the edit menu of a field) follow the language.
    void qtTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("paste");
        QTest::newRow("vietnamese") << "vi" << QStringLiteral("Đồng ý") << QStringLiteral("&Dán");
        QTest::newRow("english") << QStringLiteral("en") << QStringLiteral("OK")
                                 << QStringLiteral("&Paste");
    }
    void qtTextsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        QTEST(QCoreApplication::translate("QPlatformTheme", "OK"), "ok");
        QTEST(QCoreApplication::translate("QLineEdit", "&Paste"), "paste");
    }

    void bothFilesHoldTheSameKeys()
    {
        const QStringList en = keysOf(localeFile("en"));
        const QStringList vi = keysOf(localeFile("vi"));
        // Without this, two unreadable files would give two empty lists and pass as equal.
        QVERIFY(!en.isEmpty());
        QCOMPARE(vi, en);
    }

    void noTextIsEmptyOrUntranslated()
    {
        const QJsonObject en = localeFile("en");
        const QJsonObject vi = localeFile("vi");
        // Walking the English keys is enough: a key absent from the Vietnamese file reads as an
        // empty text and fails here too.
        for (const QString &key : keysOf(en)) {
            const QString section = key.section('/', 0, 0);
            // Takes all that follows the first slash, so "msg/wait" splits into "msg" and "wait",
            // and a slash inside a key would stay part of its name.
            const QString name = key.section('/', 1);
            const QString enText = en[section].toObject()[name].toString();
            const QString viText = vi[section].toObject()[name].toString();
            QVERIFY2(!enText.trimmed().isEmpty() && !viText.trimmed().isEmpty(), qPrintable(key));
            // Texts glued to others carry their own spacing, the same in both languages.
            QVERIFY2(enText.startsWith(' ') == viText.startsWith(' ') &&
                         enText.endsWith(' ') == viText.endsWith(' '),
                     qPrintable(key));
        }
    }

    // The keys the core itself asks for; the screens' own keys are checked by their tests.
    void coreKeysArePresent_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // Rows are named by the key alone, so "desktop" names two rows, one for each section.
        for (const char *key : {"desktop", "error", "warning"})
            QTest::newRow(key) << "caption" << key;
        for (const char *key :
             {"adjusted", "ana_rcv", "ana_sym", "authen_required", "background_pull", "bug",
              "desktop", "dont_show", "download_rate_error", "ds_detail", "logout", "mk_detail",
              "must_upgrade", "no_connection", "no_email_app", "received_sig", "update",
              "update_detail", "update_later", "update_now", "upgrade", "wait",
              "downloading_data", "d1up", "d1down", "w1up", "w1down", "highvol", "lowvol",
              "breakout", "breakdown", "cross", "reversal", "showup"})
            QTest::newRow(key) << "msg" << key;
    }

    void coreKeysArePresent()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        for (const char *code : {"en", "vi"})
            QVERIFY2(localeFile(code)[section].toObject().contains(key), code);
    }
};

// No window is opened here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TstTranslations)
#include "tst_translations.moc"
