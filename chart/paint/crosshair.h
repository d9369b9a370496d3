#pragma once
#include "market/bar.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

// Whether a crosshair point stands for a crosshair. Only (0, 0) means none: a crosshair put
// on the first visible bar by another window sits at x 0 and must still be shown.
[[nodiscard]] bool hasCrosshair(QPointF tap);

// Fraction digits of the prices in the price line of a bar closing at close: finer for the
// cheap instruments.
[[nodiscard]] int priceLineDigits(double close);
// A price as the price axis and its tags write it ("," groups, "." fraction, whatever the
// locale: one chart writes its numbers one way), with at most maxDigits fraction digits and
// no trailing zeros.
[[nodiscard]] QString priceText(double price, int maxDigits);
// A volume with thousands grouped by "," and no fraction.
[[nodiscard]] QString volumeText(qint64 volume);

// "O 1 H 2 L 0.5 C 1.5, V 1,000" for the bar under the crosshair.
[[nodiscard]] QString priceLineText(const Bar &bar);
// "Vol +1,200 10,000" without a crosshair; the delta is shown only when one is given.
[[nodiscard]] QString volumeLineText(qint64 lastVolume, qint64 delta, bool showDelta);
// "9:05 3/7/24", the time tag of the bar under the crosshair.
[[nodiscard]] QString timeTagText(qint64 dateTime);
