/*
 * Builds the rows of the depth table from the flat fields of a message. With n levels the fields
 * are n bid prices, n bid volumes, n offer prices and n offer volumes, then two totals if
 * announced. parseMarketDepth checks the prices, converts them to points on request, lets side
 * build and sort each half, and joins the halves by rank. A bad level price empties the whole
 * result, while an unreadable total only costs the totals row.
 */
#include "core/readers/market_depth.h"

#include "core/readers/number_text.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Every price shown or sorted must be a price: a message with a price that reads as none
// ("nan", "inf" and overlong digit runs included) is refused whole, as for the index future.
bool pricesAreNumbers(const QStringList &fields, qsizetype levels)
{
    // Visits the two price blocks, at 0 and at 2 * levels; volumes are not checked here. An empty
    // price passes, since BidOffer may turn it into a market order.
    for (qsizetype i = 0; i < levels; ++i)
        for (const qsizetype at : {i, 2 * levels + i})
            if (!fields[at].isEmpty() && !readPrice(fields[at]))
                return false;
    return true;
}

// "#,###": thousands separated by ",", whatever the system locale is.
QString groupThousands(qint64 value)
{
    // Negating as unsigned keeps the smallest qint64 from overflowing.
    QString digits =
        QString::number(value < 0 ? -static_cast<quint64>(value) : static_cast<quint64>(value));
    // Works from the right so earlier inserts do not shift later positions: "1234567" becomes
    // "1234,567", then "1,234,567". Stopping at 0 avoids a leading comma in "123456".
    for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3)
        digits.insert(pos, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// The index future's prices travel in thousands of points.
std::optional<QStringList> pricesInPoints(QStringList fields, qsizetype levels)
{
    // "1.2345" becomes "1234.5"; an empty price stays empty.
    const auto toPoints = [&](qsizetype i) {
        if (fields[i].isEmpty())
            return true;
        const auto price = readPrice(fields[i]);
        if (!price)
            return false;
        fields[i] = QString::number(*price * 1000.0, 'f', 1);
        return true;
    };
    for (qsizetype i = 0; i < levels; ++i)
        if (!toPoints(i) || !toPoints(2 * levels + i))
            return std::nullopt;
    return fields;
}

QList<BidOffer> side(const QStringList &fields, qsizetype first, qsizetype levels, bool bids)
{
    QList<BidOffer> result;
    result.reserve(levels);
    for (qsizetype i = first; i < first + levels; ++i)
        result.append(BidOffer(fields[i], fields[levels + i]));
    // The stable sort keeps levels that compare equal in message order.
    std::stable_sort(result.begin(), result.end(), [bids](const BidOffer &a, const BidOffer &b) {
        return compareBidOffer(a, b, bids) < 0;
    });
    return result;
}

// Yields tenths, cut off rather than rounded: "12.34" gives 123. An empty text counts as 0.
std::optional<qint64> totalField(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const auto value = readFiniteDecimal(text);
    if (!value)
        return std::nullopt;
    // 2^63: a total of more tenths than a qint64 holds is no count (nor is infinity).
    const double tenths = std::trunc(*value * 10.0);
    if (!(std::abs(tenths) < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<qint64>(tenths);
}

std::optional<DepthRow> totalsRow(const QString &bidTotal, const QString &offerTotal)
{
    // Only two empty totals suppress the row here; a single empty one is shown as "0".
    if (bidTotal.isEmpty() && offerTotal.isEmpty())
        return std::nullopt;
    const auto bid = totalField(bidTotal);
    const auto offer = totalField(offerTotal);
    if (!bid || !offer)
        return std::nullopt;
    return DepthRow{groupThousands(*bid), QString(), QString(), groupThousands(*offer)};
}

} // namespace

BidOffer::BidOffer(const QString &price, const QString &volume) : mPrice(price), mVol(volume)
{
    if (!mVol.isEmpty() && mPrice.isEmpty())
        mPrice = QStringLiteral("-");
    // Up to three characters need no separator, and a volume that is not all digits stays as
    // received.
    if (mVol.size() > 3)
        if (const auto vol = readDigits(mVol))
            mVol = groupThousands(*vol);
}

int compareBidOffer(const BidOffer &a, const BidOffer &b, bool descending)
{
    if (a.mVol.isEmpty())
        return b.mVol.isEmpty() ? 0 : 1;
    if (b.mVol.isEmpty())
        return -1;
    const QLatin1String market("-");
    if (a.mPrice == market)
        return b.mPrice == market ? 0 : -1;
    if (b.mPrice == market)
        return 1;
    // Prices that are no number sort after all priced levels, so the order stays consistent.
    const auto pa = readPrice(a.mPrice);
    const auto pb = readPrice(b.mPrice);
    // A missing number counts 1, so a priced a against an unpriced b gives 0 - 1 = -1 and goes
    // first; two unpriced ones tie.
    if (!pa || !pb)
        return (pa ? 0 : 1) - (pb ? 0 : 1);
    if (*pa == *pb)
        return 0;
    const bool aFirst = descending ? *pa > *pb : *pa < *pb;
    return aFirst ? -1 : 1;
}

QList<DepthRow> parseMarketDepth(const QStringList &fields, bool withTotals, bool priceInPoints)
{
    // Ten fields with totals leave eight for the levels, that is two levels of four fields each.
    const qsizetype levelFields = fields.size() - (withTotals ? 2 : 0);
    if (levelFields < 0 || levelFields % 4 != 0)
        return {};
    const qsizetype levels = levelFields / 4;
    if (!pricesAreNumbers(fields, levels))
        return {};
    QStringList shown = fields;
    if (priceInPoints) {
        auto converted = pricesInPoints(fields, levels);
        if (!converted)
            return {};
        shown = *converted;
    }
    // Each side is sorted on its own, so a row pairs the i-th best bid with the i-th best offer,
    // not two fields of one message level.
    const QList<BidOffer> bids = side(shown, 0, levels, true);
    const QList<BidOffer> offers = side(shown, 2 * levels, levels, false);
    QList<DepthRow> rows;
    for (qsizetype i = 0; i < levels; ++i) {
        const BidOffer &bid = bids[i];
        const BidOffer &offer = offers[i];
        // Levels without volume were sorted last, so this test only cuts rows from the end.
        if (!bid.mVol.isEmpty() || !offer.mVol.isEmpty())
            rows.append(DepthRow{bid.mVol, bid.mPrice, offer.mPrice, offer.mVol});
    }
    if (withTotals && !rows.isEmpty())
        if (const auto totals = totalsRow(fields[levelFields], fields[levelFields + 1]))
            rows.append(*totals);
    return rows;
}
