/*
 * Writes a trade as log text or one-entry JSON, an unset result becoming null.
 */
#include "core/readers/trade.h"

QString Trade::toString() const
{
    return QString::number(mTime) + QLatin1String(" p/l ") +
           mProfitLoss.value_or(QStringLiteral("null"));
}

QJsonObject Trade::toJson() const
{
    return {{QString::number(mTime), mProfitLoss ? QJsonValue(*mProfitLoss) : QJsonValue()}};
}
