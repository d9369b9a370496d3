/*
 * Defines the logging category for screens; debug messages are off by default.
 */
#include "screens/log.h"

Q_LOGGING_CATEGORY(lcScreens, "tarnwell.screens", QtInfoMsg)
