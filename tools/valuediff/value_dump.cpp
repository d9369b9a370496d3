// The differential of the indicators' value lists: writes every list of every indicator, on
// long random series, on series with ties, gaps in the numbers and the test fixture's bars,
// computed afresh and bar by bar as a live chart does, to one file; and compares two such
// files, written by two builds, entry by entry.
//
//   tarnwell-value-dump OUT               write the lists
//   tarnwell-value-dump --compare A B     compare the lists both hold; exit status 1 on any
//                                         difference (a list kept by one build only is named)
#include "analysis/indicators/adx_indicator.h"
#include "analysis/indicators/bb_indicator.h"
#include "analysis/indicators/cci_indicator.h"
#include "analysis/indicators/envelopes_indicator.h"
#include "analysis/indicators/ichimoku_indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/macd_indicator.h"
#include "analysis/indicators/momentum_indicator.h"
#include "analysis/indicators/parabolic_sar_indicator.h"
#include "analysis/indicators/rsi_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/indicators/std_indicator.h"
#include "analysis/indicators/stoch_osc_indicator.h"
#include "common/fake_indicator_host.h"
#include "common/indicator_series.h"
#include "common/test_paths.h"

#include <QFile>
#include <QRandomGenerator>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// An entry as both kinds of list hold it: has a number, and its bits.
template<class Entry>
bool present(const Entry &e)
{
    if constexpr (requires { e.hasValue(); })
        return e.hasValue();
    else
        return e.has_value();
}
template<class Entry>
std::uint64_t bitsOf(const Entry &e)
{
    if (!present(e))
        return 0;
    if constexpr (requires { e.raw(); })
        return std::bit_cast<std::uint64_t>(e.raw());
    else
        return std::bit_cast<std::uint64_t>(*e);
}

struct Entry
{
    bool has = false;
    std::uint64_t bits = 0;
};
using Dump = std::map<std::string, std::vector<Entry>>;

template<class List>
std::vector<Entry> entries(const List &list)
{
    std::vector<Entry> out;
    out.reserve(list.size());
    for (const auto &e : list)
        out.push_back({present(e), bitsOf(e)});
    return out;
}

// Every list an indicator keeps, by name, with the run state of the parabolic SAR.
std::vector<std::pair<std::string, std::vector<Entry>>> listsOf(Indicator &indicator)
{
    if (auto *x = dynamic_cast<ATRIndicator *>(&indicator))
        return {{"values", entries(x->mValues)}};
    if (auto *x = dynamic_cast<ADXIndicator *>(&indicator))
        return {{"di+", entries(x->mDIPlus)},
                {"di-", entries(x->mDIMinus)},
                {"adx", entries(x->mADX)},
                {"atr", entries(x->mATR->mValues)}};
    if (auto *x = dynamic_cast<STIndicator *>(&indicator))
        return {{"values", entries(x->mValues)}, {"atr", entries(x->mATR->mValues)}};
    if (auto *x = dynamic_cast<MAIndicator *>(&indicator))
        return {{"values", entries(x->mValues)}};
    if (auto *x = dynamic_cast<STDIndicator *>(&indicator))
        return {{"values", entries(x->mValues)}, {"ma", entries(x->mMA->mValues)}};
    if (auto *x = dynamic_cast<BBIndicator *>(&indicator)) {
        const STDIndicator &deviation = x->deviation();
        return {{"std", entries(deviation.mValues)}, {"ma", entries(deviation.mMA->mValues)}};
    }
    if (auto *x = dynamic_cast<MACDIndicator *>(&indicator))
        return {{"macd", entries(x->mMACD)}, {"signal", entries(x->mSignal)}};
    if (auto *x = dynamic_cast<EnvelopesIndicator *>(&indicator))
        return {{"ma", entries(x->average().mValues)}};
    if (auto *x = dynamic_cast<IchimokuIndicator *>(&indicator))
        return {{"tenkansen", entries(x->mTenkansen)},
                {"kijunsen", entries(x->mKijunsen)},
                {"spanB", entries(x->mSenkouSpanB)}};
    if (auto *x = dynamic_cast<ParabolicSARIndicator *>(&indicator)) {
        const std::vector<double> state{x->mEP, x->mAF};
        std::vector<Entry> run;
        for (double v : state)
            run.push_back({true, std::bit_cast<std::uint64_t>(v)});
        return {{"values", entries(x->mValues)}, {"ep,af", run}};
    }
    if (auto *x = dynamic_cast<CCIIndicator *>(&indicator))
        return {{"values", entries(x->mValues)}};
    if (auto *x = dynamic_cast<RSIIndicator *>(&indicator))
        return {{"values", entries(x->mValues)}};
    if (auto *x = dynamic_cast<StochOscIndicator *>(&indicator))
        return {{"k", entries(x->mK)}, {"d", entries(x->mD)}};
    return {};
}

