#pragma once
#include "market/bar.h"
#include "market/indicator_host.h"
#include "analysis/values/averages.h"

#include <QPointF>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

class STIndicator;

// One candlestick pattern: a row of the fixed table, or a copy reported at a bar.
struct Pattern
{
    QString mCode;      // drawn in the marker and the key of a window's switches
    QString mName;      // display name
    int mDirection = 0; // +1 bullish, -1 bearish, 0 neutral; every table row has 0
};

// The thirty patterns in detection order. "D" stays after every pattern whose
// name holds "Doji": its rule looks at what was already found at the bar.
[[nodiscard]] const std::vector<Pattern> &patternTable();
#define PATTERNS (patternTable())

// Which patterns a window looks for: all of them, or those switched on by code.
// A code missing from the switches counts as off.
struct PatternSwitchState
{
    bool useAll = false;
    const std::vector<std::pair<QString, bool>> *switches = nullptr;

    [[nodiscard]] bool isOn(QStringView code) const;
};

// The patterns found at bars[index], in table order. The bars are those the
// host draws, so its indicator values are index-aligned with them.
[[nodiscard]] std::vector<Pattern> getPatterns(const IndicatorHost &host,
                                               const PatternSwitchState &switches, qint64 index,
                                               const std::vector<Bar> &bars);

// What the trend tests read: the "Trend" indicator when it is on, else the ATR
// values (none: no ATR).
struct TrendSource
{
    const STIndicator *trend = nullptr;
    const Values *atr = nullptr;
};
[[nodiscard]] TrendSource trendSourceOf(const IndicatorHost &host);

// The patterns of many bars of one list under the same switches, as getPatterns
// finds them: the indicators and the rows switched on are looked up once, and at
// each bar only the rules whose shared conditions hold there are run.
class PatternScanner
{
public:
    // Computes the ATR when it is off and behind the bars, as getPatterns does.
    PatternScanner(const IndicatorHost &host, const PatternSwitchState &switches,
                   const std::vector<Bar> &bars);
    [[nodiscard]] std::vector<Pattern> at(qint64 index) const;

private:
    const std::vector<Bar> &mBars;
    quint32 mRows = 0;              // bit r: table row r switched on
    const Values *mUnits = nullptr; // ATR values; none when there is no usable volatility
    TrendSource mTrend;
};

// The trend at bars[index]: from the "Trend" indicator when it is on, else from
// closes 5 to 9 bars back against the ATR. An index whose look-back would leave
// the list is in neither trend.
[[nodiscard]] bool isUptrend(const IndicatorHost &host, qint64 index, const std::vector<Bar> &bars);
[[nodiscard]] bool isDowntrend(const IndicatorHost &host, qint64 index,
                               const std::vector<Bar> &bars);

// The vertical centre of a new marker that covers none already placed: moves by
// 3 pixels (up for odd positions, down for even) and stops at minY / maxY.
[[nodiscard]] double shiftPatternPos(const std::vector<QPointF> &placed, double x, double y,
                                     double radius, int position, double minY, double maxY);
