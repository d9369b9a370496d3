#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// One price level of one side of the order book, as the depth table shows it.
struct BidOffer
{
    BidOffer(const QString &price, const QString &volume);

    QString mPrice; // "-" for an order at the market
    QString mVol;   // grouped in thousands when long
};

// One row of the depth table: bid volume, bid price, offer price, offer volume.
// The optional totals row holds the two total volumes at its ends and two empty texts.
using DepthRow = std::array<QString, 4>;

// Negative when a sorts before b. Levels without volume go last, market orders first, then
// prices from the best one on (highest bid first when descending, lowest offer otherwise).
[[nodiscard]] int compareBidOffer(const BidOffer &a, const BidOffer &b, bool descending = true);

// Rows of the depth table from the fields of a depth message; empty when there is nothing to
// show. withTotals: the message carries the two totals after the levels. priceInPoints: prices
// of the index future, shown in points.
[[nodiscard]] QList<DepthRow> parseMarketDepth(const QStringList &fields, bool withTotals,
                                               bool priceInPoints);
