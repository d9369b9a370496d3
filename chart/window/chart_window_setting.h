#pragma once
#include "core/json_node.h"

#include <QString>

#include <utility>
#include <vector>

// Candlestick pattern switches of one window, keyed by pattern code, in stored order.
using PatternSwitches = std::vector<std::pair<QString, bool>>;

// The stored record of one chart window. The window owns it; the window manager's
// settings list points at the same objects, so a change through the window is seen by
// the next save. Every field is stored under its own name.
struct ChartWindowSetting
{
    QString sym = QStringLiteral("VN30F1M");
    QString tf = QStringLiteral("D1");
    double hBarsRatio = 0.0;
    qint64 barDrawSzIdx = 1;
    bool useAllPatterns = false;
    double tableOffsetX = 0.0;
    double tableOffsetY = -1.0;
    bool isMaster = false;
    double currentHeight = 300.0;
    double currentWidth = 500.0;
    double x = 0.0;
    double y = 0.0;
    // Indicator switches and parameters to apply when the window builds its instrument;
    // only an input: what is saved is always built from the live indicators.
    JsonNode idc = JsonNode::object();
    PatternSwitches pattern;

    // Every field at its default, the pattern switches all off.
    ChartWindowSetting();
    // From a decoded JSON object: a member that is absent, null or of another type than
    // its field keeps the default.
    explicit ChartWindowSetting(const JsonNode &map);

    // The new-window copy: never the master, maps copied.
    [[nodiscard]] static ChartWindowSetting clone(const ChartWindowSetting &source);

    // A code missing from the map counts as switched off.
    [[nodiscard]] bool patternOn(QStringView code) const;
    void setPattern(const QString &code, bool on);

    // The bar size step as a valid index into the bar size table, whatever was stored.
    [[nodiscard]] int barSizeIndex() const;
};

// One entry per candlestick pattern, in detection order, every one switched off.
[[nodiscard]] PatternSwitches defaultPatternSwitches();