// Prices in whole cents, one bar in eight flat at the close before, runs of equal bars: the
// ties of every rule that tests for them.
std::vector<Bar> tickedWalk(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<Bar> bars;
    double close = 100;
    for (int i = 0; i < count; ++i) {
        if (random.bounded(8) == 0 || (i / 500) % 7 == 3) {
            bars.push_back(makeBar(i, close, close, close, close));
            continue;
        }
        const double open = close + (random.generateDouble() - 0.5);
        close = std::round((open + (random.generateDouble() - 0.5) * 3) * 100) / 100;
        const double high = std::max(open, close) + random.generateDouble();
        const double low = std::min(open, close) - random.generateDouble();
        bars.push_back(makeBar(i, std::round(open * 100) / 100, std::round(high * 100) / 100,
                               std::round(low * 100) / 100, close));
    }
    return bars;
}

// A walk with prices that are not numbers or not finite here and there: the lists must keep
// the computed NaNs as numbers.
std::vector<Bar> brokenWalk(int count, quint32 seed)
{
    std::vector<Bar> bars = randomWalk(count, seed);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (std::size_t i = 300; i < bars.size(); i += 997) {
        bars[i].mClose = nan;
        bars[i + 1].mHigh = inf;
        bars[i + 2].mLow = -inf;
        bars[i + 3].mOpen = nan;
    }
    return bars;
}

