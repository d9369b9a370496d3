#pragma once
#include <QLoggingCategory>

// Diagnostics of the platform folder; silent unless enabled by QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
