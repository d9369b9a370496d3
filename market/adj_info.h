#pragma once
#include <QtGlobal>

// The price adjustment known for one code.
struct AdjInfo
{
    qint64 mDate = 0;        // effective date yyyymmdd
    double mRefPrice = 0.0;  // reference price of the last trading day before that date
};
