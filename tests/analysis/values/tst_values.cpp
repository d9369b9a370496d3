/*
 * Checks Value, an entry that is a number or none, and Values, the list of such entries. A none is
 * kept inside the double as one particular NaN, so the tests first establish that NaNs from real
 * arithmetic still count as numbers and that copying keeps the two apart. They then grow, copy and
 * move lists beside a plain vector of bits, and follow the memory of lists placed in mapped pages.
 * The last test takes a NaN close through a whole indicator.
 */
#include "analysis/indicators/ma_indicator.h"
#include "analysis/values/values.h"
#include "common/fake_indicator_host.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Kept out of the compiler's reach, so that the arithmetic below runs on the processor and is
// not folded at compile time.
volatile double gZero = 0.0;
volatile double gInfinity = std::numeric_limits<double>::infinity();

// Reads none as a bare double through a volatile, so that the sums in the data rows use its real
// bits at run time.
double noneRead()
{
    volatile double none = kNone.raw();
    return none;
}

} // namespace

class TestValues : public QObject
{
    Q_OBJECT

private slots:
    void entryHoldsNumbersAndNone();
    void computedNaNIsNotNone_data();
    void computedNaNIsNotNone();
    void listAnswersByIndex();
    void newEntriesAreNone();
    void copiesKeepEveryBit();
    void growingKeepsEveryEntry();
    void mappedRoomIsGivenBack();
    void indicatorKeepsComputedNaN();
};

void TestValues::entryHoldsNumbersAndNone()
{
    QVERIFY(!Value().hasValue());
    QVERIFY(!kNone.hasValue());
    // A none asked for its number throws what an empty std::optional would throw.
    QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, (void)kNone.value());
    QCOMPARE(kNone.valueOr(-3.5), -3.5);
    for (double v : {0.0, -0.0, 1.5, -1e300, std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::infinity()}) {
        const Value entry(v);
        QVERIFY(entry.hasValue());
        // The bits are compared, since -0.0 == 0.0 would hide a lost sign.
        QCOMPARE(std::bit_cast<std::uint64_t>(entry.value()), std::bit_cast<std::uint64_t>(v));
        // The fallback 7.0 is not among the values tried, so a fallback returned by mistake would
        // show.
        QCOMPARE(entry.valueOr(7.0), v);
    }
    Value entry(2.0);
    entry.reset();
    QVERIFY(!entry.hasValue());
    // Two nones are equal although NaNs as doubles are not, and the two zeros below are equal
    // although their bits differ: equality follows the meaning of the entries.
    QVERIFY(Value() == kNone);
    QVERIFY(Value(2.0) != kNone);
    QVERIFY(Value(0.0) == Value(-0.0));
}

// Each row yields a NaN by another way. The rows starting from none matter most, because
// processors commonly pass the bits of a NaN operand on into the result, which must still be told
// apart from none.
void TestValues::computedNaNIsNotNone_data()
{
    QTest::addColumn<double>("computed");
    QTest::newRow("0 / 0") << gZero / gZero;
    QTest::newRow("inf - inf") << gInfinity - gInfinity;
    QTest::newRow("0 * inf") << gZero * gInfinity;
    QTest::newRow("sqrt(-1)") << std::sqrt(gZero - 1.0);
    QTest::newRow("quiet NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("negative quiet NaN") << -std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("signalling NaN") << std::numeric_limits<double>::signaling_NaN();
    QTest::newRow("none + 1") << noneRead() + 1.0;
    QTest::newRow("none * 0") << noneRead() * gZero;
    QTest::newRow("none / 2") << noneRead() / 2.0;
    QTest::newRow("sqrt(none)") << std::sqrt(noneRead());
    // Negation and absolute value touch just the sign bit, so the other bits of none arrive at the
    // Value constructor unchanged.
    QTest::newRow("-none") << -noneRead();
    QTest::newRow("|none|") << std::abs(noneRead());
}

void TestValues::computedNaNIsNotNone()
{
    QFETCH(double, computed);
    // Without this a row whose expression gave an ordinary number would pass and test nothing.
    QVERIFY(std::isnan(computed));
    const Value entry(computed);
    QVERIFY(entry.hasValue());
    QVERIFY(std::isnan(entry.value()));
    // A list built from doubles has to keep the distinction too, not just a single entry.
    Values list{1.0, computed};
    QVERIFY(list.hasValue(1));
    QVERIFY(std::isnan(list.value(1)));
}

void TestValues::listAnswersByIndex()
{
    const Values list{kNone, 2.5, kNone, -1.0};
    QCOMPARE(list.size(), std::size_t(4));
    QVERIFY(!list.hasValue(0));
    QVERIFY(list.hasValue(1));
    QVERIFY(!list.hasValue(2));
    QCOMPARE(list.value(1), 2.5);
    QCOMPARE(list.value(3), -1.0);
    QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, (void)list.value(0));
    // Past the end: no value, and an error where a number is asked for (indexes the compiler
    // does not see, as a painter's are).
    volatile std::size_t past = 4;
    // This is the largest index, what -1 becomes as a std::size_t. A bounds check that added one
    // to it would wrap round to 0 and accept it.
    volatile std::size_t before = std::size_t(-1);
    QVERIFY(!list.hasValue(past));
    QVERIFY(!list.hasValue(before));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, (void)list.value(past));
    QVERIFY((list == Values{kNone, 2.5, kNone, -1.0}));
    // A zero in the place of a none makes the lists unequal.
    QVERIFY((list != Values{0.0, 2.5, kNone, -1.0}));
}

