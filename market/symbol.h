#pragma once
#include "core/date_set.h"
#include "core/readers/market_depth.h"
#include "core/readers/sig_info.h"
#include "market/bar.h"
#include "market/indicator_host.h"
#include "market/indicator_set.h"
#include "market/symbol_window.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

struct BarDrawSize;
class BarFile;
class CompletionHandle;
class Indicator;
class QDate;
class QPainter;

// The instrument of one chart window: the code and its texts, the one-minute and timeframe
// bars, the sixteen indicators, the market depth, the analytics dates and the pending history
// request. The symbol directory also keeps window-less instruments as records of a code.
class Symbol : public IndicatorHost
{
public:
    static constexpr qint64 kUnsetDrawIdx = std::numeric_limits<qint64>::max();

    explicit Symbol(const QString &code);
    ~Symbol() override;
    Symbol(const Symbol &) = delete;
    Symbol &operator=(const Symbol &) = delete;

    qint64 mDrawBarIdx = kUnsetDrawIdx; // first visible bar of getDrawBars; unset: the latest
    int mTF = 1;                        // minutes of mTnBars
    bool mToSave = false;               // mT1Bars holds received bars not yet in the file
    qint64 mIsFx = -1;                  // -1 unknown, 0 local market, 1 world market
    bool mLive = false;                 // the chart follows the latest bar
    QString mName;                      // the code as the local files know it (no leading "1")
    QString mFullName;
    QString mShortName;
    QString mSubInfo;
    QString mExtraInfo;
    std::vector<Bar> mT1Bars;
    std::vector<Bar> mTnBars;
    std::unique_ptr<IndicatorSet> mIndicators; // bound by the window that shows the instrument
    std::optional<SigInfo> mSigToShow;
    bool mLoadedMore = false;
    std::shared_ptr<CompletionHandle> mUpdaterScheduler;
    bool mAdjusted = false;
    std::shared_ptr<QList<DepthRow>> mMarketDepth; // shared by the instruments of one code
    qint64 mDepthTick = 0;
    bool mLoading = false;
    DateSet mAnaBuy;
    DateSet mAnaSell;
    DateSet mAnaMarket;
    QPointer<SymbolWindow> mWindow;
    qint64 mLastVolDelta = 0;

    // World-market state and the wire form of the code.
    [[nodiscard]] bool isFx();
    [[nodiscard]] QString normalizedName() const;

    void changeSymbol(const QString &code);
    QCoro::Task<bool> setTF(int tf);
    void resetAllData();
    // Binds the sixteen indicators (made by the analysis layer); until then there are none.
    void setIndicators(std::unique_ptr<IndicatorSet> indicators);
    // The indicators start from the first bar at their next update, and the closes they read
    // are copied afresh: the bars changed more than at their end.
    void resetIndicators();
    void updateIndicators();
    // Adds the dates of analytics lines (the stored ones when none are given).
    void addAna(const std::optional<QStringList> &lines = std::nullopt);
    // Fills the four descriptive texts from the "syminfo" file.
    QCoro::Task<> getSymInfo();
    // The minutes of the owning window's timeframe; mTF for a window-less record.
    [[nodiscard]] int windowTimeframe() const;
    void setTapPoint(QPointF point);

    // Bar files.
    bool save2File();
    QCoro::Task<bool> loadData();
    [[nodiscard]] static bool isDataCorrupted(const std::vector<Bar> &bars);
    QCoro::Task<bool> loadMoreData();

    // History requests and received bars.
    QCoro::Task<> sendHistoryCmd(QString unsub, bool first);
    // The trading day the stored bars must reach before the feed fills the rest: the date, the
    // Friday before on a weekend or a Monday.
    [[nodiscard]] static qint64 referenceDay(const QDate &today);
    // The feed command "updatev3" for the bars after lastDateTime.
    [[nodiscard]] static QString historyCommand(const QString &wireName, qint64 lastDateTime,
                                                const QString &unsub);
    // Never waits, so it is a plain call: the feed merges a message into every instrument of
    // the code one after the other. Bars handed over whole (a history fetch) may become the
    // list itself.
    bool addBars(std::vector<Bar> bars, bool toSave = true);

    // Price adjustments.
    QCoro::Task<bool> checkAdjustment(double threshold, std::vector<Bar> bars);
    QCoro::Task<bool> adjustAt(qint64 date, double ratio);

