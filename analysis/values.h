#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <type_traits>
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
// vector of entries with the members the indicators use, and two questions by index that
// every reader (the painters, the pattern rules, the tests) asks: whether a bar has a value,
// and which. New entries (a resize, a list made of a size) are none.
class Values
{
public:
    using value_type = Value;
    using size_type = std::size_t;
    using iterator = std::vector<Value>::iterator;
    using const_iterator = std::vector<Value>::const_iterator;

    Values() = default;
    Values(std::initializer_list<Value> entries) : mEntries(entries) {}
    explicit Values(std::size_t size) : mEntries(size) {}
    template<class It>
    Values(It first, It last) : mEntries(first, last)
    {
    }

    // False past the end as well as for none.
    [[nodiscard]] bool hasValue(std::size_t i) const
    {
        return i < mEntries.size() && mEntries[i].hasValue();
    }
    // The number of entry i; an error past the end or when it is none.
    [[nodiscard]] double value(std::size_t i) const { return mEntries.at(i).value(); }

    [[nodiscard]] std::size_t size() const { return mEntries.size(); }
    [[nodiscard]] bool empty() const { return mEntries.empty(); }
    [[nodiscard]] std::size_t capacity() const { return mEntries.capacity(); }
    void reserve(std::size_t size) { mEntries.reserve(size); }
    void resize(std::size_t size) { mEntries.resize(size); }
    void clear() { mEntries.clear(); }
    void push_back(Value v) { mEntries.push_back(v); }
    void assign(std::size_t size, Value v) { mEntries.assign(size, v); }

    [[nodiscard]] Value &operator[](std::size_t i) { return mEntries[i]; }
    [[nodiscard]] const Value &operator[](std::size_t i) const { return mEntries[i]; }
    [[nodiscard]] Value &at(std::size_t i) { return mEntries.at(i); }
    [[nodiscard]] const Value &at(std::size_t i) const { return mEntries.at(i); }
    [[nodiscard]] Value &back() { return mEntries.back(); }
    [[nodiscard]] const Value &back() const { return mEntries.back(); }
    [[nodiscard]] Value *data() { return mEntries.data(); }
    [[nodiscard]] const Value *data() const { return mEntries.data(); }

    [[nodiscard]] iterator begin() { return mEntries.begin(); }
    [[nodiscard]] iterator end() { return mEntries.end(); }
    [[nodiscard]] const_iterator begin() const { return mEntries.begin(); }
    [[nodiscard]] const_iterator end() const { return mEntries.end(); }

    // Appends first .. last at the end, the one place the lists grow by more than an entry.
    template<class It>
    void append(It first, It last)
    {
        mEntries.insert(mEntries.end(), first, last);
    }

    friend bool operator==(const Values &a, const Values &b) = default;

private:
    std::vector<Value> mEntries;
};
