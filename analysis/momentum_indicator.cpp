#include "analysis/momentum_indicator.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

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

namespace {

// 100 times the close at j over the close a period earlier, for consecutive bars j.
struct MomentumFraction
{
    const double *closes;
    std::size_t period;

    std::pair<double, double> operator()(std::size_t j) const
    {
        return {100 * closes[j], closes[j - period]};
    }
};

} // namespace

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
    const auto from = std::size_t(first + none);
    const auto to = std::size_t(last + 1);
    appendValues(m, from, to,
                 QuotientStep<MomentumFraction>({closes.data(), std::size_t(period)}, from, to));
    return m;
}
