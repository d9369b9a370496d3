#pragma once
#include "market/bar.h"
#include "market/bar_column.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <vector>

class Indicator;

// What an indicator needs of the instrument it is bound to: its bars, its view
// and its chart window. The instrument of a chart window implements it; tests
// use a small fake.
class IndicatorHost
{
public:
    virtual ~IndicatorHost() = default;

    // The bars shown in the window: the one-minute bars when the window's
    // timeframe is one minute, else the bars of the instrument's timeframe.
    [[nodiscard]] virtual const std::vector<Bar> &getDrawBars() const = 0;
    // The closes of those bars, one a bar, in line with them whenever asked: held once for
    // every indicator that reads only closes.
    [[nodiscard]] virtual const std::vector<double> &getDrawCloses() const = 0;
    // Their bodies (close - open), likewise, for the indicators that read only bodies.
    [[nodiscard]] virtual const std::vector<double> &getDrawBodies() const = 0;
    // Their highs and lows, likewise, for the indicators that read only those.
    [[nodiscard]] virtual const std::vector<HighLow> &getDrawHighLows() const = 0;
    // Their true ranges (see BarTrueRange), likewise, for the average true range of every
    // indicator that smooths them.
    [[nodiscard]] virtual const std::vector<double> &getDrawTrueRanges() const = 0;
    // Index of the first visible bar in those bars.
    [[nodiscard]] virtual qint64 drawBarIdx() const = 0;
    // The crosshair in chart coordinates, (0, 0) when there is none.
    [[nodiscard]] virtual QPointF tapPoint() const = 0;
    // Horizontal pixels per bar, and the x offset of a bar's marks in its slot,
    // for the window's chosen bar size.
    [[nodiscard]] virtual double pixPerBar() const = 0;
    [[nodiscard]] virtual double barMarkOffset() const = 0;
    // Width and height of one price label of the chart scales.
    [[nodiscard]] virtual QSizeF labelSize() const = 0;
    // A pane drew a label this wide in the price column: the column takes it in at the next
    // layout of the chart. A host without a column ignores it.
    virtual void fitLabelWidth(double width) { Q_UNUSED(width) }
    // The signed-in account's id, "" when there is none.
    [[nodiscard]] virtual QString userId() const = 0;
    // The instrument's indicator of that exact name, or none.
    [[nodiscard]] virtual Indicator *getIndicator(const QString &name) const = 0;
};

// A bar list of its own that an indicator reads instead of its instrument's:
// the per-timeframe sets of the support and resistance engine derive from it.
struct BarSet
{
    std::vector<Bar> mBars;

    // The closes, the bodies, the highs and lows and the true ranges of mBars, in line with
    // them (see BarColumn).
    [[nodiscard]] const std::vector<double> &closes() const
    {
        return mCloses.sync(mBars, mGeneration);
    }
    [[nodiscard]] const std::vector<double> &bodies() const
    {
        return mBodies.sync(mBars, mGeneration);
    }
    [[nodiscard]] const std::vector<HighLow> &highLows() const
    {
        return mHighLows.sync(mBars, mGeneration);
    }
    [[nodiscard]] const std::vector<double> &trueRanges() const
    {
        return mTrueRanges.sync(mBars, mGeneration);
    }
    // The bars changed so that the indicators start from the first bar again.
    void barsRenewed() { ++mGeneration; }

private:
    mutable CloseColumn mCloses;
    mutable BodyColumn mBodies;
    mutable HighLowColumn mHighLows;
    mutable TrueRangeColumn mTrueRanges;
    std::uint64_t mGeneration = 0;
};
