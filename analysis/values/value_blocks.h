#pragma once
#include "analysis/values/averages.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

// Value lists that a loop over the bars lengthens a block of entries at a time. A block that
// extends a list is written into a small buffer and appended in one copy, which moves whole
// cache lines; lengthening the list first (a resize fills every new entry with none) and then
// writing each entry would go over the list's memory twice, and on lists longer than the
// caches wait for each line twice. A block that reaches into stored entries is written in
// place, the list lengthened first.
// Each list must have its whole final length reserved: its entries then stay where they are.
template<std::size_t N>
class ValueBlocks
{
public:
    static constexpr std::size_t kBlock = 128;

    explicit ValueBlocks(const std::array<Values *, N> &lists) : mLists(lists) {}

    // The end of the block of bars from `from` on.
    static std::size_t blockEnd(std::size_t from, std::size_t size)
    {
        return from + kBlock < size ? from + kBlock : size;
    }
    // Makes the entries from .. to - 1 (at most kBlock of them) writable through entry().
    void open(std::size_t from, std::size_t to)
    {
        mFrom = from;
        mCount = to - from;
        for (std::size_t k = 0; k < N; ++k) {
            Values &list = *mLists[k];
            if (list.size() < from)
                list.resize(from);
            mAppend[k] = list.size() == from;
            if (mAppend[k]) {
                mTarget[k] = mScratch[k].entries();
            } else {
                if (list.size() < to)
                    list.resize(to);
                mTarget[k] = list.data() + from;
            }
        }
    }
    // Entry i of list k, i in the open block.
    [[nodiscard]] Value &entry(std::size_t k, std::size_t i) const
    {
        return mTarget[k][i - mFrom];
    }
    void put(std::size_t k, std::size_t i, double value) const { entry(k, i) = value; }
    // Entry i of list k as it stays when the loop does not write it: none when the block
    // appends it.
    [[nodiscard]] const Value &keep(std::size_t k, std::size_t i) const
    {
        Value &slot = entry(k, i);
        if (mAppend[k])
            slot.reset();
        return slot;
    }
    // Puts the open block into the lists; every appended entry must have been written (or kept).
    void close()
    {
        for (std::size_t k = 0; k < N; ++k) {
            if (mAppend[k])
                mLists[k]->append(mScratch[k].entries(),
                                  mScratch[k].entries() + std::ptrdiff_t(mCount));
        }
    }
    // Lengthens every list to `size` entries, new entries none: the end of a loop, also one
    // that an error stopped.
    void finish(std::size_t size)
    {
        for (Values *list : mLists) {
            if (list->size() < size)
                list->resize(size);
        }
    }

private:
    std::array<Values *, N> mLists;
    std::array<Value *, N> mTarget{};
    std::array<bool, N> mAppend{};
    std::size_t mFrom = 0;
    std::size_t mCount = 0;
    // One list's block, none to begin with (entries a pass reads before writing them are none
    // when new), made so at its first use: a pass that only rewrites stored entries, as a live
    // tick does, never clears the buffers (clearing them all was most of such a pass).
    class Scratch
    {
    public:
        Scratch() {}
        Value *entries()
        {
            if (!mReady) {
                std::construct_at(&mEntries);
                mReady = true;
            }
            return mEntries.data();
        }

    private:
        union {
            std::array<Value, kBlock> mEntries;
        };
        bool mReady = false;
    };
    std::array<Scratch, N> mScratch;
};
