/*
 * Holds the one shared set of page openers, built on first use.
 */
#include "chart/chart_pages.h"

ChartPages &chartPages()
{
    static ChartPages pages;
    return pages;
}