void TestValues::newEntriesAreNone()
{
    // The parentheses ask for three entries; in braces the 3 would be a number and the list would
    // have one entry.
    Values list(3);
    QVERIFY(!list.hasValue(0) && !list.hasValue(2));
    list[1] = 4.0;
    list.resize(6);
    QCOMPARE(list.value(1), 4.0);
    for (std::size_t i : {3, 4, 5})
        QVERIFY(!list.hasValue(i));
    list.push_back(kNone);
    list.push_back(9.0);
    // A block of plain doubles is appended as entries. Six entries, two pushed ones and these two
    // make ten, with the block at indexes 8 and 9.
    const double more[] = {1.0, 2.0};
    list.append(std::begin(more), std::end(more));
    QCOMPARE(list.size(), std::size_t(10));
    QVERIFY(!list.hasValue(6));
    QCOMPARE(list.value(7), 9.0);
    QCOMPARE(list.value(9), 2.0);
}

void TestValues::copiesKeepEveryBit()
{
    const double nan = gZero / gZero;
    const Values list{kNone, nan, -0.0, 3.25, kNone};
    Values copied;
    copied.resize(list.size());
    // Entries may be copied as raw bytes, so a none must be recognised by its bits alone. The list
    // holds a computed NaN next to nones to show that neither turns into the other.
    std::memcpy(copied.data(), list.data(), list.size() * sizeof(Value));
    const Values assigned = list;
    for (const Values *other : std::initializer_list<const Values *>{&copied, &assigned}) {
        for (std::size_t i = 0; i < list.size(); ++i)
            QCOMPARE((*other)[i].bits(), list[i].bits());
    }
    QVERIFY(!copied.hasValue(0) && !copied.hasValue(4));
    QVERIFY(copied.hasValue(1) && std::isnan(copied.value(1)));
}

// Every way a list grows or is copied, against a vector of the entries' bits: room grows as a
// vector's does (the memory figures and the indicators' reserved room count on it), and no
// reallocation, block append, copy or move loses or shifts an entry.
void TestValues::growingKeepsEveryEntry()
{
    Values list;
    std::vector<std::uint64_t> bits;
    // Filled in step with the list for its capacity alone, which the list must match after every
    // push.
    std::vector<double> room;
    // Every fifth entry is none and the others are half their index, such as 3.5 at index 7, so an
    // entry that was lost or shifted shows at once.
    const auto entry = [](std::size_t i) { return i % 5 == 0 ? kNone : Value(0.5 * double(i)); };
    const auto same = [&](const Values &values) {
        if (values.size() != bits.size())
            return false;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (values[i].bits() != bits[i])
                return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < 300; ++i) {
        list.push_back(entry(i));
        bits.push_back(entry(i).bits());
        room.push_back(0.0);
        QCOMPARE(list.capacity(), room.capacity());
    }
    QVERIFY(same(list));
    // Blocks appended across reallocations, an empty one too.
    for (const std::size_t count : {0, 1, 128, 700, 3}) {
        std::vector<Value> block;
        for (std::size_t k = 0; k < count; ++k)
            block.push_back(entry(bits.size() + k));
        // For a count of 0 the block's data pointer may be null, and an empty range must leave the
        // list as it is.
        list.append(block.data(), block.data() + block.size());
        for (const Value v : block)
            bits.push_back(v.bits());
        QVERIFY2(same(list), qPrintable(QString::number(count)));
    }
    // A request above the present room is granted exactly, without rounding up. The resize that
    // follows fills the room to its end with none and needs no new memory.
    const std::size_t reserved = list.capacity() + 10;
    list.reserve(reserved);
    QCOMPARE(list.capacity(), reserved);
    list.resize(reserved);
    bits.resize(reserved, kNone.bits());
    QVERIFY(same(list));

    const Values copied(list);
    QVERIFY(same(copied));
    QCOMPARE(copied.capacity(), copied.size());
    // Starts with two entries of its own, which the assignment has to replace and outgrow.
    Values assigned{1.0, 2.0};
    assigned = list;
    QVERIFY(same(assigned));
    const Values &self = assigned;
    // Assigning a list to itself must not release the entries before they are read.
    assigned = self;
    QVERIFY(same(assigned));
    Values shorter = list;
    // The one-entry list takes the place of a long one, so none of the old entries may remain
    // behind it.
    shorter = Values{3.0};
    QCOMPARE(shorter.size(), std::size_t(1));
    QCOMPARE(shorter.value(0), 3.0);
    Values moved(std::move(assigned));
    QVERIFY(same(moved));
    // A list that was moved from has to be empty, not merely valid, and can be filled again as in
    // the next line.
    QVERIFY(assigned.empty());
    assigned = std::move(moved);
    QVERIFY(same(assigned));
    QVERIFY(moved.empty());
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, (void)assigned.value(assigned.size()));
}

