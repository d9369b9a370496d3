#include "core/completion_handle.h"
#include "market/bar_file.h"
#include "market/feed_send.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/feed_session.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "common/bar_samples.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

using namespace std::chrono_literals;

// The history request of a chart window over a feed that the test stands in for: the bar files
// are on disk, the commands are recorded, and the retry loop runs on a short interval.
class TstChartWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir mDocs;
    QStringList mSent;
    std::chrono::milliseconds mRetry{};

    static qint64 today()
    {
        const QDate d = QDate::currentDate();
        return d.year() * 10000 + d.month() * 100 + d.day();
    }
    // Bars of today, so that the history command needs no HTTP fill-up first.
    void writeBarFiles(const QString &code) const
    {
        const int date = int(today());
        QVERIFY(BarFile::replace(BarFile::minutePath(mDocs.path(), code),
                                 serialize(sampleMinutes(date, 900, 1030))));
        std::vector<Bar> quarters;
        for (int hhmm : {900, 915, 930, 945, 1000, 1015, 1030})
            quarters.push_back(sampleBar(qint64(date) * 1000000 + hhmm * 100));
        QVERIFY(BarFile::replace(BarFile::m15Path(mDocs.path(), code), serialize(quarters)));
    }
    static void connectFeed()
    {
        appData().mChannel = FeedChannel(new QWebSocket());
        appData().mSubscription = FeedSubscription{};
    }
    ChartWindow *openLoaded(const QString &code)
    {
        ChartWindowSetting record;
        record.sym = code;
        ChartWindow *window = appData().mMdiController->addWindow(record);
        QCoro::waitFor(window->loadData());
        return window;
    }
    QStringList historyCommands() const
    {
        QStringList found;
        for (const QString &text : mSent)
            if (text.contains(QLatin1String("\"updatev3\"")))
                found << text;
        return found;
    }
    static QJsonObject decoded(const QString &text)
    {
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(mDocs.isValid());
        mRetry = feedTiming().historyRetry;
        appData().mSymsName = {"AAA", "BBB"};
        writeBarFiles("AAA");
        writeBarFiles("BBB");
    }
    void init()
    {
        appData().mDir = mDocs.path();
        // Nothing may leave this machine: a closed loopback port answers any request at once.
        appData().mServerHost = QStringLiteral("127.0.0.1:9");
        appData().mTick = 1000;
        appData().mLastDataTick = 1000;
        mSent.clear();
        setFeedSender([this](const QString &text) { mSent << text; });
        appData().mMdiController = std::make_unique<MdiController>();
        connectFeed();
    }
    void cleanup()
    {
        appData().mMdiController.reset();
        appData().logOut();
        setFeedSender({});
        feedTiming().historyRetry = mRetry;
    }

    // Without a reply the loop resends only after a quiet feed, and its sixth call gives up:
    // the request ends and the connection closes, for the main timer to open a new one.
    void historyLoopGivesUp_data()
    {
        QTest::addColumn<qint64>("quietTicks");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("feedClosed");
        QTest::newRow("a quiet feed is asked at every call, then dropped") << qint64(19) << false << 5
                                                                          << true;
        QTest::newRow("a feed with other traffic is asked once, then dropped")
            << qint64(18) << false << 1 << true;
        QTest::newRow("a reply ends the loop and keeps the feed") << qint64(19) << true << 1
                                                                 << false;
    }
    void historyLoopGivesUp()
    {
        QFETCH(qint64, quietTicks);
        QFETCH(bool, answered);
        appData().mLastDataTick = appData().mTick - quietTicks;
        feedTiming().historyRetry = 10ms;
        ChartWindow *window = openLoaded("AAA");
        const std::shared_ptr<CompletionHandle> request = window->symbol->mUpdaterScheduler;
        QVERIFY(request);
        QCOMPARE(historyCommands().size(), 1); // the first call sends at once
        if (answered)
            request->complete(true);
        QTRY_VERIFY(request->isCompleted());
        QFETCH(bool, feedClosed);
        QTRY_COMPARE(appData().isFeedConnected(), !feedClosed);
        QTest::qWait(50); // a loop that has ended sends nothing more
        QTEST(int(historyCommands().size()), "sent");
        QVERIFY(!appData().mBusyAuthenLogin);
    }

    // A second window of a code takes over the request of the first instead of asking again.
    void twoWindowsShareOneRequest()
    {
        ChartWindow *first = openLoaded("AAA");
        ChartWindow *second = openLoaded("AAA");
        QVERIFY(first->symbol != second->symbol);
        QVERIFY(first->symbol->mUpdaterScheduler);
        QCOMPARE(second->symbol->mUpdaterScheduler, first->symbol->mUpdaterScheduler);
        QCOMPARE(historyCommands().size(), 1);
        QVERIFY(!first->symbol->mUpdaterScheduler->isCompleted());
    }

    // The first request of the new code carries the code the window leaves, unless another
    // window still shows it.
    void switchUnsubscribesTheLastWindowsCode_data()
    {
        QTest::addColumn<bool>("otherWindow");
        QTest::addColumn<QString>("unsub");
        QTest::newRow("the only window of the code") << false << "AAA";
        QTest::newRow("another window keeps the code") << true << "";
    }
    void switchUnsubscribesTheLastWindowsCode()
    {
        QFETCH(bool, otherWindow);
        if (otherWindow)
            openLoaded("AAA");
        ChartWindow *window = openLoaded("AAA");
        const std::shared_ptr<CompletionHandle> old = window->symbol->mUpdaterScheduler;
        mSent.clear();
        QCoro::waitFor(window->setSymbol("BBB"));
        QCoro::waitFor(window->loadData());
        if (!otherWindow)
            QVERIFY(old->isCompleted()); // the old code's request ended with the switch
        const QStringList sent = historyCommands();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(decoded(sent[0]).value("name").toString(), QStringLiteral("BBB"));
        QTEST(decoded(sent[0]).value("unsub").toString(), "unsub");
        // The members in their order, as the server reads the raw text.
        QFETCH(QString, unsub);
        QVERIFY(sent[0].startsWith(R"({"cmd":"updatev3","name":"BBB","date":)"));
        QVERIFY(sent[0].endsWith(R"(,"unsub":")" + unsub + R"("})"));
        QVERIFY(sent[0].contains(R"(,"time":)"));
        QVERIFY(window->pendingUnsubscribe.isEmpty());
    }
};

QTEST_MAIN(TstChartWindow)
#include "tst_chart_window.moc"
