/*
 * Builds the one shared market state and answers two questions from it: which instruments the
 * chart windows hold, and whether a code is on the world list.
 */
#include "market/market_state.h"

#include "core/settings.h"

namespace {

constexpr std::array<BarDrawSize, 5> kBarDrawSizes = {{
    {4.0, 1.0, 2.0},
    {6.0, 2.0, 4.0},
    {8.0, 3.0, 6.0},
    {10.0, 4.0, 8.0},
    {12.0, 5.0, 10.0},
}};

// Up to steps of five million, so that the grid of any price stays a few lines apart.
constexpr PriceSteps kPriceSteps = {
    5000000, 2000000, 1000000, 500000, 200000, 100000, 50000, 20000, 10000, 5000, 2000, 1000,
    500, 200, 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01,
    0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001};

} // namespace

MarketState::MarketState()
    : mServerHost(Settings::defaultHost()), mBARDRAWSZ(kBarDrawSizes), mPriceSteps(kPriceSteps)
{
}

std::vector<std::shared_ptr<Symbol>> MarketState::symbols() const
{
    // Either the callback or the directory it returns can be null; the caller then gets an empty
    // list and needs no check of its own.
    const WindowDirectory *directory = windows ? windows() : nullptr;
    return directory ? directory->windowSymbols() : std::vector<std::shared_ptr<Symbol>>{};
}

MarketState &marketState()
{
    static MarketState state;
    return state;
}

bool isFx(const QString &code)
{
    return marketState().mFxSymsName.contains(code);
}
