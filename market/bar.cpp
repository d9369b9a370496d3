#include "market/bar.h"

#include "market/bar_check.h"
#include "market/timeframe.h"

#include <QFile>
#include <QIODevice>
#include <QLocale>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

// Decoding checks records in the widest vector registers the processor has, chosen when it
// runs; other processors and compilers use the portable code alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARNWELL_WIDE_CHECK
#include <immintrin.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Record fields are read and written at fixed offsets of one buffer; memcpy lets the compiler
// turn each into a single unaligned load or store.
static_assert(std::endian::native == std::endian::little,
              "bar records are little-endian; add byte swaps for this target");

template<typename T> T load(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template<typename T> void store(char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

constexpr float kInfinite = std::numeric_limits<float>::infinity();

// The minute of a record as yyyymmddhhmm, that is its date-time divided by 100: the date part
// (date x 1,000,000) is a whole number of hundreds, so only the time needs dividing, in 32 bits.
// Valid records have a positive minute, so 0 stands for "nothing kept yet".
inline qint64 minuteOf(const char *p)
{
    return qint64(load<quint32>(p)) * 10000 + load<quint32>(p + 4) / 100;
}

// The bar sanity test run on the record's own narrow fields (widening a float is exact, so it
// answers as Bar::isValid would on the decoded bar).
inline bool recordValid(const char *p)
{
    const qint64 dateTime = qint64(load<quint32>(p)) * 1000000 + qint64(load<quint32>(p + 4));
    return barFieldsValid(dateTime, load<float>(p + 8), load<float>(p + 12), load<float>(p + 16),
                          load<float>(p + 20), qint64(load<quint32>(p + 24)));
}

// Vectors of floats and doubles and the lanes of their comparisons: one instruction for all
// lanes where the target has vector registers.
using Float4 = float __attribute__((vector_size(16)));
using Lanes4 = qint32 __attribute__((vector_size(16)));
using Double2 = double __attribute__((vector_size(16)));

// The price, volume and minute rules of allRecordsKept over the records from p to end, the
// first of a later minute than lastMinute. Results are gathered without a branch: a few
// instructions a record, no mispredicted branch.
bool recordsRise(const char *p, const char *end, qint64 lastMinute)
{
    // Lanes: open, high, low, close. The low bounds all four from below, the ceiling from above;
    // the high is below 5 x low.
    // 5 x low rounded to a float is at most what the exact test allows: a high below it is
    // below 5 x low.
    const Float4 upper = {kBarHighBelow, kBarHighBelow, kBarHighBelow, kBarHighBelow};
    const Float4 five = {kInfinite, kBarHighPerLow, kInfinite, kInfinite};
    Lanes4 prices = ~Lanes4{};
    // The sign bit of each: set while every minute is later than the one before; set once a
    // volume is 0.
    qint64 later = -1;
    qint64 noVolume = 0;
    for (; p != end; p += barRecordSize) {
        const Float4 ohlc = load<Float4>(p + 8);
        const Float4 low = __builtin_shufflevector(ohlc, ohlc, 2, 2, 2, 2);
        prices &= (low <= ohlc) & (ohlc < upper) & (ohlc < low * five) & (low > Float4{});
        const qint64 minute = minuteOf(p);
        later &= lastMinute - minute;
        lastMinute = minute;
        noVolume |= qint64(load<quint32>(p + 24)) - 1;
    }
    return (later < 0) & (noVolume >= 0) & ((prices[0] & prices[1] & prices[2] & prices[3]) == -1);
}

#ifdef TARNWELL_WIDE_CHECK

// Where recordsRise stopped being run eight records at a time, the minute of the last record
// it checked, and whether all of them passed.
struct WideCheck
{
    const char *next;
    qint64 lastMinute;
    bool passed;
};

// recordsRise in 512-bit registers, eight records a step: the same rules lane by lane, a third
// of the instructions a record. Each step reads two 64-byte blocks for each four records (the
// last block of a step ends 32 bytes past its eighth record), so steps stop while that much is
// left; recordsRise checks the rest.
__attribute__((target("avx512f"))) WideCheck wideRecordsRise(const char *p, const char *end)
{
    constexpr int kStep = 8 * barRecordSize;
    // Four records lie in the 32 words of two blocks, record k from word 7 x k: the four prices
    // of each to the lanes recordsRise uses, and the dates, times and volumes in rows of four.
    const __m512i pricesOf =
        _mm512_setr_epi32(2, 3, 4, 5, 9, 10, 11, 12, 16, 17, 18, 19, 23, 24, 25, 26);
    const __m512i fieldsOf =
        _mm512_setr_epi32(0, 7, 14, 21, 1, 8, 15, 22, 6, 13, 20, 27, 6, 13, 20, 27);
    // From the fields of two steps' halves, the eight dates (times) in the low words of eight
    // 64-bit lanes, ready for a 32 x 32 -> 64 bit multiply.
    const __m512i datesOf = _mm512_setr_epi32(0, 0, 1, 0, 2, 0, 3, 0, 16, 0, 17, 0, 18, 0, 19, 0);
    const __m512i timesOf = _mm512_setr_epi32(4, 0, 5, 0, 6, 0, 7, 0, 20, 0, 21, 0, 22, 0, 23, 0);
    const __m512 upper = _mm512_set1_ps(kBarHighBelow);
    const __m512 five = _mm512_setr_ps(kInfinite, kBarHighPerLow, kInfinite, kInfinite, kInfinite, kBarHighPerLow,
                                       kInfinite, kInfinite, kInfinite, kBarHighPerLow, kInfinite, kInfinite,
                                       kInfinite, kBarHighPerLow, kInfinite, kInfinite);
    // minuteOf: date x 10,000 + time / 100, the division as a multiply by 2^37 / 100 (rounded up)
    // and a shift, exact for every 32-bit time.
    const __m512i tenThousand = _mm512_set1_epi64(10000);
    const __m512i hundredth = _mm512_set1_epi64(0x51EB851F);
    __mmask16 prices = 0xFFFF;
    __mmask16 volumes = 0xFFFF;
    __mmask8 later = 0xFF;
    __m512i minutes = _mm512_setzero_si512();
    for (; end - p >= kStep + 32; p += kStep) {
        __m512 ohlc[2];
        __m512i fields[2];
        for (int half = 0; half < 2; ++half) {
            const char *q = p + half * 4 * barRecordSize;
            const __m512i a = _mm512_loadu_si512(q);
            const __m512i b = _mm512_loadu_si512(q + 64);
            ohlc[half] = _mm512_castsi512_ps(_mm512_permutex2var_epi32(a, pricesOf, b));
            fields[half] = _mm512_permutex2var_epi32(a, fieldsOf, b);
        }
        for (const __m512 v : ohlc) {
            const __m512 low = _mm512_mask_permute_ps(v, 0xFFFF, v, 0xAA);
            __mmask16 ok = _mm512_cmp_ps_mask(low, v, _CMP_LE_OQ);
            ok = _mm512_mask_cmp_ps_mask(ok, v, upper, _CMP_LT_OQ);
            ok = _mm512_mask_cmp_ps_mask(ok, v, _mm512_mul_ps(low, five), _CMP_LT_OQ);
            prices &= _mm512_mask_cmp_ps_mask(ok, low, _mm512_setzero_ps(), _CMP_GT_OQ);
        }
        // Lanes 8 to 11 hold the volumes; the others are not read.
        volumes &= _mm512_mask_test_epi32_mask(_mm512_test_epi32_mask(fields[0], fields[0]),
                                               fields[1], fields[1]);
        const __m512i dates = _mm512_permutex2var_epi32(fields[0], datesOf, fields[1]);
        const __m512i times = _mm512_permutex2var_epi32(fields[0], timesOf, fields[1]);
        // (The zero-masking forms over every lane: GCC 12 warns of the plain forms' undefined
        // pass-through operand.)
        const __m512i minute = _mm512_add_epi64(
            _mm512_maskz_mul_epu32(0xFF, dates, tenThousand),
            _mm512_maskz_srli_epi64(0xFF, _mm512_maskz_mul_epu32(0xFF, times, hundredth), 37));
        // Each minute against the one before it: the last of the step before for the first.
        later &=
            _mm512_cmpgt_epi64_mask(minute, _mm512_maskz_alignr_epi64(0xFF, minute, minutes, 7));
        minutes = minute;
    }
    const bool passed = (prices == 0xFFFF) & ((volumes & 0x0F00) == 0x0F00) & (later == 0xFF);
    using Minutes = qint64 __attribute__((vector_size(64)));
    return {p, Minutes(minutes)[7], passed};
}

// The lanes of the seven blocks of an eight-record step that hold word w of a record: lane
// (w - k) mod 8 of block (7 x k + w) / 8 for record k.
constexpr int lanesOfWord(int w, int block)
{
    int lanes = 0;
    for (int k = 0; k < 8; ++k)
        lanes |= (7 * k + w) / 8 == block ? 1 << ((7 * k + w) % 8) : 0;
    return lanes;
}
// The blend's mask is an immediate: held as a constant, it is one at every optimisation level
// (an unoptimised build does not fold the call where the instruction is emitted).
template<int w, int block> constexpr int kLanesOfWord = lanesOfWord(w, block);

// Word w of each of the eight records, record k in lane (w - k) mod 8.
template<int w> __attribute__((target("avx2"))) __m256i wordOfEach(const __m256i (&blocks)[7])
{
    __m256i words = blocks[0];
    words = _mm256_blend_epi32(words, blocks[1], (kLanesOfWord<w, 1>));
    words = _mm256_blend_epi32(words, blocks[2], (kLanesOfWord<w, 2>));
    words = _mm256_blend_epi32(words, blocks[3], (kLanesOfWord<w, 3>));
    words = _mm256_blend_epi32(words, blocks[4], (kLanesOfWord<w, 4>));
    words = _mm256_blend_epi32(words, blocks[5], (kLanesOfWord<w, 5>));
    return _mm256_blend_epi32(words, blocks[6], (kLanesOfWord<w, 6>));
}

// minuteOf of the dates and times in the low words of four 64-bit lanes, as in the 512-bit form.
__attribute__((target("avx2"))) inline __m256i minutesOf(__m256i dates, __m256i times)
{
    return _mm256_add_epi64(
        _mm256_mul_epu32(dates, _mm256_set1_epi64x(10000)),
        _mm256_srli_epi64(_mm256_mul_epu32(times, _mm256_set1_epi64x(0x51EB851F)), 37));
}

// recordsRise in 256-bit registers, eight records a step. The 224 bytes of a step are seven
// blocks of 32, so nothing past the step is read.
__attribute__((target("avx2"))) WideCheck avx2RecordsRise(const char *p, const char *end)
{
    constexpr int kStep = 8 * barRecordSize;
    const __m256 upper = _mm256_set1_ps(kBarHighBelow);
    const __m256 five = _mm256_setr_ps(kInfinite, kBarHighPerLow, kInfinite, kInfinite, kInfinite, kBarHighPerLow,
                                       kInfinite, kInfinite);
    // Word w of record k is word 7 x k + w of the step, that is lane (w - k) mod 8 of block
    // (7 x k + w) / 8: the eight records' words fall in eight different lanes.
    const __m256i datesInOrder = _mm256_setr_epi32(0, 7, 6, 5, 4, 3, 2, 1);
    const __m256i timesInOrder = _mm256_setr_epi32(1, 0, 7, 6, 5, 4, 3, 2);
    __m256i prices = _mm256_set1_epi32(-1);
    __m256i noVolume = _mm256_setzero_si256();
    __m256i later = _mm256_set1_epi32(-1);
    // Lane 0: the minute of the last record of the step before (0 before the first step).
    __m256i before = _mm256_setzero_si256();
    for (; end - p >= kStep; p += kStep) {
        __m256i blocks[7];
#pragma GCC unroll 7
        for (int b = 0; b < 7; ++b)
            blocks[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * b));
#pragma GCC unroll 4
        for (int pair = 0; pair < 4; ++pair) {
            const char *q = p + 2 * pair * barRecordSize + 8;
            const __m256 v = _mm256_insertf128_ps(
                _mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float *>(q))),
                _mm_loadu_ps(reinterpret_cast<const float *>(q + barRecordSize)), 1);
            const __m256 low = _mm256_permute_ps(v, 0xAA);
            const __m256 ok =
                _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(low, v, _CMP_LE_OQ),
                                            _mm256_cmp_ps(v, upper, _CMP_LT_OQ)),
                              _mm256_and_ps(_mm256_cmp_ps(v, _mm256_mul_ps(low, five), _CMP_LT_OQ),
                                            _mm256_cmp_ps(low, _mm256_setzero_ps(), _CMP_GT_OQ)));
            prices = _mm256_and_si256(prices, _mm256_castps_si256(ok));
        }
        // The volumes' order does not matter, only that none is 0.
        noVolume = _mm256_or_si256(
            noVolume, _mm256_cmpeq_epi32(wordOfEach<6>(blocks), _mm256_setzero_si256()));
        const __m256i dates = _mm256_permutevar8x32_epi32(wordOfEach<0>(blocks), datesInOrder);
        const __m256i times = _mm256_permutevar8x32_epi32(wordOfEach<1>(blocks), timesInOrder);
        // The even records' minutes, then the odd ones'.
        const __m256i even = minutesOf(dates, times);
        const __m256i odd = minutesOf(_mm256_srli_epi64(dates, 32), _mm256_srli_epi64(times, 32));
        // Records 7, 1, 3, 5, the ones before 0, 2, 4, 6 (7 of the step before for 0).
        const __m256i rotated = _mm256_permute4x64_epi64(odd, _MM_SHUFFLE(2, 1, 0, 3));
        later = _mm256_and_si256(later, _mm256_cmpgt_epi64(odd, even));
        later = _mm256_and_si256(
            later, _mm256_cmpgt_epi64(even, _mm256_blend_epi32(rotated, before, 0x03)));
        before = rotated;
    }
    const bool passed = (_mm256_movemask_epi8(prices) == -1) & (_mm256_movemask_epi8(later) == -1) &
                        _mm256_testz_si256(noVolume, noVolume);
    return {p, _mm256_extract_epi64(before, 0), passed};
}