std::vector<Bar> fixtureBars()
{
    std::vector<Bar> bars;
    QFile file(test_paths::sourceDir() + QStringLiteral("/tests/analysis/data/talib_reference.csv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return bars;
    file.readLine();
    while (!file.atEnd()) {
        const QStringList cells =
            QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
        if (cells.size() >= 4)
            bars.push_back(makeBar(int(bars.size()), cells[0].toDouble(), cells[1].toDouble(),
                                   cells[2].toDouble(), cells[3].toDouble()));
    }
    return bars;
}

struct Desk
{
    FakeIndicatorHost host;
    std::vector<std::unique_ptr<Indicator>> indicators = makeIndicators();

    explicit Desk(bool shortPeriods)
    {
        for (std::size_t p = 0; p < indicators.size(); ++p) {
            indicators[p]->setSymbol(&host);
            indicators[p]->mEnabled = true;
            // Listed by the host, as an instrument lists its own: those that compute the same
            // read each other's values.
            host.mIndicators.push_back(indicators[p].get());
            if (shortPeriods)
                applyShortPeriods(*indicators[p], int(p));
        }
    }
    void update()
    {
        for (const auto &indicator : indicators)
            indicator->updateData();
    }
    void take(Dump &dump, const std::string &name) const
    {
        for (const auto &indicator : indicators) {
            for (auto &[list, values] : listsOf(*indicator))
                dump[name + "/" + indicator->mName.toStdString() + "/" + list] = std::move(values);
        }
        const auto &closes = host.getDrawCloses();
        const int size = int(closes.size());
        dump[name + "/Momentum/all"] = entries(momentumValues(closes, 0, size, 20));
        if (size > 800)
            dump[name + "/Momentum/window"] = entries(momentumValues(closes, 500, 300, 20));
    }
};

// The lists computed from the first bar.
void fresh(Dump &dump, const std::string &name, const std::vector<Bar> &bars)
{
    for (bool shortPeriods : {false, true}) {
        Desk desk(shortPeriods);
        desk.host.mBars = bars;
        desk.update();
        desk.take(dump, name + (shortPeriods ? "/short" : "/defaults"));
    }
}

// The lists as a live chart makes them: the history first, then bar by bar, the last bar
// changing twice before the next one comes.
void live(Dump &dump, const std::string &name, const std::vector<Bar> &bars, std::size_t history)
{
    for (bool shortPeriods : {false, true}) {
        Desk desk(shortPeriods);
        QRandomGenerator random(11);
        desk.host.mBars.assign(bars.begin(), bars.begin() + std::ptrdiff_t(history));
        desk.update();
        for (std::size_t i = history; i < bars.size(); ++i) {
            desk.host.mBars.push_back(bars[i]);
            desk.update();
            for (int tick = 0; tick < 2; ++tick) {
                Bar &last = desk.host.mBars.back();
                last.mClose = std::round((last.mClose + random.generateDouble() - 0.5) * 100) / 100;
                last.mHigh = std::max(last.mHigh, last.mClose);
                last.mLow = std::min(last.mLow, last.mClose);
                desk.update();
            }
        }
        desk.take(dump, name + (shortPeriods ? "/short" : "/defaults"));
    }
}

bool write(const Dump &dump, const char *path)
{
    std::ofstream out(path, std::ios::binary);
    for (const auto &[name, list] : dump) {
        const std::uint64_t length = name.size(), count = list.size();
        out.write(reinterpret_cast<const char *>(&length), sizeof length);
        out.write(name.data(), std::streamsize(length));
        out.write(reinterpret_cast<const char *>(&count), sizeof count);
        for (const Entry &e : list) {
            const char has = e.has ? 1 : 0;
            out.write(&has, 1);
            out.write(reinterpret_cast<const char *>(&e.bits), sizeof e.bits);
        }
    }
    return bool(out);
}

bool read(Dump &dump, const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t length = 0;
    while (in.read(reinterpret_cast<char *>(&length), sizeof length)) {
        std::string name(length, '\0');
        std::uint64_t count = 0;
        in.read(name.data(), std::streamsize(length));
        in.read(reinterpret_cast<char *>(&count), sizeof count);
        std::vector<Entry> &list = dump[name];
        list.resize(count);
        for (Entry &e : list) {
            char has = 0;
            in.read(&has, 1);
            in.read(reinterpret_cast<char *>(&e.bits), sizeof e.bits);
            e.has = has != 0;
        }
    }
    return in.eof();
}

std::string text(const Entry &e)
{
    if (!e.has)
        return "none";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", std::bit_cast<double>(e.bits));
    return buffer;
}

// The lists one dump holds and the other not, each named once with the count of series it is
// missing from: a build that stops keeping an inner list drops it from every series.
void reportMissing(const Dump &from, const Dump &in, const char *side)
{
    std::map<std::string, int> missing;
    for (const auto &entry : from) {
        const std::string &name = entry.first;
        if (in.count(name))
            continue;
        // The series and its periods come first: "walk1000/defaults/MACD/slow".
        const std::size_t series = name.find('/', name.find('/') + 1);
        ++missing[series == std::string::npos ? name : name.substr(series + 1)];
    }
    for (const auto &[list, series] : missing)
        std::printf("%s: only in the %s (%d series)\n", list.c_str(), side, series);
}

// Each list's entries that differ, of the lists both dumps hold: in kind (none against a
// number), in bits, and the largest relative difference of two numbers.
int compare(const char *pathA, const char *pathB)
{
    Dump a, b;
    if (!read(a, pathA) || !read(b, pathB)) {
        std::fprintf(stderr, "cannot read the dumps\n");
        return 2;
    }
    std::size_t lists = 0, entriesSeen = 0, bitDiffs = 0, kindDiffs = 0;
    double worst = 0.0;
    for (const auto &[name, listA] : a) {
        const auto found = b.find(name);
        if (found == b.end())
            continue;
        const std::vector<Entry> &listB = found->second;
        ++lists;
        if (listA.size() != listB.size()) {
            std::printf("%s: %zu entries against %zu\n", name.c_str(), listA.size(), listB.size());
            ++kindDiffs;
            continue;
        }
        std::size_t bits = 0, kinds = 0, firstAt = listA.size();
        double listWorst = 0.0;
        for (std::size_t i = 0; i < listA.size(); ++i) {
            const Entry &x = listA[i];
            const Entry &y = listB[i];
            ++entriesSeen;
            if (x.has != y.has) {
                ++kinds;
                firstAt = std::min(firstAt, i);
            } else if (x.bits != y.bits) {
                ++bits;
                firstAt = std::min(firstAt, i);
                const double u = std::bit_cast<double>(x.bits), v = std::bit_cast<double>(y.bits);
                const double relative = std::abs(u - v) / std::max(std::abs(v), 1e-300);
                if (std::isnan(u) != std::isnan(v))
                    ++kinds;
                else if (!std::isnan(u))
                    listWorst = std::max(listWorst, relative);
            }
        }
        if (bits || kinds)
            std::printf("%s: %zu of %zu entries differ in bits, %zu in kind, largest relative "
                        "difference %.3g; first at %zu: %s against %s\n",
                        name.c_str(), bits, listA.size(), kinds, listWorst, firstAt,
                        text(listA[firstAt]).c_str(), text(listB[firstAt]).c_str());
        bitDiffs += bits;
        kindDiffs += kinds;
        worst = std::max(worst, listWorst);
    }
    reportMissing(a, b, "first");
    reportMissing(b, a, "second");
    std::printf("%zu lists in both (of %zu and %zu), %zu entries compared: %zu differ in bits, "
                "%zu in kind; largest relative difference %.3g\n",
                lists, a.size(), b.size(), entriesSeen, bitDiffs, kindDiffs, worst);
    return bitDiffs || kindDiffs ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--compare") == 0)
        return compare(argv[2], argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT | --compare A B\n", argv[0]);
        return 2;
    }
    Dump dump;
    fresh(dump, "fixture", fixtureBars());
    for (int count : {1000, 100000, 1000000})
        fresh(dump, "walk" + std::to_string(count), randomWalk(count, quint32(count)));
    fresh(dump, "ticked", tickedWalk(200000, 3));
    fresh(dump, "broken", brokenWalk(20000, 5));
    live(dump, "live-walk", randomWalk(3000, 9), 2000);
    live(dump, "live-ticked", tickedWalk(3000, 4), 1500);
    live(dump, "live-fixture", fixtureBars(), 20);
    return write(dump, argv[1]) ? 0 : 1;
}
