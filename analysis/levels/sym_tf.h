#pragma once
#include "market/indicator_host.h"
#include "analysis/indicators/indicator.h"

#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

// One timeframe of a code inside the levels engine: its bars, the levels found on them (kept
// until new bars arrive) and the indicators that find them. The indicators read this set's own
// bars, never the chart's, and are never drawn.
class SymTF : public BarSet
{
public:
    // The one-hour set also carries the moving average whose last value is a level.
    static constexpr int kMaTimeframe = 60;

    explicit SymTF(int tf);
    // The indicators point at this set: it never moves.
    SymTF(const SymTF &) = delete;
    SymTF &operator=(const SymTF &) = delete;

    std::optional<std::vector<double>> mLevels; // none: to be computed again
    std::vector<std::unique_ptr<Indicator>> mIndicators;

    void updateIndicators();
    void resetIndicators();
    [[nodiscard]] Indicator *getIndicator(const QString &name) const;
    // The signed length of the Trend run ending at bar `index`: positive while the closes stay
    // above the stop line, negative below it. The first 19 bars never count; an index without
    // a stop value gives 0.
    // With maxRun, counting stops after that many bars: the levels only ask whether a run is
    // shorter than 3 bars, and a run may span the whole set.
    [[nodiscard]] int getSTLength(qint64 index, int maxRun = std::numeric_limits<int>::max()) const;
    // The Trend's stop values, empty when the set has no Trend.
    [[nodiscard]] const Values &stopValues() const;
};
