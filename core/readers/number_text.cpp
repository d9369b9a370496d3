/*
 * Reads numbers from text by checking its form first and converting afterwards, so that nothing
 * Qt's conversions would tolerate slips through. The helpers accept ASCII digits only and treat an
 * empty text as no digits. readPrice builds on readFiniteDecimal and adds the price range.
 */
#include "core/readers/number_text.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
}

QStringView withoutSign(QStringView text)
{
    // Drops one sign at most: "+-5" leaves "-5", which then fails the digit test.
    return !text.isEmpty() && (text.front() == u'+' || text.front() == u'-') ? text.mid(1) : text;
}

// digits [ "." digits ] with at least one digit in all, or none.
bool isPlainDecimal(QStringView text)
{
    // Splits at the first dot, so "1.2.3" fails on the fraction "2.3", while "5." and ".5" pass.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return allDigits(text);
    const QStringView whole = text.left(dot);
    const QStringView fraction = text.mid(dot + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    return (whole.isEmpty() || allDigits(whole)) && (fraction.isEmpty() || allDigits(fraction));
}

} // namespace

std::optional<qint64> readDigits(QStringView text, int maxDigits)
{
    // Eighteen nines are still below 2^63, so the loop cannot overflow, even if a caller asks for
    // more digits.
    if (!allDigits(text) || text.size() > std::min(maxDigits, 18))
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

std::optional<qint64> readWholeNumber(QStringView text)
{
    if (!allDigits(withoutSign(text)))
        return std::nullopt;
    // The form is already known to be right, so ok turns false only when the value does not fit.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> readFiniteDecimal(QStringView text)
{
    const QStringView unsigned_ = withoutSign(text);
    const qsizetype e = unsigned_.indexOf(u'e', 0, Qt::CaseInsensitive);
    const QStringView mantissa = e < 0 ? unsigned_ : unsigned_.left(e);
    if (!isPlainDecimal(mantissa))
        return std::nullopt;
    // An exponent mark needs digits after it: "1e-3" passes, "1e" does not.
    if (e >= 0 && !allDigits(withoutSign(unsigned_.mid(e + 1))))
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> readPrice(QStringView text)
{
    const auto value = readFiniteDecimal(text);
    if (!value || !(*value >= 0 && *value < kPriceCeiling))
        return std::nullopt;
    return value;
}
