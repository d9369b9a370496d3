#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>

// One trade of a signal series.
struct Trade
{
    qint64 mTime = 0;                      // yyyymmddhhmmss of the signal
    std::optional<QString> mProfitLoss;    // none while the trade is open
};
