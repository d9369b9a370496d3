#pragma once
#include <QLoggingCategory>

// Diagnostics of the service folder; silent unless enabled by QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcService)
