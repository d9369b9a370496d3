/*
 * Tells whether a crosshair is set and builds the header and tag texts from the arguments alone.
 */
#include "chart/paint/crosshair.h"

#include "market/timeframe.h"
#include "chart/paint/time_grid.h"

bool hasCrosshair(QPointF tap)
{
    return !(tap.x() == 0.0 && tap.y() == 0.0);
}

int priceLineDigits(double close)
{
    // The bounds are strict: a close of 5 gets 3 digits, 100 gets 2 and 2000 gets 1.
    if (close < 5)
        return 4;
    if (close < 100)
        return 3;
    if (close < 2000)
        return 2;
    return 1;
}

QString priceText(double price, int maxDigits)
{
    return groupedNumber(price, maxDigits);
}

QString volumeText(qint64 volume)
{
    return groupedNumber(volume);
}

QString priceLineText(const Bar &bar)
{
    // The close sets the digits of all four: closing at 4.9, a high of 5.1234 keeps four.
    const int digits = priceLineDigits(bar.mClose);
    return QStringLiteral("O %1 H %2 L %3 C %4, V %5")
        .arg(priceText(bar.mOpen, digits), priceText(bar.mHigh, digits),
             priceText(bar.mLow, digits), priceText(bar.mClose, digits), volumeText(bar.mVolume));
}

QString volumeLineText(qint64 lastVolume, qint64 delta, bool showDelta)
{
    QString text = QStringLiteral("Vol ");
    // The plus is literal, so delta must not be negative; volumeLine asks for it only from 1 up.
    if (showDelta)
        text += QLatin1Char('+') + volumeText(delta) + QLatin1Char(' ');
    return text + volumeText(lastVolume);
}

QString timeTagText(qint64 dateTime)
{
    return timeText(dateTime) + QLatin1Char(' ') + longDateText(dateTime);
}
