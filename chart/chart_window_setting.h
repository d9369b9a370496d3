#pragma once
#include <QString>
#include <QVariantMap>

#include <utility>
#include <vector>

// The stored record of one chart window; every field is stored under a key of its own name.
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
    QVariantMap idc;                                // "idc." + name [+ "." + index] -> switch or text
    std::vector<std::pair<QString, bool>> pattern;  // pattern code -> switch, in table order
};
