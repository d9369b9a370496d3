/*
 * Defines the service folder's logging category, with debug messages off by default.
 */
#include "service/log.h"

Q_LOGGING_CATEGORY(lcService, "tarnwell.service", QtInfoMsg)
