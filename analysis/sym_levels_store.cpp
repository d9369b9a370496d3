/*
 * Keeps one process-wide map of levels by code, whose entries the market state can erase through
 * dropLevels.
 */
#include "analysis/sym_levels_store.h"

#include "analysis/sym_levels.h"
#include "market/market_state.h"

std::map<QString, std::shared_ptr<SymLevels>> &allSymLevels()
{
    static std::map<QString, std::shared_ptr<SymLevels>> *levels = [] {
        static std::map<QString, std::shared_ptr<SymLevels>> store;
        // Installed once, by the first call; until then the map holds nothing to drop.
        marketState().dropLevels = [](const QString &code) { store.erase(code); };
        return &store;
    }();
    return *levels;
}
