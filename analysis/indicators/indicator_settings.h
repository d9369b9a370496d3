#pragma once
#include "analysis/indicators/indicator.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

// The stored form of the indicators of a chart window: the switch under
// "idc." + name and parameter i as text under "idc." + name + "." + i.

// A colour as "0x" and eight lowercase hexadecimal digits, a whole number in
// decimal, a real number in its shortest decimal form, always with a ".".
[[nodiscard]] QString paramToText(const ParamValue &value);
// The reverse: "0x..." a colour, a text with "." a real number, any other a
// whole number; none when the text is no number of its kind.
[[nodiscard]] ParamValue paramFromText(const QString &text);

// The switches and parameters of the indicators, in list order: for each
// indicator its switch (a bool), then its parameters (texts) by index.
[[nodiscard]] std::vector<std::pair<QString, QVariant>>
indicatorSettings(const std::vector<std::unique_ptr<Indicator>> &indicators);

// Applies stored switches and parameters. An indicator without a stored switch
// keeps its defaults; a stored switch that turns it on computes it.
void applyIndicatorSettings(const std::vector<std::unique_ptr<Indicator>> &indicators,
                            const QVariantMap &stored);
