/*
 * Builds HttpReply values by hand, without any network, and checks how their JSON bodies are
 * decoded into a string, into lines or into an object. For strings, each data row goes through two
 * readers: qtString gives Qt's answer, and jsonString and jsonLines must agree with it, refusals
 * included. The window test drives replyLines with a count and an end to take from, and the object
 * test compares one decoded field with text written in the row. Qt Test runs each function once
 * per row of its _data partner, so a new case is usually just a new row.
 */
#include "core/http_client.h"
#include "core/readers/reply_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// The lines and strings of a reply are read straight from its bytes, in one pass. What they read
// must be what Qt's own JSON reader makes of the same text, whatever the server sends.
class TstHttpReply : public QObject
{
    Q_OBJECT

    // Qt's reading of the reply's text as one JSON string (a bare string is no JSON document for
    // Qt: it is read as the only element of an array).
    static std::optional<QString> qtString(const HttpReply &reply)
    {
        QJsonParseError error{};
        // The text is already decoded by the reply, so it is encoded again as UTF-8, the form
        // fromJson takes.
        const QJsonDocument doc =
            QJsonDocument::fromJson('[' + reply.text().toUtf8() + ']', &error);
        // The brackets alone would let other bodies through: an empty body becomes [] with no
        // element, "a","b" becomes an array of two, and 12 an array holding a number. None of
        // these is one string.
        if (error.error != QJsonParseError::NoError || doc.array().size() != 1 ||
            !doc.array().first().isString())
            return std::nullopt;
        return doc.array().first().toString();
    }

