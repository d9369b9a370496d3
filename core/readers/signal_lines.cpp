/*
 * Keeps the list of lines in step with a hash that holds each text's last position and number of
 * copies. Both must change together, or lookups answer from stale positions.
 */
#include "core/readers/signal_lines.h"

#include <algorithm>

SignalLines::SignalLines(const QStringList &lines)
{
    for (const QString &line : lines)
        append(line);
}

qsizetype SignalLines::lastIndexOf(const QString &line) const
{
    const auto found = mIndex.constFind(line);
    return found == mIndex.cend() ? -1 : found->last;
}

void SignalLines::append(const QString &line)
{
    Entry &entry = mIndex[line];
    entry.last = mLines.size();
    ++entry.count;
    mLines.append(line);
}

void SignalLines::replace(qsizetype at, const QString &line)
{
    const QString old = mLines.at(at);
    if (old == line)
        return;
    mLines[at] = line;
    Entry &gone = mIndex[old];
    if (--gone.count == 0)
        mIndex.remove(old);
    else if (gone.last == at) // only a repeated text searches for its copy before
        gone.last = at > 0 ? mLines.lastIndexOf(old, at - 1) : -1;
    Entry &entry = mIndex[line];
    // A later copy stays the last one: position 2 against a known 5 keeps 5.
    entry.last = std::max(entry.last, at);
    ++entry.count;
}

void SignalLines::clear()
{
    mLines.clear();
    mIndex.clear();
}
