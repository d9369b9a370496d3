// An instrument that switches to another code while one of its waits is open: whatever the
// old code's wait brings back, the new code's data and flags stay the new code's.
#include "core/core_state.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "common/devserver.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

QCoro::Task<> loadInto(std::shared_ptr<Symbol> sym, std::optional<bool> &result)
{
    result = co_await sym->loadData();
}

QCoro::Task<> switchTimeframe(std::shared_ptr<Symbol> sym, int tf, std::optional<bool> &result)
{
    result = co_await sym->setTF(tf);
}

} // namespace

class TestSymbolSwitch : public QObject
{
    Q_OBJECT

    DevServerFixture mServer{DevServerFixture::Options{.relays = false, .extraArgs = {}}};
    QTemporaryDir mDir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(mServer.startForProgram("tst_symbol_switch"), qPrintable(mServer.errorString()));
    }

    void init()
    {
        coreState().mDir = mDir.path();
        coreState().mTick = 1000;
        MarketState &market = marketState();
        market.mServerHost = mServer.host();
        market.mRelayList.clear();
        market.mToken = mServer.demoToken();
        market.mRateLimitTick = -60;
        market.mFxSymsName.clear();
        QCOMPARE(mServer.control("reset"), QString("ok"));
        QCOMPARE(mServer.control("delay /download 800").left(2), QString("ok"));
    }

    // A load of the old code that resumes after its download ends quietly: it downloads and
    // reads nothing of the new code, whose own load fills the instrument.
    void loadAcrossASwitch()
    {
        mServer.control("clear");
        auto sym = std::make_shared<Symbol>("SAB");
        sym->mTF = 5;
        std::optional<bool> oldLoad, newLoad;
        auto first = loadInto(sym, oldLoad);
        QTest::qWait(200);
        sym->changeSymbol("SHB");
        sym->mTF = 5;
        auto second = loadInto(sym, newLoad);
        QVERIFY(QTest::qWaitFor([&] { return oldLoad && newLoad; }, 15000));
        QVERIFY(*newLoad);
        QVERIFY(!*oldLoad);
        QVERIFY2(!mServer.control("received").contains("SAB.m15.gz"),
                 "the old code's load went on after the switch");
        QCOMPARE(sym->mName, QString("SHB"));
        QVERIFY(!sym->mTnBars.empty());
    }

    // A timeframe switch of the old code that ends while the new code loads leaves the new
    // load's busy flag alone: a third load is still refused until the new one is done.
    void timeframeSwitchAcrossACodeSwitch()
    {
        auto sym = std::make_shared<Symbol>("SSB");
        sym->mTF = 1440;
        std::optional<bool> oldSwitch, newLoad;
        auto first = switchTimeframe(sym, 5, oldSwitch);
        QTest::qWait(300);
        sym->changeSymbol("SSI");
        sym->mTF = 5;
        auto second = loadInto(sym, newLoad);
        QVERIFY(QTest::qWaitFor([&] { return bool(oldSwitch); }, 15000));
        QVERIFY(!*oldSwitch);
        QVERIFY2(newLoad || sym->mLoading, "the old code's switch cleared the new load's flag");
        QVERIFY(QTest::qWaitFor([&] { return bool(newLoad); }, 15000));
        QVERIFY(*newLoad);
        QVERIFY(!sym->mTnBars.empty());
    }
};

QTEST_GUILESS_MAIN(TestSymbolSwitch)
#include "tst_symbol_switch.moc"
