/*
 * Pairs a vector that keeps the order with a hash set for quick lookup; insert and clear change
 * both, so they hold the same dates.
 */
#pragma once
#include <QtGlobal>

#include <unordered_set>
#include <vector>

// Dates yyyymmdd in the order they were first added, each once.
class DateSet
{
public:
    void insert(qint64 date)
    {
        // second is false for a repeat: adding 3, 1, 3 leaves 3, 1.
        if (mSeen.insert(date).second)
            mOrder.push_back(date);
    }
    [[nodiscard]] bool contains(qint64 date) const { return mSeen.count(date) != 0; }
    [[nodiscard]] bool empty() const { return mOrder.empty(); }
    [[nodiscard]] std::size_t size() const { return mOrder.size(); }
    void clear()
    {
        mOrder.clear();
        mSeen.clear();
    }
    [[nodiscard]] auto begin() const { return mOrder.begin(); }
    [[nodiscard]] auto end() const { return mOrder.end(); }

private:
    std::vector<qint64> mOrder;
    std::unordered_set<qint64> mSeen;
};
