#include "market/timeframe.h"

#include "market/bar.h"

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
    const QString text = QString::number(qint64(number));
    return text.left(4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6, 2);
}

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

} // namespace

QString formatLabel(std::optional<double> price)
{
    if (!price)
        return {};
    const double v = *price;
    if (!std::isfinite(v))
        return nonFinite(v);

    // Correctly rounded fixed notation; the digits are then laid out by hand so that no
    // locale, the system's included, changes the separators.
    char digits[400];
    const auto res = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed,
                                   labelFractionDigits(v));
    const char *begin = digits;
    const char *end = res.ptr;
    const bool negative = *begin == '-';
    if (negative)
        ++begin;
    const char *point = std::find(begin, end, '.');
    const char *fracEnd = end;
    if (point != end) {
        while (fracEnd > point + 1 && fracEnd[-1] == '0')
            --fracEnd;
        if (fracEnd == point + 1)
            fracEnd = point;
    }
    const qsizetype intLen = point - begin;
    const bool zero = intLen == 1 && *begin == '0' && fracEnd == point;

    QString out;
    out.reserve(intLen + intLen / 3 + (fracEnd - point) + 1);
    if (negative && !zero)
        out += u'-';
    for (qsizetype i = 0; i < intLen; ++i) {
        if (i > 0 && (intLen - i) % 3 == 0)
            out += u',';
        out += QLatin1Char(begin[i]);
    }
    for (const char *p = point; p < fracEnd; ++p)
        out += QLatin1Char(*p);
    return out;
}
