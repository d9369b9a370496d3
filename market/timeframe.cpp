/*
 * Finds the minutes of a timeframe name, turns yyyymmdd numbers into day numbers, date-times and
 * text, and writes the numbers of a chart. Finite numbers all end in grouped, which places the
 * commas: formatLabel picks a digit count from the size of the price, groupedNumber rounds to it
 * and trims zeros, and grouped lays out what is left. No state is kept between calls, and dates
 * are split by division alone.
 */
#include "market/timeframe.h"

#include "market/bar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

std::optional<int> getTF(QStringView name)
{
    for (const Timeframe &tf : timeframes) {
        if (name == QLatin1String(tf.name))
            return tf.minutes;
    }
    return std::nullopt;
}

int getLastBarDdays(const QString &path)
{
    const std::optional<Bar> last = readLastBar(path);
    if (!last)
        throw std::runtime_error("no readable last bar in " + path.toStdString());
    return ddaysOfDate(last->date());
}

std::optional<QDateTime> intToDateTime(std::optional<int> date)
{
    if (!date)
        return std::nullopt;
    // 20240105 splits into 2024, 1 and 5. A number that is no calendar day gives an invalid
    // QDateTime, not none.
    const QDate day(*date / 10000, *date / 100 % 100, *date % 100);
    return QDateTime(day, QTime(23, 59, 59), Qt::LocalTime);
}

QString intToDate(int date)
{
    return QString::number(date / 10000) + u'-' + QString::number(date / 100 % 100) + u'-' +
           QString::number(date % 100);
}

QString dateToString(double number)
{
    // Only numbers whose integer part has exactly 8 digits are dates; NaN fails both tests.
    if (!(number >= 10000000.0 && number < 100000000.0))
        return {};
    // The cast drops the fraction, so 20240105.7 reads "2024-01-05"; the range test above ensures
    // the eight digits that the fixed positions below rely on.
    const QString text = QString::number(qint64(number));
    return text.left(4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6, 2);
}

// Compares the signed price, so every negative one gets 4 digits; 9.5 gets 4, 10 gets 3 and 1000
// gets 2.
int labelFractionDigits(double price)
{
    if (price < 10)
        return 4;
    if (price < 1000)
        return 3;
    return 2; // also NaN
}

namespace {

QString nonFinite(double price)
{
    if (std::isnan(price))
        return QStringLiteral("NaN");
    return price < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
}

// The digits from begin to end (an optional '-', integer digits, an optional '.' and its
// fraction) with a ',' between groups of three integer digits; "-0" reads "0".
QString grouped(const char *begin, const char *end)
{
    const bool negative = begin != end && *begin == '-';
    if (negative)
        ++begin;
    const char *point = std::find(begin, end, '.');
    const qsizetype intLen = point - begin;
    // A tiny negative such as -0.00001 at 4 digits arrives here as "-0" once its zeros are
    // trimmed, and loses its sign.
    const bool zero = intLen == 1 && *begin == '0' && point == end;
    QString out;
    out.reserve(intLen + intLen / 3 + (end - point) + 1);
    if (negative && !zero)
        out += u'-';
    for (qsizetype i = 0; i < intLen; ++i) {
        // A comma goes in where the digits still to come are a multiple of three: with 7 digits,
        // before i = 1 and i = 4, so 1234567 reads "1,234,567".
        if (i > 0 && (intLen - i) % 3 == 0)
            out += u',';
        out += QLatin1Char(begin[i]);
    }
    for (const char *p = point; p < end; ++p)
        out += QLatin1Char(*p);
    return out;
}

} // namespace

QString groupedNumber(double value, int maxDigits)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // Correctly rounded fixed notation; the digits are then laid out by hand so that no
    // locale, the system's included, changes the separators.
    char digits[400];
    const auto res = std::to_chars(digits, digits + sizeof digits, value,
                                   std::chars_format::fixed, std::max(maxDigits, 0));
    const char *end = res.ptr;
    const char *point = std::find(static_cast<const char *>(digits), end, '.');
    // Zeros are trimmed only behind a point, so 100 keeps its own; "2.5000" becomes "2.5", and
    // "3.000" loses the point as well.
    if (point != end) {
        while (end > point + 1 && end[-1] == '0')
            --end;
        if (end == point + 1)
            end = point;
    }
    return grouped(digits, end);
}

QString groupedNumber(qint64 value)
{
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, value);
    return grouped(digits, res.ptr);
}

QString groupedDigits(const QString &plain)
{
    const QByteArray digits = plain.toLatin1();
    return grouped(digits.constData(), digits.constData() + digits.size());
}

QString formatLabel(std::optional<double> price)
{
    if (!price)
        return {};
    return groupedNumber(*price, labelFractionDigits(*price));
}
