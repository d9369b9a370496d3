#pragma once
#include "core/user_feedback.h"

#include <QCoro/QCoroTask>
#include <QString>

// The optional-update dialog: "update now" opens the link, "later" only closes it.
QCoro::Task<> showUpdatePrompt(FeedbackContext context, QString link);
