#pragma once
#include <QString>

// A code one of the two symbol lists holds: only such a code is opened from a page, so a stale
// or damaged entry can never name a chart window's files or a feed request.
[[nodiscard]] bool isListedCode(const QString &code);

// Shows a listed code in the front chart window without waiting for its load; false (and
// nothing changes) for a code the lists do not hold or when there is no window.
bool pickIntoFrontWindow(const QString &code);

// True when some chart window already shows the code.
[[nodiscard]] bool isShownInAWindow(const QString &code);
