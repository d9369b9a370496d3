/*
 * Splits the symbol list text into world and local codes, drops expired warrants from the local
 * ones, sorts both lists and notes where each first letter starts among the local codes.
 */
#include "core/readers/sym_list.h"

#include <algorithm>

namespace {

bool isDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

bool isExpiredWarrant(const QString &code, int yearOfCentury)
{
    if (!code.startsWith(QLatin1Char('C')) || code.size() != 8 || !isDigits(QStringView(code).mid(4, 4)))
        return false;
    // In "CABC2301" the year is 23: with yearOfCentury 25, 24 < 25 drops it, while a year of 24 is
    // kept.
    const int year = QStringView(code).mid(4, 2).toInt();
    return year + 1 < yearOfCentury;
}

} // namespace

SymLists parseSymList(const QByteArray &text, int yearOfCentury)
{
    SymLists lists;
    for (const QByteArray &entry : text.split(',')) {
        if (entry.isEmpty())
            continue;
        const QString code = QString::fromLatin1(entry);
        if (code.startsWith(QLatin1Char('1'))) {
            lists.world.append(code.mid(1));
            continue;
        }
        if (isExpiredWarrant(code, yearOfCentury))
            continue;
        lists.local.append(code);
    }
    std::sort(lists.local.begin(), lists.local.end());
    std::sort(lists.world.begin(), lists.world.end());
    // The positions hold only for the sorted list, so this follows the sort. Empty entries were
    // skipped above, so front() has a character.
    for (qint64 i = 0; i < lists.local.size(); ++i) {
        const QChar first = lists.local[i].toLower().front();
        if (!lists.letterIndex.contains(first))
            lists.letterIndex.insert(first, i);
    }
    return lists;
}
