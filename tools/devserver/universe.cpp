/*
 * Builds the fixed list of instruments from "|"-separated table rows, deriving decimals,
 * volatility and volume from kind and price. The constructor fills the list at the first call of
 * instance(); lookups then go through a hash from code to list position, while the text methods
 * walk the list in insertion order. The order of the tables matters: the first row of a code wins,
 * and a warrant finds its underlying only among rows added before it.
 */
#include "tools/devserver/universe.h"

#include "tools/devserver/universe_tables.h"

#include <QDate>

#include <cmath>

namespace devserver {
namespace {

struct Row
{
    QString code, name, market, group;
    double price = 0;
};

Row parseRow(const char *text)
{
    // Missing trailing fields come out as empty strings and an unreadable price as 0, so a short
    // row still yields an instrument.
    const QStringList f = QString::fromUtf8(text).split(QLatin1Char('|'));
    return {f.value(0), f.value(1), f.value(2), f.value(3), f.value(4).toDouble()};
}

// Decimals that give a sensible tick at the price level of the code.
int decimalsFor(double price)
{
    if (price < 2)
        return 4;
    if (price < 20)
        return 3;
    if (price < 1000)
        return 2;
    return 1;
}

Kind worldKind(const QString &group)
{
    static const QHash<QString, Kind> kinds{
        {QStringLiteral("Index"), Kind::WorldIndex},      {QStringLiteral("Future"), Kind::WorldFuture},
        {QStringLiteral("Forex"), Kind::Forex},           {QStringLiteral("Metal"), Kind::Metal},
        {QStringLiteral("Commodity"), Kind::Commodity},   {QStringLiteral("Treasury"), Kind::Treasury},
        {QStringLiteral("Crypto"), Kind::Crypto}};
    // A group outside the table counts as a stock.
    return kinds.value(group, Kind::WorldStock);
}

double dailyVolFor(Kind k)
{
    switch (k) {
    case Kind::Warrant: return 0.05;
    case Kind::Index: case Kind::WorldIndex: case Kind::IndexFuture: case Kind::WorldFuture: return 0.01;
    case Kind::Forex: return 0.005;
    case Kind::Treasury: return 0.004;
    case Kind::Crypto: return 0.035;
    case Kind::Etf: return 0.012;
    default: return 0.018;
    }
}

double baseVolumeFor(Kind k)
{
    switch (k) {
    case Kind::Index: return 900000;
    case Kind::IndexFuture: return 1500;
    case Kind::Warrant: return 20000;
    case Kind::Etf: return 8000;
    case Kind::Stock: return 12000;
    case Kind::Forex: case Kind::Metal: return 300;
    case Kind::Crypto: return 120;
    default: return 600;
    }
}

Instrument fromRow(const Row &r, Kind kind, bool world)
{
    Instrument i;
    i.code = r.code;
    i.kind = kind;
    i.world = world;
    i.basePrice = r.price;
    // Forex has its own rule: a pair at 150 gets 3 decimals, one at 1.08 gets 5.
    i.decimals = kind == Kind::Forex ? (r.price > 20 ? 3 : 5) : decimalsFor(r.price);
    // Overrides the price rule: a stock at 15 would otherwise get 3 decimals.
    if (kind == Kind::Stock || kind == Kind::Etf)
        i.decimals = 2;
    i.dailyVol = dailyVolFor(kind);
    i.baseVolume = baseVolumeFor(kind);
    i.fullName = r.name;
    i.shortName = r.code;
    i.subInfo = r.market + QStringLiteral(" - ") + r.group;
    return i;
}

QString warrantExpiryText(const QString &yyyymmdd)
{
    const QDate d = QDate::fromString(yyyymmdd, QStringLiteral("yyyyMMdd"));
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

const Universe &Universe::instance()
{
    static const Universe u;
    return u;
}

void Universe::add(Instrument i)
{
    // A code listed in both kVn30 and kStocks keeps its first entry, and with it the "VN30" mark.
    if (mByCode.contains(i.code))
        return;
    // The size before the append is the index the new entry will have.
    mByCode.insert(i.code, int(mAll.size()));
    mAll.push_back(std::move(i));
}

Universe::Universe()
{
    for (const char *t : tables::kIndices)
        add(fromRow(parseRow(t), Kind::Index, false));
    for (const char *t : tables::kIndexFutures)
        add(fromRow(parseRow(t), Kind::IndexFuture, false));
    for (const char *t : tables::kVn30) {
        Instrument i = fromRow(parseRow(t), Kind::Stock, false);
        i.extra = QStringLiteral("VN30");
        add(i);
    }
    for (const char *t : tables::kStocks)
        add(fromRow(parseRow(t), Kind::Stock, false));
    for (const char *t : tables::kEtfs)
        add(fromRow(parseRow(t), Kind::Etf, false));
    for (const char *t : tables::kWarrants) {
        const QStringList f = QString::fromLatin1(t).split(QLatin1Char('|'));
        // Points into mAll, so it must not be used after add(w), which may reallocate the vector.
        const Instrument *under = find(f[0]);
        Instrument w;
        w.code = QStringLiteral("C") + f[0] + f[2];
        w.kind = Kind::Warrant;
        // A twelfth of the underlying's price, rounded to cents: 25.5 gives 2.125, then 2.13. The
        // floor of 0.5 applies to underlyings below about 6; an unknown one gives 1.5.
        w.basePrice = under ? std::max(0.5, std::round(under->basePrice / 12.0 * 100) / 100) : 1.5;
        w.decimals = 2;
        w.dailyVol = dailyVolFor(Kind::Warrant);
        w.baseVolume = baseVolumeFor(Kind::Warrant);
        w.fullName = QStringLiteral("Covered warrant %1 - %2 - %3").arg(f[0], f[1], f[2]);
        w.shortName = w.code;
        w.subInfo = QStringLiteral("Underlying %1 - expiry %2").arg(f[0], warrantExpiryText(f[3]));
        w.extra = f[1];
        add(w);
    }
    for (const char *t : tables::kWorld) {
        const Row r = parseRow(t);
        add(fromRow(r, worldKind(r.group), true));
    }
}

const Instrument *Universe::find(const QString &code) const
{
    const auto it = mByCode.constFind(code);
    // The pointer stays valid once construction is done, as nothing is added later.
    return it == mByCode.cend() ? nullptr : &mAll[size_t(*it)];
}

const Instrument *Universe::findWire(const QString &wireCode) const
{
    // A leading "1" may also belong to a local code, so a miss here falls through to the plain
    // lookup.
    if (wireCode.startsWith(QLatin1Char('1'))) {
        const Instrument *i = find(wireCode.mid(1));
        if (i && i->world)
            return i;
    }
    const Instrument *i = find(wireCode);
    // A world code without its prefix is refused, which keeps the two wire forms distinct.
    return i && !i->world ? i : nullptr;
}

QStringList Universe::localStocks() const
{
    QStringList out;
    for (const Instrument &i : mAll)
        if (i.kind == Kind::Stock)
            out << i.code;
    return out;
}

QByteArray Universe::symListText() const
{
    QStringList codes;
    for (const Instrument &i : mAll)
        codes << i.wireCode();
    return codes.join(QLatin1Char(',')).toLatin1();
}

QByteArray Universe::symInfoText() const
{
    QByteArray out;
    for (const Instrument &i : mAll) {
        // Fields are joined without quoting, so a comma inside a name would read as a separator.
        const QStringList fields{i.wireCode(), i.fullName, i.shortName, i.subInfo, i.extra};
        out += fields.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    return out;
}

} // namespace devserver