// A list in room mapped apart takes entries as in its own, keeps them when it grows past the
// room into the allocator's memory, moves with its room and gives it back when it goes.
void TestValues::mappedRoomIsGivenBack()
{
    // Later figures are compared with this one, so rooms mapped before the test do not disturb
    // them.
    const std::size_t held = mappedPageBytes();
    {
        Values list = Values::inMappedRoom(1000);
        QVERIFY(list.empty());
        QCOMPARE(list.capacity(), std::size_t(1000));
        QCOMPARE(mappedPageBytes(), held + 1000 * sizeof(Value));
        // As long as the entries fit, and through the moves below, this address must stay the
        // same; a change would mean the entries had been copied elsewhere.
        const Value *room = list.data();
        for (int i = 0; i < 1000; ++i)
            list.push_back(i % 7 == 0 ? kNone : Value(i * 0.25));
        QCOMPARE(list.data(), room);
        Values moved(std::move(list));
        QCOMPARE(moved.data(), room);
        list = std::move(moved);
        QCOMPARE(mappedPageBytes(), held + 1000 * sizeof(Value));
        // The entry after the thousandth no longer fits. The list moves to ordinary memory, and
        // the mapped bytes are given back at that moment, not when the list is destroyed.
        list.push_back(Value(-1.0));
        QVERIFY(list.data() != room);
        QCOMPARE(mappedPageBytes(), held);
        QCOMPARE(list.size(), std::size_t(1001));
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(list[std::size_t(i)], i % 7 == 0 ? kNone : Value(i * 0.25));
        QCOMPARE(list.back().value(), -1.0);
    }
    {
        Values list = Values::inMappedRoom(10);
        list.push_back(Value(1.0));
        Values other{2.0};
        // The target lets go of its ordinary memory and takes over the mapped room, which then
        // lasts until the target leaves the scope.
        other = std::move(list);
        QCOMPARE(other.value(0), 1.0);
        QCOMPARE(mappedPageBytes(), held + 10 * sizeof(Value));
    }
    QCOMPARE(mappedPageBytes(), held);
    QCOMPARE(Values::inMappedRoom(0).capacity(), std::size_t(0));
}

// A close that is not a number makes the averages over it NaN: numbers all the same, drawn as
// gaps, where none would read as "no value yet" and stop the line's warm-up logic.
void TestValues::indicatorKeepsComputedNaN()
{
    FakeIndicatorHost host;
    std::vector<double> closes(12, 10.0);
    // With a period of 3 this close lies in the windows ending at indexes 6, 7 and 8. The average
    // at index 5 is still (10+10+10)/3 = 10, and index 1 comes before the first full window.
    closes[6] = std::numeric_limits<double>::quiet_NaN();
    host.mBars = closesToBars(closes);
    MAIndicator ma;
    ma.setSymbol(&host);
    ma.mEnabled = true;
    ma.setPeriod(3);
    const Values &values = ma.mValues;
    QCOMPARE(values.size(), closes.size());
    // The warm-up entry is a real none, in contrast to the NaNs further on, which answer that they
    // have a value.
    QVERIFY(!values.hasValue(1));
    QCOMPARE(values.value(5), 10.0);
    for (std::size_t i : {6, 7, 8}) {
        QVERIFY2(values.hasValue(i), qPrintable(QString::number(i)));
        QVERIFY(std::isnan(values.value(i)));
    }
}

// This main creates no application object, so the tests here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestValues)
#include "tst_values.moc"
