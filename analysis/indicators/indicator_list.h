#pragma once
#include "market/indicator_set.h"
#include "analysis/indicators/indicator.h"

#include <memory>
#include <vector>

class Symbol;

// The sixteen indicators of an instrument in their fixed order: levels, ATR,
// ADX, Trend, moving average, deviation, Bollinger band, MACD, envelopes,
// Ichimoku, parabolic SAR, CCI, momentum, RSI, stochastic, pivot point. The
// order is the order of the settings rows and of the panes.
[[nodiscard]] std::vector<std::unique_ptr<Indicator>> makeIndicators();

// The sixteen indicators bound to one instrument.
class IndicatorList : public IndicatorSet
{
public:
    explicit IndicatorList(IndicatorHost &host);

    void resetAll() override;
    void updateAll() override;
    [[nodiscard]] Indicator *find(const QString &name) const override;

    std::vector<std::unique_ptr<Indicator>> mIndicators;
};

// Binds a fresh set of the sixteen indicators to the instrument.
void attachIndicators(Symbol &symbol);

// The instrument's indicators in their fixed order; empty while none are bound.
[[nodiscard]] const std::vector<std::unique_ptr<Indicator>> &indicatorsOf(const Symbol &symbol);
[[nodiscard]] std::vector<std::unique_ptr<Indicator>> &indicatorsOf(Symbol &symbol);
