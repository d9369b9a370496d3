/*
 * Defines the application's logging category, which shows info messages and above by default.
 */
#include "app/log.h"

Q_LOGGING_CATEGORY(lcApp, "tarnwell.app", QtInfoMsg)
