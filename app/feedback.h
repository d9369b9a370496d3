#pragma once
#include "core/user_feedback.h"

// Snack bars and alerts as widgets: installed by the shell (and by whatever builds a home page)
// so that every layer's showToast and ackAlert reach the user. Installing twice is harmless.
void installWidgetFeedback();
