#include "core/http_client.h"
#include "common/reply_host.h"

#include <QCoro/QCoroTask>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

// How a reply ends: only a whole one is an answer. A body shorter than its length, a chunked
// body without its end or a connection that broke after the head is a failure, whichever way the
// caller reads the body; a redirect is never followed; the body of a refusal is held only up to
// a small limit.
class TstReplyEnds : public QObject
{
    Q_OBJECT

    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // What a caller's reading makes of a reply: the object's "token", the lines joined by "|",
    // or the pieces a sink heard, joined.
    struct Read
    {
        HttpReply reply;
        QByteArray sunk;
    };

    static Read post(const QString &host, const QString &kind, qint64 maxBody = kMaxReplyBytes)
    {
        auto out = std::make_shared<std::optional<Read>>();
        auto task = [](QString h, QString k, qint64 m,
                       std::shared_ptr<std::optional<Read>> o) -> QCoro::Task<> {
            auto sunk = std::make_shared<QByteArray>();
            BodySink sink;
            if (k == QLatin1String("sink"))
                sink = [sunk](QByteArrayView piece) {
                    sunk->append(piece);
                    return true;
                };
            HttpReply reply = co_await postJson(h, QStringLiteral("/x"), "{\"a\":1}",
                                                QStringLiteral("secret-token"), 5000ms, {}, m,
                                                sink);
            *o = Read{std::move(reply), *sunk};
        }(host, kind, maxBody, out);
        Q_UNUSED(task)
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out->has_value(), 20000); }();
        return out->value_or(Read{});
    }

    // What the caller of the kind took from the reply; "-" when it took nothing.
    static QByteArray taken(const Read &read, const QString &kind)
    {
        if (!read.reply.ok())
            return "-";
        if (kind == QLatin1String("object")) {
            const auto object = read.reply.jsonObject();
            return object ? object->value(QLatin1String("token")).toString().toUtf8() : "-";
        }
        if (kind == QLatin1String("lines")) {
            const auto lines = read.reply.jsonLines();
            return lines ? lines->join(QLatin1Char('|')).toUtf8() : "-";
        }
        return read.sunk;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_reply_ends"));
    }

    void onlyAWholeReplyIsAnAnswer_data()
    {
        QTest::addColumn<QString>("kind"); // how the caller reads the body
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("taken"); // what the caller takes; "-": a failure

        const QByteArray object = "{\"token\":\"abcdefghij\"}";
        const QByteArray lines = "\"20261215;QQQ,25.35\\n20261216;VNM,61.2\"";
        const QByteArray bytes(40000, 'b');
        const QByteArray length = "Content-Length";
        const QByteArray close = "Connection";
        const auto withLength = [&](const QByteArray &body, qsizetype sent) {
            return ReplyHost::head(200, {{length, QByteArray::number(body.size())}}) +
                   body.left(sent);
        };
        const auto chunked = [&](const QByteArray &body, bool ends) {
            QByteArray text = ReplyHost::head(200, {{"Transfer-Encoding", "chunked"}});
            for (qsizetype at = 0; at < body.size(); at += 7000)
                text += ReplyHost::chunk(body.mid(at, 7000));
            return ends ? text + "0\r\n\r\n" : text;
        };
        const struct
        {
            const char *kind;
            QByteArray body;
            QByteArray taken;
        } kinds[] = {{"object", object, "abcdefghij"},
                     {"lines", lines, "20261215;QQQ,25.35|20261216;VNM,61.2"},
                     {"sink", bytes, bytes}};
        for (const auto &k : kinds) {
            const QString kind = QLatin1String(k.kind);
            const qsizetype size = k.body.size();
            QTest::addRow("%s: whole with its length", k.kind)
                << kind << withLength(k.body, size) << k.taken;
            QTest::addRow("%s: one byte short of its length", k.kind)
                << kind << withLength(k.body, size - 1) << QByteArray("-");
            QTest::addRow("%s: cut halfway", k.kind)
                << kind << withLength(k.body, size / 2) << QByteArray("-");
            QTest::addRow("%s: chunked, whole", k.kind) << kind << chunked(k.body, true) << k.taken;
            QTest::addRow("%s: chunked without its end", k.kind)
                << kind << chunked(k.body, false) << QByteArray("-");
            QTest::addRow("%s: chunked, cut inside a chunk", k.kind)
                << kind << chunked(k.body, true).chopped(size / 3 + 5) << QByteArray("-");
            QTest::addRow("%s: to the close of the connection", k.kind)
                << kind << ReplyHost::head(200, {{close, "close"}}) + k.body << k.taken;
        }
    }
    void onlyAWholeReplyIsAnAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reply);
        ReplyHost host;
        QVERIFY2(host.start(), qPrintable(host.errorString()));
        host.trustInProgramSettings();
        host.answer(reply);
        const Read read = post(host.host(), kind);
        QTEST(taken(read, kind), "taken");
        if (taken(read, kind) == "-") {
            QCOMPARE(read.reply.failure, HttpReply::Failure::Cut);
            QVERIFY(!read.reply.answered());
        }
    }

    // A refusal is answered with its status when it comes whole, and is a failure like any
    // other reply when it is cut.
    void aRefusalEndsAsAnyReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("whole");
        for (const int status : {400, 401, 404, 412, 422, 429, 500, 502, 503}) {
            QTest::addRow("%d whole", status) << status << true;
            QTest::addRow("%d cut", status) << status << false;
        }
    }
    void aRefusalEndsAsAnyReply()
    {
        QFETCH(int, status);
        QFETCH(bool, whole);
        ReplyHost host;
        QVERIFY2(host.start(), qPrintable(host.errorString()));
        host.trustInProgramSettings();
        const QByteArray body = "refused for now";
        host.answer(ReplyHost::head(status, {{"Content-Length", "15"}}),
                    whole ? body : body.left(6));
        for (const QString kind : {"object", "sink"}) {
            const Read read = post(host.host(), kind);
            QCOMPARE(read.reply.answered(), whole);
            QCOMPARE(read.reply.status, whole ? status : 0);
            QCOMPARE(read.reply.body, whole ? body : QByteArray());
            QVERIFY(read.sunk.isEmpty());
        }
    }

    // A redirect is the server's answer, never followed: the token and the body go to no other
    // host.
    void aRedirectIsNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 303, 307, 308})
            QTest::addRow("%d", status) << status;
    }
    void aRedirectIsNotFollowed()
    {
        QFETCH(int, status);
        ReplyHost server;
        ReplyHost other(QStringLiteral("127.0.0.2"));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        server.trustInProgramSettings();
        other.answer(ReplyHost::head(200, {{"Content-Length", "2"}}), "{}");
        const QByteArray location = "https://" + other.host().toUtf8() + "/x";
        server.answer(
            ReplyHost::head(status, {{"Location", location}, {"Content-Length", "0"}}));
        for (const QString kind : {"object", "sink"}) {
            const Read read = post(server.host(), kind);
            QVERIFY2(read.reply.answered(), qPrintable(read.reply.errorText));
            QCOMPARE(read.reply.status, status);
            QVERIFY(!read.reply.ok());
        }
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().first().headers.value("token"), QByteArray("secret-token"));
        QVERIFY(other.requests().isEmpty());
    }

    // The body of a refusal is held only up to its small limit, whatever the call's own: past it
    // the body is dropped as it comes and the status is still the answer.
    void aRefusalBodyHasALimitOfItsOwn_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announced"); // a length in the head, or to the close
        QTest::addColumn<bool>("held");
        QTest::addColumn<qint64>("callLimit");
        const qint64 large = 64 * 1024 * 1024;
        QTest::newRow("at the limit") << kRefusalReplyBytes << true << true << large;
        QTest::newRow("at the limit, to the close")
            << kRefusalReplyBytes << false << true << large;
        QTest::newRow("one byte over") << kRefusalReplyBytes + 1 << true << false << large;
        QTest::newRow("one byte over, to the close")
            << kRefusalReplyBytes + 1 << false << false << large;
        QTest::newRow("a megabyte, to the close") << qint64(1024 * 1024) << false << false << large;
        QTest::newRow("under a call's smaller limit") << qint64(800) << true << true << qint64(1000);
        QTest::newRow("over a call's smaller limit") << qint64(5000) << true << false << qint64(1000);
        QTest::newRow("over a call's smaller limit, to the close")
            << qint64(5000) << false << false << qint64(1000);
    }
    void aRefusalBodyHasALimitOfItsOwn()
    {
        QFETCH(qint64, size);
        QFETCH(bool, announced);
        QFETCH(bool, held);
        QFETCH(qint64, callLimit);
        ReplyHost host;
        QVERIFY2(host.start(), qPrintable(host.errorString()));
        host.trustInProgramSettings();
        const QByteArray length = QByteArray::number(size);
        host.answer(ReplyHost::head(500, announced ? Headers{{"Content-Length", length}}
                                                   : Headers{{"Connection", "close"}}),
                    {}, size);
        for (const QString kind : {"object", "sink"}) {
            const Read read = post(host.host(), kind, callLimit);
            QVERIFY2(read.reply.answered(), qPrintable(read.reply.errorText));
            QCOMPARE(read.reply.status, 500);
            QCOMPARE(read.reply.body.size(), held ? size : 0);
            QVERIFY(read.sunk.isEmpty());
        }
    }

    // Once a refusal's body is dropped, so is the rest of its transfer: the connection is
    // given up long before the host has written all of it.
    void aDroppedBodyEndsTheTransfer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("held") << "object";
        QTest::newRow("streamed") << "sink";
    }
    void aDroppedBodyEndsTheTransfer()
    {
        QFETCH(QString, kind);
        ReplyHost host;
        QVERIFY2(host.start(), qPrintable(host.errorString()));
        host.trustInProgramSettings();
        const qint64 size = 256 * 1024 * 1024;
        host.answer(ReplyHost::head(500, {{"Connection", "close"}}), {}, size);
        const Read read = post(host.host(), kind);
        QCOMPARE(read.reply.status, 500);
        QTest::qWait(200);
        QVERIFY2(host.filled() < size / 4, qPrintable(QString::number(host.filled())));
    }

    // A reader slower than the network takes the body over many turns of the event loop while
    // the reply goes on (here the last byte comes after a pause of seconds), and gets all of it,
    // its tail too.
    void aSlowReaderGetsTheWholeBody()
    {
        ReplyHost host;
        QVERIFY2(host.start(), qPrintable(host.errorString()));
        host.trustInProgramSettings();
        QByteArray body;
        for (int k = 0; body.size() < 3 * 1024 * 1024; ++k)
            body += QByteArray::number(k) + ',';
        host.answer({ReplyHost::head(200, {{"Content-Length", QByteArray::number(body.size())}}),
                     body, 0, false, body.size() - 1, 2500});
        auto sunk = std::make_shared<QByteArray>();
        auto out = std::make_shared<std::optional<HttpReply>>();
        auto task = [](QString h, std::shared_ptr<QByteArray> s,
                       std::shared_ptr<std::optional<HttpReply>> o) -> QCoro::Task<> {
            const BodySink slow = [s](QByteArrayView piece) {
                QThread::usleep(300);
                s->append(piece);
                return true;
            };
            *o = co_await postJson(h, QStringLiteral("/x"), "{}", std::nullopt, 3000ms, {},
                                   kMaxReplyBytes * 4, slow);
        }(host.host(), sunk, out);
        Q_UNUSED(task)
        // Long before the last byte, all the others have reached the reader.
        QTRY_COMPARE_WITH_TIMEOUT(sunk->size(), body.size() - 1, 2000);
        QVERIFY(!out->has_value());
        QTRY_VERIFY_WITH_TIMEOUT(out->has_value(), 30000);
        QVERIFY2((*out)->ok(), qPrintable((*out)->errorText));
        QCOMPARE(sunk->size(), body.size());
        QVERIFY(*sunk == body);
    }

    // A length far beyond any limit is refused as it is announced, never made room for.
    void aLengthBeyondAnyLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("a file") << 200;
        QTest::newRow("a refusal") << 500;
    }
    void aLengthBeyondAnyLimit()
    {
        QFETCH(int, status);
        ReplyHost host;
        QVERIFY2(host.start(), qPrintable(host.errorString()));
        host.trustInProgramSettings();
        host.answer(ReplyHost::head(status, {{"Content-Length", "10000000000000"}}), "{}");
        const Read read = post(host.host(), QStringLiteral("object"));
        if (status == 200) {
            QCOMPARE(read.reply.failure, HttpReply::Failure::TooLarge);
        } else {
            QVERIFY2(read.reply.answered(), qPrintable(read.reply.errorText));
            QCOMPARE(read.reply.status, status);
            QVERIFY(read.reply.body.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TstReplyEnds)
#include "tst_reply_ends.moc"
