#pragma once
// The number rules of the texts that come from outside (feed lines, depth, stored and
// downloaded lines, replies). QString::toDouble takes "nan", "inf" and blanks, and toLongLong
// gives 0 on overflow: neither is a reading of such a text, so every reader goes through one
// of these.
#include <QStringView>
#include <QtGlobal>

#include <optional>

// Decimal digits only, at most `maxDigits` of them (at most 18, so the value fits a qint64).
// Dates, times, counts and volumes are read so: none of them carries a sign.
[[nodiscard]] std::optional<qint64> readDigits(QStringView text, int maxDigits = 18);

// A whole number: an optional sign and decimal digits that fit a qint64.
[[nodiscard]] std::optional<qint64> readWholeNumber(QStringView text);

// Every price taken from outside lies below this: the ceiling of a bar's prices (Bar::isValid),
// which no traded price comes near, so that a price that passes is drawn, sorted and stored as
// it is.
inline constexpr double kPriceCeiling = 10000000.0;

// A price: a decimal number (as readFiniteDecimal) from 0 up to, not including, kPriceCeiling.
[[nodiscard]] std::optional<double> readPrice(QStringView text);

// A decimal number (optional sign, digits with an optional fraction, an optional exponent)
// whose value is finite: "nan", "inf", blanks and texts that overflow a double are none.
[[nodiscard]] std::optional<double> readFiniteDecimal(QStringView text);
