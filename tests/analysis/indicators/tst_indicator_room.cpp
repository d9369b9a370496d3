// The room a scroll back makes ahead of time for the indicators' lists of the whole file: the
// lists that hold values take it at the reset after it is ready and compute the same values in
// it; room not taken goes once the lists reach the first record, when the lists go, and with the
// instrument.
#include "core/core_state.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator_list.h"
#include "common/fake_indicator_host.h"
#include "common/indicator_snapshot.h"
#include "common/shown_window.h"
#include "platform/pages.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kCode = QStringLiteral("ROOM");
constexpr int kRecords = 40000;
// The room for the whole file: every record a bar and some days more.
constexpr std::size_t kRoomBars = std::size_t(kRecords) + kRecords / 64;

// Minutes around the clock ending yesterday, as the bar files store them.
std::vector<Bar> minutes(int count)
{
    std::vector<Bar> bars;
    QDateTime t(QDate::currentDate().addDays(-1), QTime(12, 0));
    t = t.addSecs(-qint64(count) * 60);
    double close = 50;
    for (int k = 0; k < count; ++k, t = t.addSecs(60)) {
        const double open = close + (qint64(k) * 7919 % 13 - 6) * 0.01;
        close = open + (qint64(k) * 104729 % 17 - 8) * 0.01;
        const qint64 date = t.date().year() * 10000 + t.date().month() * 100 + t.date().day();
        const qint64 time = t.time().hour() * 10000 + t.time().minute() * 100;
        bars.emplace_back(date, time, open, std::max(open, close) + 0.05,
                          std::min(open, close) - 0.05, close, 10);
    }
    return byteToBars(serialize(bars));
}

// The lists of the indicators on that hold values.
std::vector<Values *> listsWithValues(Symbol &sym)
{
    std::vector<Values *> lists;
    for (const auto &indicator : indicatorsOf(sym)) {
        if (!indicator->mEnabled)
            continue;
        for (Values *list : indicator->valueLists())
            if (!list->empty())
                lists.push_back(list);
    }
    return lists;
}

// Bytes of the lists that lie in room made for the whole file.
std::size_t bytesInRoom(Symbol &sym)
{
    std::size_t bytes = 0;
    for (Values *list : listsWithValues(sym))
        if (list->capacity() == kRoomBars)
            bytes += kRoomBars * sizeof(Value);
    return bytes;
}

} // namespace

class TestIndicatorRoom : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    std::vector<Bar> mAll = minutes(kRecords);
    std::shared_ptr<Symbol> mSym;
    ShownWindow mWindow;

    // Scrolls back `pauseMs` apart until the call that asks for the room, or to the first
    // record; with `madeFirst`, every room is made before the scroll goes on from that call.
    void scroll(int pauseMs, bool toTheFirst, bool madeFirst)
    {
        const std::size_t mapped0 = mappedPageBytes();
        bool asked = false;
        while (QCoro::waitFor(mSym->loadMoreData())) {
            if (!asked && mSym->getDrawBars().size() * 16 >= std::size_t(kRecords)) {
                asked = true;
                const std::size_t rooms = listsWithValues(*mSym).size() * kRoomBars * sizeof(Value);
                if (madeFirst)
                    QTRY_COMPARE_WITH_TIMEOUT(mappedPageBytes() - mapped0, rooms, 60000);
                if (!toTheFirst)
                    return;
            }
            QTest::qWait(pauseMs);
        }
    }

