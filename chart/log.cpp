/*
 * Defines the chart code's log category; messages below info level are off by default.
 */
#include "chart/log.h"

Q_LOGGING_CATEGORY(lcChart, "tarnwell.chart", QtInfoMsg)
