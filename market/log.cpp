/*
 * Defines the logging category of the market code, silent below info level by default.
 */
#include "market/log.h"

Q_LOGGING_CATEGORY(lcMarket, "tarnwell.market", QtInfoMsg)
