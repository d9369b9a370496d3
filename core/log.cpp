/*
 * Defines the lcCore logging category, with debug messages off by default.
 */
#include "core/log.h"

Q_LOGGING_CATEGORY(lcCore, "tarnwell.core", QtInfoMsg)
