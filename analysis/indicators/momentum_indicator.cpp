#include "analysis/indicators/momentum_indicator.h"

#include <algorithm>
#include <stdexcept>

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
    // Appended into room for all of them, which the compiler is told; two bars divided at a
    // time (each lane is the plain quotient).
    const auto append = [&m](double value) __attribute__((always_inline)) {
        if (m.size() == m.capacity())
            __builtin_unreachable();
        m.push_back(value);
    };
    auto j = std::size_t(first + none);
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
