#include "analysis/indicators/momentum_indicator.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <emmintrin.h>

namespace {

// Entries from which the list is written past the caches: 4 MiB, beyond what a core's own caches
// hold, where the lines written are not read again before they leave them.
constexpr std::size_t kStreamFrom = std::size_t(1) << 19;
constexpr std::size_t kAhead = 512;

} // namespace

QString MomentumIndicator::getFullName() const
{
    return QStringLiteral("Momentum(%1)").arg(mPeriod);
}

bool MomentumIndicator::setPeriod(int period)
{
    // Nothing is stored: the next draw shows the new period.
    mPeriod = period;
    return false;
}

Values momentumValues(const std::vector<double> &closes, qint64 first, int count, int period)
{
    Values m;
    if (count <= 0)
        return m;
    const qint64 last = first + count - 1;
    // Bars past the end are an error of the caller, caught before anything is computed.
    if (last >= period && std::max(last, last - period) >= qint64(closes.size()))
        throw std::out_of_range("momentum past the last bar");
    const qint64 none = std::clamp<qint64>(period - first, 0, count);
    m.reserve(std::size_t(count));
    m.resize(std::size_t(none));
    const auto to = std::size_t(last + 1);
    const auto p = std::size_t(period);
    const double *const close = closes.data();
    auto j = std::size_t(first + none);
    if (to - j >= kStreamFrom) {
        // A list larger than the caches: its lines are written whole, two entries at a time,
        // past the caches (a plain store reads each line in before writing it, a third more
        // traffic on a loop that only waits for memory). One entry first where the room does
        // not begin on a 16-byte line part.
        Value *out = m.room();
        const Value *const begin = out;
        if ((reinterpret_cast<std::uintptr_t>(out) & 15) != 0 && j < to) {
            *out++ = Value(100 * close[j] / close[j - p]);
            ++j;
        }
        for (; j + 1 < to; j += 2, out += 2) {
            // The closes a few pages ahead, asked for before the processor's own prefetcher
            // would: the loop is bound by how soon they arrive.
            if (j + kAhead < to)
                __builtin_prefetch(close + j + kAhead);
            const DoublePair q = DoublePair{100 * close[j], 100 * close[j + 1]}
                                 / DoublePair{close[j - p], close[j + 1 - p]};
            _mm_stream_pd(reinterpret_cast<double *>(out), q);
        }
        if (j < to)
            *out++ = Value(100 * close[j] / close[j - p]);
        _mm_sfence();
        m.appended(std::size_t(out - begin));
        return m;
    }
    // Appended into room for all of them, which the compiler is told; two bars divided at a
    // time (each lane is the plain quotient).
    const auto append = [&m](double value) __attribute__((always_inline)) {
        if (m.size() == m.capacity())
            __builtin_unreachable();
        m.push_back(value);
    };
    for (; j + 1 < to; j += 2) {
        const DoublePair q = DoublePair{100 * close[j], 100 * close[j + 1]}
                             / DoublePair{close[j - p], close[j + 1 - p]};
        append(q[0]);
        append(q[1]);
    }
    if (j < to)
        append(100 * close[j] / close[j - p]);
    return m;
}
