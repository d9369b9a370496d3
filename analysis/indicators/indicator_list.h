#pragma once
#include "market/indicator_set.h"
#include "analysis/indicators/indicator.h"

#include <atomic>
#include <cstddef>
#include <future>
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
    ~IndicatorList() override;
    IndicatorList(const IndicatorList &) = delete;
    IndicatorList &operator=(const IndicatorList &) = delete;

    void resetAll() override;
    void updateAll() override;
    [[nodiscard]] Indicator *find(const QString &name) const override;
    void prepareRoom(std::size_t bars) override;
    void dropRoom() override;

    std::vector<std::unique_ptr<Indicator>> mIndicators;

private:
    // The lists of the indicators on.
    [[nodiscard]] std::vector<Values *> listsInUse() const;
    // Hands the room over to the lists it was made for that are still there and empty, once
    // its pages are present.
    void takeRoom();

    // The lists the rooms are made for, in the order of the rooms; only compared with the lists
    // of the indicators, never read through: an indicator may be gone by the time they are
    // ready.
    std::vector<const Values *> mRoomsFor;
    // The rooms, made and their pages touched by a thread of their own.
    std::future<std::vector<Values>> mRoomsMade;
    std::shared_ptr<std::atomic<bool>> mRoomsStop; // set: no more rooms are made
};

// Binds a fresh set of the sixteen indicators to the instrument.
void attachIndicators(Symbol &symbol);

// The instrument's indicators in their fixed order; empty while none are bound.
[[nodiscard]] const std::vector<std::unique_ptr<Indicator>> &indicatorsOf(const Symbol &symbol);
[[nodiscard]] std::vector<std::unique_ptr<Indicator>> &indicatorsOf(Symbol &symbol);
