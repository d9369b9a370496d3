/*
 * Defines the platform logging category; by default it drops debug messages only.
 */
#include "platform/log.h"

Q_LOGGING_CATEGORY(lcPlatform, "tarnwell.platform", QtInfoMsg)
