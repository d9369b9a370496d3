/*
 * Keeps the engines in one function-local map and, on the first call, gives the market state a
 * callback that erases a code's entry.
 */
#include "analysis/levels/sym_levels_store.h"

#include "market/market_state.h"
#include "analysis/levels/sym_levels.h"

std::map<QString, std::shared_ptr<SymLevels>> &allSymLevels()
{
    static std::map<QString, std::shared_ptr<SymLevels>> *levels = [] {
        static std::map<QString, std::shared_ptr<SymLevels>> store;
        marketState().dropLevels = [](const QString &code) { store.erase(code); };
        return &store;
    }();
    return *levels;
}