private slots:
    void init()
    {
        coreState().mDir = mDir.path();
        MarketState &market = marketState();
        market.mFxSymsName = QStringList{kCode};
        // Downloads are held back by the rate limit: no test reaches a server here.
        market.mRateLimitTick = coreState().mTick;
        QFile file(mDir.path() + "/" + kCode);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(serialize(mAll)) > 0);
        file.close();
        mSym = std::make_shared<Symbol>(kCode);
        mSym->setIndicators(std::make_unique<IndicatorList>(*mSym));
        for (const auto &indicator : indicatorsOf(*mSym))
            indicator->mEnabled = indicator->mName != QLatin1String("Average Directional Index");
        mWindow.tf = 1;
        mSym->mWindow = &mWindow;
        mSym->mTF = 1;
        mSym->mT1Bars.assign(mAll.end() - 600, mAll.end());
        mSym->mDrawBarIdx = 0;
        mSym->updateIndicators();
    }
    void cleanup()
    {
        mSym.reset();
    }

    // At a user's pace the room is ready by the later calls: every list that holds values ends
    // in it, with the values a fresh computation over the whole file gives, and an indicator
    // that is off takes none.
    void listsTakeTheRoomAndComputeTheSame()
    {
        const std::size_t mapped0 = mappedPageBytes();
        scroll(50, true, true);
        QCOMPARE(mSym->getDrawBars().size(), mAll.size());
        const std::vector<Values *> lists = listsWithValues(*mSym);
        QVERIFY(lists.size() > 5);
        for (Values *list : lists)
            QCOMPARE(list->capacity(), kRoomBars);
        QCOMPARE(mappedPageBytes() - mapped0, bytesInRoom(*mSym));
        Indicator *adx = mSym->getIndicator(QStringLiteral("Average Directional Index"));
        QVERIFY(adx);
        for (Values *list : adx->valueLists())
            QCOMPARE(list->capacity(), std::size_t(0));

        FakeIndicatorHost host;
        host.mBars = mAll;
        const auto fresh = makeIndicators();
        const auto &ours = indicatorsOf(*mSym);
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            if (!ours[k]->mEnabled || ours[k]->valueLists().empty())
                continue;
            fresh[k]->setSymbol(&host);
            fresh[k]->mEnabled = true;
            fresh[k]->updateData();
            QVERIFY2(snapshot(*ours[k]) == snapshot(*fresh[k]), qPrintable(ours[k]->mName));
        }
    }

    // An indicator switched off while its room was made takes none, the others theirs.
    void anIndicatorSwitchedOffTakesNoRoom()
    {
        scroll(0, false, true);
        Indicator *rsi = mSym->getIndicator(QStringLiteral("Relative Strength Index"));
        QVERIFY(rsi);
        rsi->mEnabled = false;
        QVERIFY(QCoro::waitFor(mSym->loadMoreData()));
        for (Values *list : rsi->valueLists())
            QVERIFY(list->capacity() < kRoomBars);
        const std::vector<Values *> lists = listsWithValues(*mSym);
        QVERIFY(lists.size() > 5);
        for (Values *list : lists)
            QCOMPARE(list->capacity(), kRoomBars);
    }

    // Calls one after another may reach the first record before the room is ready: what the
    // lists did not take goes then, as it does with the lists and with the instrument.
    void roomNotTakenGoes_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("the first record reached") << 0;
        QTest::newRow("the lists reset") << 1;
        QTest::newRow("the instrument gone") << 2;
    }
    void roomNotTakenGoes()
    {
        QFETCH(int, how);
        const std::size_t mapped0 = mappedPageBytes();
        // Made, and taken by no list.
        scroll(0, how == 0, how != 0);
        if (how == 0) {
            QCOMPARE(mSym->getDrawBars().size(), mAll.size());
            // A room still being made goes once its thread has stopped.
            QTRY_COMPARE_WITH_TIMEOUT(mappedPageBytes() - mapped0, bytesInRoom(*mSym), 60000);
            return;
        }
        QVERIFY(mappedPageBytes() > mapped0);
        if (how == 1)
            mSym->resetAllData();
        else
            mSym.reset();
        QTRY_COMPARE_WITH_TIMEOUT(mappedPageBytes(), mapped0, 60000);
    }
};

QTEST_GUILESS_MAIN(TestIndicatorRoom)
#include "tst_indicator_room.moc"
