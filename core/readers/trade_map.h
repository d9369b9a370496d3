#pragma once
#include "core/readers/trade.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

// The trades of every signal series by series key. The keys keep the order in which they were
// first added: the trades screen lists the series in that order.
class TradeMap
{
public:
    using value_type = std::pair<QString, std::vector<Trade>>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    // The series of the key, added empty at the end when it is new.
    std::vector<Trade> &operator[](const QString &key);
    [[nodiscard]] iterator find(const QString &key);
    [[nodiscard]] const_iterator find(const QString &key) const;
    [[nodiscard]] bool contains(const QString &key) const { return mIndex.contains(key); }

    [[nodiscard]] iterator begin() { return mEntries.begin(); }
    [[nodiscard]] iterator end() { return mEntries.end(); }
    [[nodiscard]] const_iterator begin() const { return mEntries.begin(); }
    [[nodiscard]] const_iterator end() const { return mEntries.end(); }
    [[nodiscard]] bool empty() const { return mEntries.empty(); }
    [[nodiscard]] std::size_t size() const { return mEntries.size(); }
    void clear();

private:
    std::vector<value_type> mEntries;
    QHash<QString, std::size_t> mIndex;
};
