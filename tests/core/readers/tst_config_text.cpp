/*
 * Feeds small configuration texts to AppConfText::parse and checks what comes out, then compares
 * version strings with isNewerVersion. Each test is a pair of slots: Qt Test runs the _data slot
 * first to fill a table, then calls the slot of the same name once per row. Static helpers flatten
 * a parsed result into a single string, so a row can state its whole expectation as text. The last
 * test leaves the made-up texts for the configuration in the Qt resources and applies both
 * functions to it, once per platform.
 */
#include "core/readers/app_conf_text.h"

#include <QFile>
#include <QtTest>

// The configuration text as the program reads it: which line means what on which platform.
class TstConfigText : public QObject
{
    Q_OBJECT

    static QString steps(const AppConfText &conf)
    {
        // One token per step, in stored order, so a row pins the order of the steps as well as
        // their content.
        QStringList out;
        for (const auto &s : conf.steps) {
            switch (s.kind) {
            case AppConfText::Step::Kind::Relay:
                out << "R:" + s.relays.join(',');
                break;
            case AppConfText::Step::Kind::MinVersion:
                out << "M:" + s.version;
                break;
            case AppConfText::Step::Kind::CurVersion:
                out << "C:" + s.version;
                break;
            }
        }
        return out.join(' ');
    }
    static QString rules(const AppConfText &conf)
    {
        // Repeated names stay separate entries here, and a group without series still leaves its
        // name and "=", so neither case can hide in the comparison.
        QStringList out;
        for (const auto &[name, series] : conf.rules)
            out << name + "=" + series.join(',');
        return out.join(';');
    }
    static QString tradeKeys(const AppConfText &conf)
    {
        QStringList out;
        for (const auto &[id, key] : conf.tradeKeys)
            out << id + "=" + key;
        return out.join(';');
    }

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("keys");

