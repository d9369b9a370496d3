#pragma once

#include "platform/pages.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// One entry of an indicator's value list: a number, or none for a bar without a value yet.
// Eight bytes, a double as it stands, with none a bit pattern no computation makes: a
// negative signalling NaN whose payload spells "NONE". Arithmetic never yields a signalling NaN
// (every operation on a NaN gives a quiet one), so a computed NaN, from prices that are not
// numbers, stays a NaN and is never taken for none, and none itself read as a number and
// computed with turns into a quiet NaN, not into another none; the sign bit set, taking the
// magnitude or the negative of it does not give none back either. Copies of entries are plain
// memory moves.
class Value
{
public:
    static constexpr std::uint64_t kNoneBits = 0xFFF000004E4F4E45;

    // None.
    constexpr Value() = default;
    // A number; any double, NaN and infinities too.
    constexpr Value(double v) : mBits(std::bit_cast<std::uint64_t>(v)) {}

    [[nodiscard]] constexpr bool hasValue() const { return mBits != kNoneBits; }
    // The number; an error when the entry is none.
    [[nodiscard]] double value() const
    {
        if (!hasValue())
            throw std::bad_optional_access();
        return raw();
    }
    [[nodiscard]] constexpr double valueOr(double fallback) const
    {
        return hasValue() ? raw() : fallback;
    }
    // The entry as a double without a check, for loops that know it holds a number; none
    // reads as its signalling NaN.
    [[nodiscard]] constexpr double raw() const { return std::bit_cast<double>(mBits); }
    [[nodiscard]] constexpr std::uint64_t bits() const { return mBits; }
    void reset() { mBits = kNoneBits; }

    // As two optional numbers compare: none equals none, numbers compare as doubles (a NaN
    // equals nothing).
    friend constexpr bool operator==(Value a, Value b)
    {
        return a.hasValue() == b.hasValue() && (!a.hasValue() || a.raw() == b.raw());
    }

private:
    std::uint64_t mBits = kNoneBits;
};

static_assert(sizeof(Value) == 8 && std::is_trivially_copyable_v<Value>);

inline constexpr Value kNone{};

// A list of indicator values, index-aligned with a bar list: entry i belongs to bar i. A
// growable array of entries with the members the indicators use, and two questions by index
// that every reader (the painters, the pattern rules, the tests) asks: whether a bar has a
// value, and which. New entries (a resize, a list made of a size) are none.
//
// Its own storage rather than a std::vector: the standard library copies a range into a
// vector with a plain memory move only for types whose default construction is trivial, and
// an entry's default is none, so every block a loop appends went entry by entry. Here
// appends and copies are one memcpy. Room grows as a vector's does: to twice the size, or to
// the size asked for where that is more, and exactly to what reserve() asks.
class Values
{
public:
    using value_type = Value;
    using size_type = std::size_t;
    using iterator = Value *;
    using const_iterator = const Value *;