#endif

} // namespace

namespace bar_check_detail {

bool checkPathSupported(CheckPath path)
{
    switch (path) {
    case CheckPath::Portable:
        return true;
#ifdef TARNWELL_WIDE_CHECK
    case CheckPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case CheckPath::Avx512:
        return __builtin_cpu_supports("avx512f");
#endif
    default:
        return false;
    }
}

// Minutes increase, and the seconds of a minute are below 100, so the date-times do too: the
// first and the last record bound all of them.
bool allRecordsKeptBy(CheckPath path, const char *begin, const char *end)
{
    if (begin == end)
        return true;
    const auto dateTimeOf = [](const char *p) {
        return qint64(load<quint32>(p)) * 1000000 + qint64(load<quint32>(p + 4));
    };
    const bool bounded = (dateTimeOf(begin) > kBarDateTimeAfter) &
                         (dateTimeOf(end - barRecordSize) < kBarDateTimeBefore);
#ifdef TARNWELL_WIDE_CHECK
    if (path != CheckPath::Portable) {
        const WideCheck wide =
            path == CheckPath::Avx512 ? wideRecordsRise(begin, end) : avx2RecordsRise(begin, end);
        return bounded & wide.passed & recordsRise(wide.next, end, wide.lastMinute);
    }
#endif
    return bounded & recordsRise(begin, end, 0);
}

} // namespace bar_check_detail

