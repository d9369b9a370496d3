/*
 * Defines the analysis logging category, with debug messages off by default.
 */
#include "analysis/log.h"

Q_LOGGING_CATEGORY(lcAnalysis, "tarnwell.analysis", QtInfoMsg)