    Values() = default;
    Values(std::initializer_list<Value> entries) { append(entries.begin(), entries.end()); }
    explicit Values(std::size_t size) { resize(size); }
    template<class It>
    Values(It first, It last)
    {
        append(first, last);
    }
    Values(const Values &other) { append(other.begin(), other.end()); }
    Values(Values &&other) noexcept
        : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0)),
          mCapacity(std::exchange(other.mCapacity, 0)), mMapped(std::exchange(other.mMapped, false))
    {
    }
    // An empty list with room for `capacity` entries in memory mapped apart, its pages present
    // (mapPresentPages), made by the calling thread; an empty list without room when the system
    // refuses it. The list gives the memory back as it would its own.
    [[nodiscard]] static Values inMappedRoom(std::size_t capacity)
    {
        Values list;
        if (capacity == 0 || capacity > kMaxSize)
            return list;
        list.mData = static_cast<Value *>(mapPresentPages(capacity * sizeof(Value)));
        if (list.mData) {
            list.mCapacity = capacity;
            list.mMapped = true;
        }
        return list;
    }
    Values &operator=(const Values &other)
    {
        if (this != &other) {
            mSize = 0;
            append(other.begin(), other.end());
        }
        return *this;
    }
    Values &operator=(Values &&other) noexcept
    {
        if (this != &other) {
            release();
            mData = std::exchange(other.mData, nullptr);
            mSize = std::exchange(other.mSize, 0);
            mCapacity = std::exchange(other.mCapacity, 0);
            mMapped = std::exchange(other.mMapped, false);
        }
        return *this;
    }
    ~Values() { release(); }

    // False past the end as well as for none.
    [[nodiscard]] bool hasValue(std::size_t i) const { return i < mSize && mData[i].hasValue(); }
    // The number of entry i; an error past the end or when it is none.
    [[nodiscard]] double value(std::size_t i) const { return at(i).value(); }

    [[nodiscard]] std::size_t size() const { return mSize; }
    [[nodiscard]] bool empty() const { return mSize == 0; }
    [[nodiscard]] std::size_t capacity() const { return mCapacity; }
    void reserve(std::size_t size)
    {
        if (size > mCapacity)
            reallocate(size);
    }
    void resize(std::size_t size)
    {
        if (size > mSize) {
            grow(size - mSize);
            std::fill(mData + mSize, mData + size, kNone);
        }
        mSize = size;
    }
    void clear() { mSize = 0; }
    void push_back(Value v)
    {
        if (mSize == mCapacity)
            grow(1);
        mData[mSize++] = v;
    }
    void assign(std::size_t size, Value v)
    {
        mSize = 0;
        grow(size);
        std::fill(mData, mData + size, v);
        mSize = size;
    }

    [[nodiscard]] Value &operator[](std::size_t i) { return mData[i]; }
    [[nodiscard]] const Value &operator[](std::size_t i) const { return mData[i]; }
    [[nodiscard]] Value &at(std::size_t i)
    {
        check(i);
        return mData[i];
    }
    [[nodiscard]] const Value &at(std::size_t i) const
    {
        check(i);
        return mData[i];
    }
    [[nodiscard]] Value &back() { return mData[mSize - 1]; }
    [[nodiscard]] const Value &back() const { return mData[mSize - 1]; }
    [[nodiscard]] Value *data() { return mData; }
    [[nodiscard]] const Value *data() const { return mData; }

    [[nodiscard]] iterator begin() { return mData; }
    [[nodiscard]] iterator end() { return mData + mSize; }
    [[nodiscard]] const_iterator begin() const { return mData; }
    [[nodiscard]] const_iterator end() const { return mData + mSize; }

    // Appends first .. last at the end, the one place the lists grow by more than an entry.
    // A range of entries in memory (not one of this list's own) is copied in one move.
    template<class It>
    void append(It first, It last)
    {
        const auto count = std::size_t(std::distance(first, last));
        grow(count);
        if constexpr (std::is_pointer_v<It>
                      && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<It>>, Value>) {
            if (count != 0)
                std::memcpy(static_cast<void *>(mData + mSize), first, count * sizeof(Value));
        } else {
            std::copy(first, last, mData + mSize);
        }
        mSize += count;
    }

    // The room past the last entry, for a loop that writes the entries that follow there, in
    // order, and then counts them in with appended(); none of them is written twice.
    [[nodiscard]] Value *room() { return mData + mSize; }
    // Counts in the `count` entries written at room(), at most the room reserved.
    void appended(std::size_t count) { mSize += count; }

    friend bool operator==(const Values &a, const Values &b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    void check(std::size_t i) const
    {
        if (i >= mSize)
            throw std::out_of_range("Values: entry past the end");
    }
    // Room for `more` entries past the size, grown as a vector grows.
    void grow(std::size_t more)
    {
        if (more <= mCapacity - mSize)
            return;
        if (more > kMaxSize - mSize)
            throw std::length_error("Values: too many entries");
        const std::size_t doubled = mSize + std::max(mSize, more);
        reallocate(doubled > kMaxSize ? kMaxSize : doubled);
    }
    void reallocate(std::size_t capacity)
    {
        if (capacity > kMaxSize)
            throw std::length_error("Values: too many entries");
        Value *data = std::allocator<Value>().allocate(capacity);
        if (mSize != 0)
            std::memcpy(static_cast<void *>(data), mData, mSize * sizeof(Value));
        release();
        mData = data;
        mCapacity = capacity;
    }
    void release()
    {
        if (mData && mMapped)
            unmapPages(mData, mCapacity * sizeof(Value));
        else if (mData)
            std::allocator<Value>().deallocate(mData, mCapacity);
        mData = nullptr;
        mCapacity = 0;
        mMapped = false;
    }

    static constexpr std::size_t kMaxSize = std::size_t(PTRDIFF_MAX) / sizeof(Value);

    Value *mData = nullptr;
    std::size_t mSize = 0;
    std::size_t mCapacity = 0;
    bool mMapped = false; // mData from mapPresentPages rather than the allocator
};
