/*
 * Turns a decoded JSON object into a chart window's record and answers questions about that
 * record. Each member is checked for type by itself, so one damaged entry costs only its own field
 * and the rest still load. The stored bar size is kept as it came and brought into range only when
 * asked for. Pattern switches form an ordered list that is searched from the front for both
 * reading and writing.
 */
#include "chart/window/chart_window_setting.h"

#include "analysis/patterns/pattern.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Valid indexes run from 0 to 4.
constexpr int barSizeSteps = 5;

void readText(const JsonNode &map, QStringView key, QString &field)
{
    // On a missing or mistyped member the field is left untouched, so the default from its
    // declaration stands.
    if (const JsonNode *v = map.find(key); v && v->isString())
        field = v->toString();
}

// A double field accepts only a number written with a fraction or an exponent: the
// writer always writes them so, and an integer form means the entry is not ours. The fields
// end up as pixels, which are ints: a number beyond an int is damage, and rounding it would be
// undefined.
void readDouble(const JsonNode &map, QStringView key, double &field)
{
    // NaN is refused as well, because its comparison with the limit is false.
    constexpr double limit = std::numeric_limits<int>::max();
    if (const JsonNode *v = map.find(key); v && v->isDouble() && std::abs(v->toDouble()) <= limit)
        field = v->toDouble();
}

void readBool(const JsonNode &map, QStringView key, bool &field)
{
    if (const JsonNode *v = map.find(key); v && v->isBool())
        field = v->toBool();
}

} // namespace

PatternSwitches defaultPatternSwitches()
{
    PatternSwitches switches;
    switches.reserve(PATTERNS.size());
    for (const Pattern &row : PATTERNS)
        switches.emplace_back(row.mCode, false);
    return switches;
}

ChartWindowSetting::ChartWindowSetting() : pattern(defaultPatternSwitches()) {}

// Does not delegate to the default constructor: the pattern list must start empty, or stored
// switches would be appended behind the defaults and lookups would find the defaults first.
ChartWindowSetting::ChartWindowSetting(const JsonNode &map)
{
    readText(map, u"sym", sym);
    readText(map, u"tf", tf);
    readDouble(map, u"hBarsRatio", hBarsRatio);
    if (const JsonNode *v = map.find(u"barDrawSzIdx"); v && v->isInt())
        barDrawSzIdx = v->toInt();
    readBool(map, u"useAllPatterns", useAllPatterns);
    readDouble(map, u"tableOffsetX", tableOffsetX);
    readDouble(map, u"tableOffsetY", tableOffsetY);
    readBool(map, u"isMaster", isMaster);
    readDouble(map, u"currentHeight", currentHeight);
    readDouble(map, u"currentWidth", currentWidth);
    readDouble(map, u"x", x);
    readDouble(map, u"y", y);
    if (const JsonNode *v = map.find(u"idc"); v && v->isObject())
        idc = *v;
    if (const JsonNode *v = map.find(u"pattern"); v && v->isObject()) {
        for (qsizetype i = 0; i < v->size(); ++i) {
            const JsonNode &on = v->values()[size_t(i)];
            if (on.isBool())
                pattern.emplace_back(v->keys()[size_t(i)], on.toBool());
        }
    }
    // Reached with an empty list when the member is absent, is no object or holds no boolean.
    if (pattern.empty())
        pattern = defaultPatternSwitches();
}

ChartWindowSetting ChartWindowSetting::clone(const ChartWindowSetting &source)
{
    ChartWindowSetting copy = source;
    copy.isMaster = false;
    return copy;
}

bool ChartWindowSetting::patternOn(QStringView code) const
{
    const auto it = std::find_if(pattern.begin(), pattern.end(),
                                 [code](const auto &entry) { return entry.first == code; });
    return it != pattern.end() && it->second;
}

void ChartWindowSetting::setPattern(const QString &code, bool on)
{
    // Changes the first match, the same entry patternOn reads.
    for (auto &entry : pattern) {
        if (entry.first == code) {
            entry.second = on;
            return;
        }
    }
    pattern.emplace_back(code, on);
}

int ChartWindowSetting::barSizeIndex() const
{
    // Clamped while still 64 bits wide, since narrowing first could turn a huge value into a
    // valid-looking index. A stored 9 gives 4, and -3 gives 0.
    return int(std::clamp<qint64>(barDrawSzIdx, 0, barSizeSteps - 1));
}
