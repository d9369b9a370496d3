#pragma once
#include "core/json_node.h"
#include "analysis/indicators/indicator.h"

#include <QString>

#include <vector>

// The indicator map of a window record, in the order of the record text (the texts of the
// parameters are those of analysis/indicators/indicator_settings): "idc." + name holds the switch, "idc." + name + "." +
// index the text of each parameter (a colour as "0x" and eight lowercase hexadecimal digits,
// a whole number in decimal, a real number always with a ".").

// The map of one window built from its live indicators, in their order.
[[nodiscard]] JsonNode getIdcSetting(const std::vector<Indicator *> &indicators);

// Applies the stored switch and parameters of one indicator. An indicator without its switch
// entry keeps its defaults; a parameter text that is no number of its kind, or a number outside
// the parameter's range (the editor's rule), is skipped, so the parameter keeps its default.
void applyIndicatorSetting(Indicator &indicator, const JsonNode &idc);
