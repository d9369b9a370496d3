/*
 * Finds a series through a hash of positions into a vector that keeps the order of adding. Entries
 * are appended or all cleared together, so the positions stay right.
 */
#include "core/readers/trade_map.h"

std::vector<Trade> &TradeMap::operator[](const QString &key)
{
    if (const auto known = mIndex.constFind(key); known != mIndex.cend())
        return mEntries[*known].second;
    mIndex.insert(key, mEntries.size());
    // Growing the vector may move it, which ends references and iterators handed out earlier.
    mEntries.emplace_back(key, std::vector<Trade>{});
    return mEntries.back().second;
}

TradeMap::iterator TradeMap::find(const QString &key)
{
    const auto known = mIndex.constFind(key);
    return known == mIndex.cend() ? mEntries.end() : mEntries.begin() + qsizetype(*known);
}

TradeMap::const_iterator TradeMap::find(const QString &key) const
{
    const auto known = mIndex.constFind(key);
    return known == mIndex.cend() ? mEntries.cend() : mEntries.cbegin() + qsizetype(*known);
}

void TradeMap::clear()
{
    mEntries.clear();
    mIndex.clear();
}
