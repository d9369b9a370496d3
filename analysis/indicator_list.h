#pragma once
#include "analysis/indicator.h"

#include <memory>
#include <vector>

// The sixteen indicators of an instrument in their fixed order: levels, ATR,
// ADX, Trend, moving average, deviation, Bollinger band, MACD, envelopes,
// Ichimoku, parabolic SAR, CCI, momentum, RSI, stochastic, pivot point. The
// order is the order of the settings rows and of the panes.
[[nodiscard]] std::vector<std::unique_ptr<Indicator>> makeIndicators();
