/*
 * Keeps the price levels of the window's symbol in mLevels and reports the price range they span.
 * updateData takes them from an engine shared through allSymLevels() under the symbol's name, and
 * getMinMax then reads the stored list without asking the engine again. Both need mSymbol to be a
 * Symbol: the update fails without one, and the range comes out empty if there are no levels
 * either.
 */
#include "analysis/indicators/levels_indicator.h"

#include "market/symbol.h"
#include "analysis/levels/sym_levels.h"
#include "analysis/levels/sym_levels_store.h"
#include "analysis/log.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

LevelsIndicator::LevelsIndicator()
{
    mName = QStringLiteral("Support/ Resistance");
    mEnabled = true;
}

void LevelsIndicator::resetData()
{
    mLevels.clear();
}

void LevelsIndicator::setParam(int index, const ParamValue &value)
{
    if (index == 0)
        Indicator::setParam(index, value);
}

ParamValue LevelsIndicator::getParam(int index) const
{
    return index == 0 ? ParamValue(mColor) : ParamValue();
}

bool LevelsIndicator::updateData()
{
    if (!mEnabled)
        return false;
    try {
        const auto *symbol = dynamic_cast<const Symbol *>(mSymbol);
        if (!symbol)
            throw std::runtime_error("no instrument");
        // A reference into the shared store, so the engine assigned below is kept there for the
        // next update under this name.
        std::shared_ptr<SymLevels> &entry = allSymLevels()[symbol->mName];
        if (!entry)
            entry = std::make_shared<SymLevels>(symbol->mName);
        // Held here: an unsubscription may drop the entry while the engine works.
        const std::shared_ptr<SymLevels> engine = entry;
        mLevels = engine->getLevels(symbol->windowTimeframe());
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcAnalysis) << mName << "update failed:" << e.what();
    }
    return false;
}

MinMax LevelsIndicator::getMinMax(qint64, int) const
{
    if (!mLevels.empty()) {
        const auto [low, high] = std::minmax_element(mLevels.begin(), mLevels.end());
        return {*low, *high};
    }
    const auto *symbol = dynamic_cast<const Symbol *>(mSymbol);
    // Low above high marks an empty range: widening another range by it changes nothing.
    if (!symbol || symbol->mT1Bars.empty())
        return {kMaxDouble, -kMaxDouble};
    const double close = symbol->mT1Bars.back().mClose;
    return {close, close};
}