    static HttpReply replyOf(const QByteArray &body, const QString &contentType)
    {
        HttpReply reply;
        reply.status = 200;
        reply.body = body;
        reply.contentType = contentType;
        return reply;
    }

private Q_SLOTS:
    void linesAsQtReadsThem_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        // Qt's verdict is written out in each row, so a case that Qt starts to read differently
        // fails by itself instead of quietly changing what the row tests.
        QTest::addColumn<bool>("isString");
        const QString json = QStringLiteral("application/json");
        QTest::newRow("lines") << QByteArray("\"20260105|b;VNM\\n20260106|b;FPT\\n\"") << json
                               << true;
        QTest::newRow("white space around") << QByteArray(" \r\n\t\"a\\nb\"  \n") << json << true;
        QTest::newRow("every escape")
            << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u1EA0\"") << json << true;
        // The line break counts after unescaping, in either letter case of the hex digits: this
        // body is the three lines a, b and c.
        QTest::newRow("an escaped line break")
            << QByteArray("\"a\\u000ab\\u000Ac\"") << json << true;
        QTest::newRow("a pair and a lone surrogate")
            << QByteArray("\"\\ud83d\\ude00|\\ud800x|\\udc00\"") << json << true;
        QTest::newRow("UTF-8 text")
            << QByteArray("\"\xc4\x90\xe1\xba\xa0T\\nVN30\"") << json << true;
        // Two of the broken sequences stop right before a backslash and right before the closing
        // quote. A decoder that swallowed the next byte as their continuation would lose the line
        // break or the end of the string.
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray("\"a\xff\xc3\\nb\xe1\xba\"") << json << true;
        // Strict JSON forbids raw control characters inside a string, but Qt accepts them, and Qt
        // is the measure here.
        QTest::newRow("control characters as they are")
            << QByteArray("\"a\tb\x01\x7f\"") << json << true;
        QTest::newRow("an unknown escape") << QByteArray("\"a\\xb\\q\"") << json << true;
        // Two breaks make three empty lines, and the empty string below makes one empty line, not
        // an empty list, as QString::split does.
        QTest::newRow("empty lines") << QByteArray("\"\\n\\n\"") << json << true;
        QTest::newRow("an empty string") << QByteArray("\"\"") << json << true;
        // The byte e9 stands for a whole character only in the named charset; read as UTF-8 it
        // would be damaged.
        QTest::newRow("Latin-1 text") << QByteArray("\"caf\xe9\\nna\xefve\"")
                                      << QStringLiteral("text/plain; charset=ISO-8859-1") << true;
        QTest::newRow("UTF-8 named") << QByteArray("\"\xc4\x90\\nx\"")
                                     << QStringLiteral("application/json; charset=UTF-8") << true;
        // The mark has to be gone from the decoded text, or it would stand between the bracket and
        // the quote and Qt would refuse the array.
        QTest::newRow("a byte order mark")
            << QByteArray("\xef\xbb\xbf\"a\\nb\"")
            << QStringLiteral("application/json; charset=utf-8") << true;
        QTest::newRow("half a character escaped") << QByteArray("\"\\\xc3\xa9x\"") << json << false;
        QTest::newRow("a short unicode escape") << QByteArray("\"\\u12\"") << json << false;
        QTest::newRow("a unicode escape of no digits")
            << QByteArray("\"\\u12zz\"") << json << false;
        // Within the brackets the backslash takes the closing bracket as its escaped character, so
        // the string still has no end.
        QTest::newRow("an escape at the end") << QByteArray("\"a\\") << json << false;
        QTest::newRow("cut off") << QByteArray("\"20260105|b;VNM") << json << false;
        QTest::newRow("text after the string") << QByteArray("\"a\" x") << json << false;
        QTest::newRow("two strings") << QByteArray("\"a\",\"b\"") << json << false;
        QTest::newRow("an object") << QByteArray("{\"a\":\"b\"}") << json << false;
        QTest::newRow("a number") << QByteArray("12") << json << false;
        QTest::newRow("nothing") << QByteArray() << json << false;
    }
    void linesAsQtReadsThem()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        const HttpReply reply = replyOf(body, contentType);
        const auto expected = qtString(reply);
        // QTEST compares with the row's column of that name and leaves the function on a mismatch.
        QTEST(expected.has_value(), "isString"); // the row says what Qt makes of it
        // Two empty optionals compare equal, so this also covers the rows where both readers must
        // refuse.
        QCOMPARE(reply.jsonString(), expected);
        const auto lines = reply.jsonLines();
        QCOMPARE(lines.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*lines, expected->split(QLatin1Char('\n')));
    }

    // A reader that files only some of the lines gets exactly those, and how many the reply
    // holds; the string is still read to its end.
    void linesOfAWindow_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<bool>("newest");
        QTest::addColumn<QStringList>("lines"); // {"-"}: no string
        // A unicode escape takes exactly four digits, so the c after 000a is text: the lines are
        // a, b, c, d and é.
        const QByteArray five("\"a\\nb\\u000ac\\nd\\n\\u00e9\"");
        QTest::newRow("all") << five << qsizetype(-1) << false
                             << QStringList{"a", "b", "c", "d", QStringLiteral("\u00e9")};
        QTest::newRow("the first two") << five << qsizetype(2) << false << QStringList{"a", "b"};
        QTest::newRow("the newest two") << five << qsizetype(2) << true
                                        << QStringList{"d", QStringLiteral("\u00e9")};
        QTest::newRow("the newest four") << five << qsizetype(4) << true
                                         << QStringList{"b", "c", "d", QStringLiteral("\u00e9")};
        QTest::newRow("more than there are") << five << qsizetype(9) << true
                                             << QStringList{"a", "b", "c", "d",
                                                            QStringLiteral("\u00e9")};
        // An empty window is still a successful read: the list is empty, yet the total must come
        // out as five.
        QTest::newRow("none") << five << qsizetype(0) << false << QStringList{};
        // The one line asked for, a, is complete before the damage, so a reader that stopped there
        // would wrongly succeed.
        QTest::newRow("a damaged end after the first lines")
            << QByteArray("\"a\\nb\\nc\\u12\"") << qsizetype(1) << false << QStringList{"-"};
        QTest::newRow("cut off after the newest lines")
            << QByteArray("\"a\\nb\\nc") << qsizetype(1) << true << QStringList{"-"};
    }
    void linesOfAWindow()
    {
        QFETCH(QByteArray, body);
        QFETCH(qsizetype, count);
        QFETCH(bool, newest);
        QFETCH(QStringList, lines);
        // Starts at a value no count can have, so a call that leaves it unset fails the last
        // comparison.
        qsizetype total = -1;
        const auto read = replyLines(replyOf(body, QStringLiteral("application/json")),
                                     {count, newest}, &total);
        if (lines == QStringList{"-"}) {
            QVERIFY(!read);
            return;
        }
        QVERIFY(read);
        QCOMPARE(*read, lines);
        // The total counts the whole reply, not the window: the newest two lines still report
        // five. Every row that is read uses the same body, hence the fixed number.
        QCOMPARE(total, qsizetype(5));
    }

    // An object is read from a UTF-8 body as it stands, and as its text when that differs.
    void objectAsQtReadsIt_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("token"); // "-" when it is no object
        QTest::newRow("UTF-8") << QByteArray("{\"token\":\"\xc4\x90x\"}")
                               << QStringLiteral("application/json")
                               << QString::fromUtf8("\u0110x");
        // The invalid byte must come out as the replacement character, with the rest of the object
        // still readable.
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray("{\"token\":\"a\xff\"}") << QStringLiteral("application/json")
            << QString::fromUtf8("a\ufffd");
        QTest::newRow("Latin-1") << QByteArray("{\"token\":\"caf\xe9\"}")
                                 << QStringLiteral("application/json; charset=latin1")
                                 << QString::fromUtf8("caf\u00e9");
        QTest::newRow("a byte order mark")
            << QByteArray("\xef\xbb\xbf{\"token\":\"t\"}")
            << QStringLiteral("application/json; charset=utf-8") << QStringLiteral("t");
        QTest::newRow("a string") << QByteArray("\"t\"") << QStringLiteral("application/json")
                                  << QStringLiteral("-");
    }
    void objectAsQtReadsIt()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(QString, token);
        const HttpReply reply = replyOf(body, contentType);
        const auto object = reply.jsonObject();
        // The dash marks a refusal, so no row can use it as a real token.
        QCOMPARE(object.has_value(), token != QLatin1String("-"));
        if (object)
            QCOMPARE(object->value(QLatin1String("token")).toString(), token);
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstHttpReply)
#include "tst_http_reply.moc"
