#pragma once
#include "core/readers/trade.h"

#include <QString>

// A trade with the parts of its series key, as the trades screen lists it.
struct TradeInfo
{
    QString mSym;
    QString mTF;
    QString mBuySell;
    Trade mTrade;

    // "symbol timeframe time" for logs and lists.
    [[nodiscard]] QString toString() const
    {
        return mSym + QLatin1Char(' ') + mTF + QLatin1Char(' ') + QString::number(mTrade.mTime);
    }
};