namespace {

using bar_check_detail::CheckPath;

// Whether every record is valid and of a later minute than the one before it, so that all are
// kept: the usual case of files, frames and replies. It answers true only where recordValid
// holds for every record and the minutes increase; where it answers false the caller runs the
// exact test record by record, so a test here that is stricter at a bound costs only time.
bool allRecordsKept(const char *begin, const char *end)
{
    static const CheckPath widest =
        bar_check_detail::checkPathSupported(CheckPath::Avx512) ? CheckPath::Avx512
        : bar_check_detail::checkPathSupported(CheckPath::Avx2) ? CheckPath::Avx2
                                                                : CheckPath::Portable;
    return bar_check_detail::allRecordsKeptBy(widest, begin, end);
}

// Reads records as the bars they become, for building a result in one allocation of the right
// size with each bar constructed in its place (no zero-filling first, no check of the room left
// per bar). Only what constructing a vector from a range uses.
class RecordReader
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Bar;
    using difference_type = std::ptrdiff_t;
    using pointer = const Bar *;
    using reference = Bar;

    explicit RecordReader(const char *p) : mP(p) {}
    Bar operator*() const
    {
        Bar bar;
        bar.mDateTime = qint64(load<quint32>(mP)) * 1000000 + qint64(load<quint32>(mP + 4));
#ifdef __SSE2__
        // Two widening conversions of two prices each; GCC makes four scalar ones of the
        // portable form below.
        const __m128 prices = _mm_loadu_ps(reinterpret_cast<const float *>(mP + 8));
        const __m128d openHigh = _mm_cvtps_pd(prices);
        const __m128d lowClose = _mm_cvtps_pd(_mm_movehl_ps(prices, prices));
        _mm_storel_pd(&bar.mOpen, openHigh);
        _mm_storeh_pd(&bar.mHigh, openHigh);
        _mm_storel_pd(&bar.mLow, lowClose);
        _mm_storeh_pd(&bar.mClose, lowClose);
#else
        const Float4 prices = load<Float4>(mP + 8);
        const Double2 openHigh =
            __builtin_convertvector(__builtin_shufflevector(prices, prices, 0, 1), Double2);
        const Double2 lowClose =
            __builtin_convertvector(__builtin_shufflevector(prices, prices, 2, 3), Double2);
        bar.mOpen = openHigh[0];
        bar.mHigh = openHigh[1];
        bar.mLow = lowClose[0];
        bar.mClose = lowClose[1];
#endif
        bar.mVolume = qint64(load<quint32>(mP + 24));
        return bar;
    }
    RecordReader &operator++()
    {
        mP += barRecordSize;
        return *this;
    }
    difference_type operator-(const RecordReader &other) const
    {
        return (mP - other.mP) / barRecordSize;
    }
    bool operator==(const RecordReader &other) const
    {
        return mP == other.mP;
    }

private:
    const char *mP;
};

