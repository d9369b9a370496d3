#pragma once
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

// One trade of a signal series.
struct Trade
{
    qint64 mTime = 0;                   // yyyymmddhhmmss of the signal
    std::optional<QString> mProfitLoss; // none while the trade is open

    // "time p/l result" for logs; an open trade shows "null".
    [[nodiscard]] QString toString() const;
    // {"time": result}, the result null while open.
    [[nodiscard]] QJsonObject toJson() const;
};
