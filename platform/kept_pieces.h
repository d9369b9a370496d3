#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Pieces of memory freed and kept for the next blocks, by address and length: a list made again
// and again finds memory already touched rather than a new mapping. A block is taken from the
// front of the smallest piece long enough; a piece kept beside another becomes one with it; while
// more than the limit (or more pieces than there is room for) would be kept, the oldest goes back
// to the system through the given function. Holds no memory of its own, so that the allocation
// functions can use it.
class KeptPieces
{
public:
    struct Piece
    {
        std::uintptr_t at;
        std::size_t bytes;
    };
    static constexpr std::size_t kMaxPieces = 64;

    explicit constexpr KeptPieces(std::size_t limit) : mLimit(limit) {}

    // The start of `bytes` taken from the front of the smallest piece of at least that many;
    // 0 when none is long enough.
    std::uintptr_t take(std::size_t bytes)
    {
        std::size_t best = mCount;
        for (std::size_t i = 0; i < mCount; ++i) {
            if (mPieces[i].bytes >= bytes &&
                (best == mCount || mPieces[i].bytes < mPieces[best].bytes))
                best = i;
        }
        if (best == mCount || bytes == 0)
            return 0;
        const std::uintptr_t at = mPieces[best].at;
        mTotal -= bytes;
        if (mPieces[best].bytes == bytes) {
            removeAt(best);
        } else {
            mPieces[best].at += bytes;
            mPieces[best].bytes -= bytes;
        }
        return at;
    }

    // Keeps `piece`; giveBack(at, bytes) is called for what goes back to the system instead.
    template<typename GiveBack> void keep(Piece piece, GiveBack giveBack)
    {
        for (std::size_t i = 0; i < mCount;) {
            const Piece other = mPieces[i];
            if (other.at + other.bytes == piece.at || piece.at + piece.bytes == other.at) {
                piece = {std::min(piece.at, other.at), piece.bytes + other.bytes};
                mTotal -= other.bytes;
                removeAt(i);
            } else {
                ++i;
            }
        }
        if (piece.bytes > mLimit) {
            giveBack(piece.at, piece.bytes);
            return;
        }
        while (mCount == kMaxPieces || mTotal + piece.bytes > mLimit)
            giveBackOldest(giveBack);
        mPieces[mCount++] = piece;
        mTotal += piece.bytes;
    }

    // Another limit; the oldest pieces go back while more than it is kept.
    template<typename GiveBack> void setLimit(std::size_t limit, GiveBack giveBack)
    {
        mLimit = limit;
        while (mTotal > mLimit)
            giveBackOldest(giveBack);
    }
    [[nodiscard]] std::size_t limit() const { return mLimit; }

    [[nodiscard]] std::size_t total() const { return mTotal; }
    [[nodiscard]] std::size_t count() const { return mCount; }
    // The pieces kept, oldest first.
    [[nodiscard]] const Piece *begin() const { return mPieces; }
    [[nodiscard]] const Piece *end() const { return mPieces + mCount; }

private:
    template<typename GiveBack> void giveBackOldest(GiveBack giveBack)
    {
        giveBack(mPieces[0].at, mPieces[0].bytes);
        mTotal -= mPieces[0].bytes;
        removeAt(0);
    }
    // Keeps the order of the others: the first is always the oldest.
    void removeAt(std::size_t i)
    {
        std::memmove(&mPieces[i], &mPieces[i + 1], (mCount - i - 1) * sizeof(Piece));
        --mCount;
    }

    std::size_t mLimit;
    Piece mPieces[kMaxPieces]{};
    std::size_t mCount = 0;
    std::size_t mTotal = 0;
};