// How many records decoding keeps: the valid ones of a later minute than the last one kept.
size_t keptRecords(const char *p, const char *end)
{
    size_t kept = 0;
    qint64 lastMinute = 0;
    for (; p != end; p += barRecordSize) {
        const qint64 minute = minuteOf(p);
        const bool keep = recordValid(p) & (minute > lastMinute);
        kept += keep;
        lastMinute = keep ? minute : lastMinute;
    }
    return kept;
}

void encodeRecord(const Bar &bar, char *p)
{
    // Floor division keeps the time a non-negative remainder.
    qint64 date = bar.mDateTime / 1000000;
    qint64 time = bar.mDateTime % 1000000;
    if (time < 0) {
        time += 1000000;
        --date;
    }
    store(p, quint32(date));
    store(p + 4, quint32(time));
    store(p + 8, float(bar.mOpen));
    store(p + 12, float(bar.mHigh));
    store(p + 16, float(bar.mLow));
    store(p + 20, float(bar.mClose));
    store(p + 24, quint32(quint64(bar.mVolume)));
}

QString plain(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

void appendDiff(QString &out, const char *tag, const QString &mine, const QString &theirs)
{
    out += QLatin1String(tag) + u' ' + mine + QLatin1String(" vs ") + theirs;
}

void appendPriceDiff(QString &out, const char *tag, double mine, double theirs)
{
    if (mine == theirs)
        return;
    appendDiff(out, tag, plain(mine), plain(theirs));
    out += u' ';
}

} // namespace

