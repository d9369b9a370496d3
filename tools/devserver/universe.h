#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace devserver {

enum class Kind { Stock, Warrant, Etf, Index, IndexFuture, WorldIndex, WorldFuture, WorldStock, Forex, Metal,
                  Commodity, Treasury, Crypto };

// One tradable code of the synthetic market.
struct Instrument
{
    QString code;       // as the program shows it: never with the world "1"
    Kind kind = Kind::Stock;
    bool world = false; // trades around the clock on weekdays, "1" on the wire
    double basePrice = 10;
    int decimals = 2;
    double dailyVol = 0.02; // standard deviation of the daily log return
    double baseVolume = 1000;
    QString fullName;
    QString shortName;
    QString subInfo;
    QString extra;

    [[nodiscard]] QString wireCode() const { return world ? QStringLiteral("1") + code : code; }
};

// The fixed set of codes the server knows, built once.
class Universe
{
public:
    static const Universe &instance();

    [[nodiscard]] const std::vector<Instrument> &all() const { return mAll; }
    // Looks a code up in its local or its wire form; nullptr when unknown.
    [[nodiscard]] const Instrument *find(const QString &code) const;
    [[nodiscard]] const Instrument *findWire(const QString &wireCode) const;
    [[nodiscard]] QStringList localStocks() const;

    // The symbol list file: every wire code, joined by ",".
    [[nodiscard]] QByteArray symListText() const;
    // The symbol description file: one line per code, fields joined by ",".
    [[nodiscard]] QByteArray symInfoText() const;

private:
    Universe();
    void add(Instrument i);

    std::vector<Instrument> mAll;
    QHash<QString, int> mByCode;
};

} // namespace devserver