    // The price pane, painted by the chart windows.
    void drawBars(QPainter &canvas, const QSizeF &size, int count, double fullHeight);
    // The highest high of getDrawBars(), what the price column is made wide enough for.
    [[nodiscard]] double highestDrawHigh() const;
    // The kind of time-grid line at bars[index] in the window's timeframe (0 for none).
    [[nodiscard]] int toDrawTimeGrid(qint64 index, const std::vector<Bar> &bars);

    // IndicatorHost
    [[nodiscard]] const std::vector<Bar> &getDrawBars() const override;
    [[nodiscard]] const std::vector<double> &getDrawCloses() const override;
    [[nodiscard]] const std::vector<double> &getDrawBodies() const override;
    [[nodiscard]] const std::vector<HighLow> &getDrawHighLows() const override;
    [[nodiscard]] const std::vector<double> &getDrawTrueRanges() const override;
    [[nodiscard]] qint64 drawBarIdx() const override { return mDrawBarIdx; }
    [[nodiscard]] QPointF tapPoint() const override;
    [[nodiscard]] double pixPerBar() const override;
    [[nodiscard]] double barMarkOffset() const override;
    [[nodiscard]] QSizeF labelSize() const override;
    void fitLabelWidth(double width) override;
    [[nodiscard]] QString userId() const override;
    [[nodiscard]] Indicator *getIndicator(const QString &name) const override;

    // Outlives the instrument's waits: a coroutine that finds it expired after a wait returns
    // without touching the instrument again.
    [[nodiscard]] std::weak_ptr<const bool> alive() const { return mAlive; }
    [[nodiscard]] std::vector<Bar> &drawList();
    // Rebuilds the owning window's view.
    void refreshWindow() const;

private:
    [[nodiscard]] const BarDrawSize &barDrawSize() const;
    QCoro::Task<bool> loadFiles();
    QCoro::Task<bool> loadLongTimeframe(BarFile &minute);
    QCoro::Task<bool> loadShortTimeframe(BarFile &minute);
    void finishLoad();
    QCoro::Task<> fetchUpdate();
    void sendExtraCommands();
    // Puts the older bars of the source file (the file that feeds the timeframe tf) in front of
    // the list, and tells how many of the bars held stand unchanged at its end (all, or all but
    // the first where the timeframe's oldest bar is rebuilt); none, the list untouched, when
    // the file holds nothing older.
    std::optional<std::size_t> putOlderBarsInFront(BarFile &source, int tf,
                                                   std::vector<Bar> &list);
    // Room for the bars a load of the whole source file gives, taken a part at a time as the
    // list comes to hold `held` of them; roomFor gives it once it is ready (else none, and none
    // when it is too small for `bars`).
    void askRoomForWholeFile(const BarFile &source, int tf, std::size_t held);
    // The room for the whole file: the bars' and that of the columns in use, each of the same
    // number of entries.
    struct Room
    {
        std::vector<Bar> bars;
        std::vector<double> closes;
        std::vector<double> bodies;
        std::vector<HighLow> highLows;
        std::vector<double> trueRanges;
    };
    [[nodiscard]] Room roomFor(std::size_t bars);
    // The columns take their part of the room the list now lies in.
    void giveColumnsRoom(Room &room);
    // Gives the room back: the lists it was for are gone.
    void dropRoom();
    // Stops the touching of the room's pages, if it still runs.
    void stopRoom();
    QString docDir() const;
    QString minuteFile() const;
    QString m15File() const;
    bool codeNamesFile() const;

    QPointF mTapPoint; // until the window's view holds the crosshair
    mutable CloseColumn mDrawCloses;     // of getDrawBars()
    mutable BodyColumn mDrawBodies;      // of getDrawBars()
    mutable HighLowColumn mDrawHighLows; // of getDrawBars()
    mutable TrueRangeColumn mDrawTrueRanges; // of getDrawBars()
    mutable HighestHigh mDrawHighest;        // of getDrawBars()
    std::uint64_t mBarsGeneration = 0; // moved on by every resetIndicators
    // The room for the whole file (askRoomForWholeFile), its pages touched by a thread of its
    // own until mRoomTouched is ready; the room outlives that thread.
    Room mRoom;
    std::future<void> mRoomTouched;
    std::shared_ptr<std::atomic<bool>> mRoomStop; // set: the touching ends early
    std::size_t mRoomFor = 0;      // bars, of the blocks taken so far; 0: none taken
    std::size_t mRoomAskedFor = 0; // bars, once every block is taken and made present, or once
                                   // taking them failed (no call asks again); else 0
    std::shared_ptr<const bool> mAlive = std::make_shared<const bool>(true);
};