Bar::Bar(qint64 date, qint64 time, double open, double high, double low, double close,
         qint64 volume)
    : mDateTime(date * 1000000 + time), mOpen(open), mHigh(high), mLow(low), mClose(close),
      mVolume(volume)
{}

Bar Bar::clone(const Bar &other)
{
    return other;
}

bool Bar::isDoji(double threshold) const
{
    return std::fabs(mOpen - mClose) < threshold && mHigh - mLow > threshold;
}

namespace {

// One-entry memo of a pure function of a date: the weekly fold asks about the same two dates
// for every bar of a day, so the calendar is worked out about once a day, not once a bar.
template<int (*fn)(qint64)> int memoByDate(qint64 date)
{
    thread_local qint64 lastDate = -1;
    thread_local int lastValue = 0;
    if (date != lastDate) {
        lastValue = fn(date);
        lastDate = date;
    }
    return lastValue;
}

int sundayOnOrBefore(qint64 date)
{
    return ddaysOfDate(date) - dayofweek2(date * 1000000);
}

int dayNumber(qint64 date)
{
    return ddaysOfDate(date);
}

} // namespace

bool Bar::isStartOfWeek(qint64 prevDate) const
{
    if (prevDate <= 0)
        return true;
    // More days since prevDate than this bar's weekday means prevDate is before this week's
    // Sunday.
    return memoByDate<dayNumber>(prevDate) < memoByDate<sundayOnOrBefore>(date());
}