        // The platform column is an int; parse() casts it back to ConfPlatform.
        const int android = int(ConfPlatform::Android), ios = int(ConfPlatform::Ios),
                  desk = int(ConfPlatform::Desktop);
        // Only the two RSI lines survive: the first line is the date, "#" lines are skipped even
        // when they look like a group, and "x" and "stray" have no group to join. Blanks around a
        // series name are trimmed.
        QTest::newRow("comments, short lines, lines before a group")
            << " 20260101 \n#Topic:Hidden\nx\n\nstray\nTopic:RSI(14)\n  RSI_30  \n#c\nRSI_70"
            << desk << "" << "RSI(14)=RSI_30,RSI_70" << "";
        // "Topic:" is 6 characters, so "Topic:AB" has 8 and joins MACD(9) as a series, while
        // "Topic:ABC" has 9 and opens the group ABC, which stays empty.
        QTest::newRow("a Topic line of 8 characters is a series name")
            << "1\nTopic:MACD(9)\nTopic:AB\nTopic:ABC" << desk << ""
            << "MACD(9)=Topic:AB;ABC=" << "";
        // A version line for another platform gets no special meaning: inside a group it is read
        // as a series name, which is why two of them end up under Price. The line without a suffix
        // counts on Android too.
        QTest::newRow("version lines on android")
            << "1\nTopic:Price\nmin_version_android:1.2.3\nmin_version_ios:9.0.0\n"
               "cur_version:1.0.0\ncur_version_desktop:7.0.0"
            << android << "M:1.2.3 C:1.0.0" << "Price=min_version_ios:9.0.0,cur_version_desktop:7.0.0"
            << "";
        QTest::newRow("version lines on ios")
            << "1\nmin_version_ios:2.0.0\ncur_version_ios:2.1.0\nmin_version:1.0.0" << ios
            << "M:2.0.0 C:2.1.0 M:1.0.0" << "" << "";
        // With no group open, the Android line has nowhere to go and vanishes, unlike the foreign
        // lines in the Android row.
        QTest::newRow("version lines on a desktop, platform lines of phones before any group")
            << "1\nmin_version_android:9.9.9\nmin_version_desktop:3.0.0\ncur_version_desktop:3.1.0"
            << desk << "M:3.0.0 C:3.1.0" << "" << "";
        QTest::newRow("relay lines, a malformed one ignored")
            << "1\nrelay:1, 2 ,3\nrelay:4:5\nrelay" << desk << "R:1,2,3" << "" << "";
        // The id ends at the first dash. An entry needs ":" or "=" after trade_key and text on
        // both sides of the dash, so the second, third and fourth lines yield nothing.
        QTest::newRow("trade key aliases")
            << "1\ntrade_key:8-US30|D1|BUY\ntrade_key 9-A-B\ntrade_key:10-\ntrade_key:-X\n"
               "trade_key=11-GER30|m30|BUY"
            << desk << "" << "" << "8=US30|D1|BUY;11=GER30|m30|BUY";
        // The second RSI(14) neither merges with the first nor replaces it: both stay in the list,
        // each with its own series.
        QTest::newRow("a group named twice starts again")
            << "1\nTopic:RSI(14)\nRSI_30\nTopic:CCI(20)\nCCI_0\nTopic:RSI(14)\nRSI_50" << desk
            << "" << "RSI(14)=RSI_30;CCI(20)=CCI_0;RSI(14)=RSI_50" << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, platform);
        const auto conf = AppConfText::parse(text.split('\n'), ConfPlatform(platform));
        // QVERIFY leaves the slot on failure, so the lines below never dereference an empty
        // result.
        QVERIFY(conf);
        QTEST(steps(*conf), "steps");
        QTEST(rules(*conf), "rules");
        QTEST(tradeKeys(*conf), "keys");
    }

    // A relay id becomes one label of a host name; whatever could end the host there and name
    // another one (a path, a fragment, a user, a port, more labels) drops the id, and only that id.
    void relayIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("kept");
        QTest::newRow("digits") << "12" << true;
        QTest::newRow("letters, digits and a dash") << "sg-2b" << true;
        QTest::newRow("capitals") << "EU1" << true;
        QTest::newRow("more labels and a path") << "x.evil.example/" << false;
        QTest::newRow("a dot") << "1.evil" << false;
        QTest::newRow("a path") << "1/x" << false;
        QTest::newRow("a fragment") << "1#" << false;
        QTest::newRow("a user") << "1@evil.example" << false;
        QTest::newRow("a query") << "1?" << false;
        QTest::newRow("a backslash") << "1\\evil" << false;
        QTest::newRow("a blank inside") << "1 2" << false;
        QTest::newRow("a percent escape") << "1%2e" << false;
        QTest::newRow("an underscore") << "a_b" << false;
        // This character is a letter to Unicode, so a general letter test would keep it; the row
        // holds the rule to ASCII.
        QTest::newRow("a letter outside ASCII") << "đ1" << false;
        // Host name processing can map U+FF0E to an ordinary dot, which would split the label.
        QTest::newRow("a full-width dot") << "1\uFF0Eevil" << false;
        QTest::newRow("brackets") << "[1]" << false;
    }
    void relayIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, kept);
        // The id sits between two good ones, so the result shows that its neighbours survive:
        // "a_b" gives "R:4,5" and a dropped count of 1.
        const auto conf = AppConfText::parse({"1", "relay:4," + id + ",5"}, ConfPlatform::Desktop);
        QVERIFY(conf);
        QCOMPARE(steps(*conf), kept ? "R:4," + id + ",5" : QString("R:4,5"));
        QCOMPARE(conf->droppedRelayIds, kept ? 0 : 1);
    }
    void date_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("date");
        // Rows with ok false carry a date of 0 only to fill the column; date() does not compare
        // it.
        QTest::newRow("plain") << "20261201" << true << qint64(20261201);
        QTest::newRow("blanks around") << "  42 " << true << qint64(42);
        QTest::newRow("not a number") << "Topic:RSI(14)" << false << qint64(0);
        QTest::newRow("hexadecimal") << "0x10" << false << qint64(0);
        QTest::newRow("decimal point") << "2026.5" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        // A date is digits only: it is sent back to the server as the "date" of its request.
        QTest::newRow("negative") << "-20261201" << false << qint64(0);
        QTest::newRow("with a plus") << "+20261201" << false << qint64(0);
    }
    void date()
    {
        QFETCH(QString, first);
        QFETCH(bool, ok);
        // The two lines after the first are well formed, so the first line alone decides whether
        // parse returns a value.
        const auto conf = AppConfText::parse({first, "Topic:RSI(14)", "RSI_30"}, ConfPlatform::Desktop);
        QCOMPARE(bool(conf), ok);
        if (ok)
            QTEST(conf->date, "date");
    }

    void versions_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("running");
        QTest::addColumn<int>("expected"); // 1 newer, 0 not newer, -1 malformed
        // Compared as text, "1.10.0" would sort before "1.9.9"; as numbers, 10 beats 9 in the
        // second part.
        QTest::newRow("numbers compare as numbers") << "1.10.0" << "1.9.9" << 1;
        QTest::newRow("equal") << "1.2.3" << "1.2.3" << 0;
        // The first part that differs decides: 1 is below 2, so the 99s are not weighed.
        QTest::newRow("older major wins over newer minor") << "1.99.99" << "2.0.0" << 0;
        QTest::newRow("newer patch") << "2.0.10" << "2.0.9" << 1;
        QTest::newRow("two parts") << "1.2" << "1.0.0" << -1;
        QTest::newRow("four parts") << "1.2.3.4" << "1.0.0" << -1;
        QTest::newRow("a part not a number") << "1.x.0" << "1.0.0" << -1;
        QTest::newRow("blank inside") << "1. 2.0" << "1.0.0" << -1;
        QTest::newRow("running version malformed") << "9.0.0" << "dev" << -1;
        QTest::newRow("a signed part") << "1.-2.0" << "1.0.0" << -1;
        QTest::newRow("a part with a plus") << "+2.0.0" << "1.0.0" << -1;
    }
    void versions()
    {
        QFETCH(QString, configured);
        QFETCH(QString, running);
        QFETCH(int, expected);
        const auto newer = isNewerVersion(configured, running);
        // An empty optional means that either version was malformed and becomes -1; otherwise the
        // bool becomes 1 or 0.
        QCOMPARE(newer ? int(*newer) : -1, expected);
    }

    void shippedConfiguration_data()
    {
        QTest::addColumn<int>("platform");
        QTest::newRow("android") << int(ConfPlatform::Android);
        QTest::newRow("ios") << int(ConfPlatform::Ios);
        QTest::newRow("desktop") << int(ConfPlatform::Desktop);
    }
    // The program never connects without alert rules, and must not refuse to run as shipped.
    void shippedConfiguration()
    {
        QFETCH(int, platform);
        QFile file(":/assets/appv2.conf");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto conf =
            AppConfText::parse(QString::fromUtf8(file.readAll()).split('\n'), ConfPlatform(platform));
        QVERIFY(conf);
        QVERIFY(conf->date > 20200101);
        QVERIFY(conf->rules.size() >= 5);
        for (const auto &[name, series] : conf->rules) {
            QVERIFY2(!series.isEmpty(), qPrintable(name));
            for (const QString &s : series)
                QVERIFY2(!s.contains(';') && !s.contains('|') && !s.contains('.'), qPrintable(s));
        }
        int minLines = 0, curLines = 0, relayLines = 0;
        for (const auto &s : conf->steps) {
            if (s.kind == AppConfText::Step::Kind::Relay) {
                ++relayLines;
                // Ids that parse dropped are not in this list, so at least two usable ones must
                // remain.
                QVERIFY(s.relays.size() >= 2);
                continue;
            }
            (s.kind == AppConfText::Step::Kind::MinVersion ? minLines : curLines)++;
            // Comparing with an optional holding false rejects two cases at once: a configured
            // version newer than this build, and one that is malformed and gives an empty
            // optional.
            QCOMPARE(isNewerVersion(s.version, TARNWELL_VERSION), std::optional<bool>(false));
        }
        QCOMPARE(relayLines, 1);
        QCOMPARE(minLines, 2); // the line of every platform and the line of this platform
        QCOMPARE(curLines, 2);
        QVERIFY(!conf->tradeKeys.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstConfigText)
#include "tst_config_text.moc"
