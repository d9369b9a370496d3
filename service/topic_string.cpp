/*
 * Decides which texts may become pieces of a topic name. The number checks move one position
 * through the text with digits() and accept it only when that position reaches the end, so
 * trailing characters fail. The symbol check also needs the symbol list in appData() to be loaded.
 */
#include "service/topic_string.h"

#include "core/safe_code.h"
#include "market/timeframe.h"
#include "service/appdata.h"

#include <algorithm>

namespace {

bool isDigit(QChar c)
{
    // ASCII digits only; QChar::isDigit() would also accept those of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Consumes one or more digits from pos; false when there is none.
bool digits(QStringView text, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos > start;
}

} // namespace

bool isIntegerText(QStringView text)
{
    qsizetype pos = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    return digits(text, pos) && pos == text.size();
}

bool isDecimalText(QStringView text)
{
    // Digits are required after a minus but optional without one: "", ".5" and "1." pass, "-.5"
    // and "1e" fail.
    qsizetype pos = 0;
    if (pos < text.size() && text[pos] == QLatin1Char('-')) {
        ++pos;
        if (!digits(text, pos))
            return false;
    } else {
        digits(text, pos);
    }
    if (pos < text.size() && text[pos] == QLatin1Char('.')) {
        ++pos;
        digits(text, pos);
    }
    if (pos < text.size() && (text[pos] == QLatin1Char('e') || text[pos] == QLatin1Char('E'))) {
        ++pos;
        if (pos < text.size() && (text[pos] == QLatin1Char('+') || text[pos] == QLatin1Char('-')))
            ++pos;
        if (!digits(text, pos))
            return false;
    }
    return pos == text.size();
}

bool isPlainDecimal(QStringView text)
{
    qsizetype pos = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (!digits(text, pos))
        return false;
    if (pos < text.size() && text[pos] == QLatin1Char('.')) {
        ++pos;
        digits(text, pos);
    }
    return pos == text.size();
}

bool isTopicSymbol(const QString &code)
{
    // A second "_" or "." would break the split in topicParts(), which joins back one point of a
    // symbol.
    return isSafeCode(code) && !code.contains(QLatin1Char('_')) &&
           code.count(QLatin1Char('.')) <= 1 && appData().mSymsName.contains(code);
}

bool isTopicTimeframe(const QString &tf)
{
    return getTF(tf).has_value();
}
