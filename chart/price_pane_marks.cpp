#include "chart/price_pane.h"

#include <cmath>

bool PricePane::priced() const
{
    return Hp > 0 && fMax > fMin && std::isfinite(scale) && scale > 0;
}

// The time axis, crosshair, header lines and chart marks come with the chart interaction;
// until then these steps draw nothing.
void collectBuySignals(PricePane &) {}
void drawTimeGrid(PricePane &) {}
void drawCrosshairOrVolumeLine(PricePane &) {}
void drawSymbolNames(PricePane &) {}
void drawOfflineGlyph(PricePane &) {}
void drawBarMarks(PricePane &, int) {}
void drawPatternMarks(PricePane &) {}
