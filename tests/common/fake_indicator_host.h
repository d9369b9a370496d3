/*
 * Lets indicators be computed over hand-made bars without a real instrument. A test fills mBars
 * and the view fields, the overrides hand them to the indicator, and the figure columns are
 * derived from mBars through copied(). The free functions at the end build the bars.
 */
#pragma once
#include "market/bar.h"
#include "analysis/indicators/indicator.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

// An instrument for indicator tests: bars and view fields set directly.
class FakeIndicatorHost : public IndicatorHost
{
public:
    std::vector<Bar> mBars;
    qint64 mDrawBarIdx = 0;
    QPointF mTapPoint;
    double mPixPerBar = 6.0;
    double mPX1 = 2.0;
    QSizeF mLabelSize{40.0, 15.0};
    QString mUserId;
    // Not owned: the test keeps these alive. When two share a name, getIndicator() gives the
    // first.
    std::vector<Indicator *> mIndicators;
    // Mutable because the const getters refill them. A getter returns a reference to its buffer,
    // so asking again overwrites what an earlier caller still holds.
    mutable std::vector<double> mCloses;
    mutable std::vector<double> mBodies;
    mutable std::vector<HighLow> mHighLows;
    mutable std::vector<double> mTrueRanges;

    const std::vector<Bar> &getDrawBars() const override { return mBars; }
    // Tests change the bars at will, anywhere and without telling: the columns are copied
    // afresh at every ask.
    const std::vector<double> &getDrawCloses() const override
    {
        return copied<BarClose>(mCloses);
    }
    const std::vector<double> &getDrawBodies() const override { return copied<BarBody>(mBodies); }
    const std::vector<HighLow> &getDrawHighLows() const override
    {
        return copied<BarHighLow>(mHighLows);
    }
    const std::vector<double> &getDrawTrueRanges() const override
    {
        return copied<BarTrueRange>(mTrueRanges);
    }
    qint64 drawBarIdx() const override { return mDrawBarIdx; }
    QPointF tapPoint() const override { return mTapPoint; }
    double pixPerBar() const override { return mPixPerBar; }
    double barMarkOffset() const override { return mPX1; }
    QSizeF labelSize() const override { return mLabelSize; }
    QString userId() const override { return mUserId; }
    Indicator *getIndicator(const QString &name) const override
    {
        for (Indicator *indicator : mIndicators) {
            if (indicator->mName == name)
                return indicator;
        }
        return nullptr;
    }

private:
    template<typename Figure>
    const std::vector<typename Figure::Type> &
    copied(std::vector<typename Figure::Type> &column) const
    {
        column.clear();
        // figureAt() receives the whole series and a position, not a single bar. Each ask
        // therefore costs a pass over all bars.
        for (std::size_t i = 0; i < mBars.size(); ++i)
            column.push_back(BarColumn<Figure>::figureAt(mBars, i));
        return column;
    }
};

// A bar of the given prices at minute i of one day.
inline Bar makeBar(int i, double open, double high, double low, double close, qint64 volume = 100)
{
    Bar bar;
    // Digits are year to second: i = 75 adds 10000 and 1500, giving 10:15:00. Up to i = 899
    // (23:59) this is a real time of day; beyond that the numbers still rise but the hour passes
    // 23.
    bar.mDateTime = 20240102090000LL + qint64(i / 60) * 10000 + qint64(i % 60) * 100;
    bar.mOpen = open;
    bar.mHigh = high;
    bar.mLow = low;
    bar.mClose = close;
    bar.mVolume = volume;
    return bar;
}

// Bars whose open, high, low and close all equal the close.
inline std::vector<Bar> closesToBars(const std::vector<double> &closes)
{
    std::vector<Bar> bars;
    // An empty list gives no bars. High minus low is 0 in each bar, and the volume is makeBar()'s
    // default.
    for (std::size_t i = 0; i < closes.size(); ++i)
        bars.push_back(makeBar(int(i), closes[i], closes[i], closes[i], closes[i]));
    return bars;
}