QString Bar::compareWith(const Bar &other) const
{
    QString out;
    if (mDateTime != other.mDateTime) {
        appendDiff(out, "DT", QString::number(mDateTime), QString::number(other.mDateTime));
        out += u' ';
    }
    appendPriceDiff(out, "O", mOpen, other.mOpen);
    appendPriceDiff(out, "H", mHigh, other.mHigh);
    appendPriceDiff(out, "L", mLow, other.mLow);
    appendPriceDiff(out, "C", mClose, other.mClose);
    if (mVolume != other.mVolume)
        appendDiff(out, "V", QString::number(mVolume), QString::number(other.mVolume));
    return out;
}

QString Bar::toString() const
{
    return u'{' + QString::number(mDateTime) + u' ' + plain(mOpen) + u' ' + plain(mHigh) + u' ' +
           plain(mLow) + u' ' + plain(mClose) + u'}';
}

QByteArray serialize(const std::vector<Bar> &bars)
{
    QByteArray out(qsizetype(bars.size()) * barRecordSize, Qt::Uninitialized);
    char *p = out.data();
    for (const Bar &bar : bars) {
        encodeRecord(bar, p);
        p += barRecordSize;
    }
    return out;
}

std::vector<Bar> byteToBars(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    if (size % barRecordSize != 0)
        throw std::out_of_range("bar records: incomplete last record");
    const char *const begin = bytes.data();
    const char *const end = begin + size;
    // Every record is checked before any memory is taken, and the result is sized for the bars
    // kept: a buffer of invalid records costs no memory for them, and the bars are written once,
    // straight into their place.
    if (allRecordsKept(begin, end))
        return std::vector<Bar>(RecordReader(begin), RecordReader(end));
    std::vector<Bar> bars;
    const size_t kept = keptRecords(begin, end);
    if (kept == 0)
        return bars;
    bars.reserve(kept);
    qint64 lastMinute = 0;
    for (const char *p = begin; p != end; p += barRecordSize) {
        const qint64 minute = minuteOf(p);
        if (recordValid(p) && minute > lastMinute) {
            lastMinute = minute;
            bars.push_back(*RecordReader(p));
        }
    }
    return bars;
}

std::vector<Bar> readBars(QIODevice &file, qint64 count)
{
    if (count <= 0)
        count = file.size();
    const QByteArray bytes = file.read(count);
    if (bytes.size() != count)
        return {};
    return byteToBars(bytes);
}

std::optional<Bar> readLastBar(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A torn append leaves a partial record at the end: the last whole record is the last bar.
    const qint64 whole = file.size() / barRecordSize * barRecordSize;
    if (whole < barRecordSize || !file.seek(whole - barRecordSize))
        return std::nullopt;
    const std::vector<Bar> bars = readBars(file, barRecordSize);
    if (bars.empty())
        return std::nullopt;
    return bars.front();
}
