#pragma once

// One zoom step of the chart bars.
struct BarDrawSize
{
    double iPIXPERBAR; // horizontal pixels per bar slot
    double iPX1;       // x offset of the wick and of the marks inside the slot
    double iPX2;       // width of the candle body
};
