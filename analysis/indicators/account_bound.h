#pragma once
#include <QString>

// One account sees extra marks in the deviation and ADX panes, for its own
// reading of the market; nothing on screen tells of them.
[[nodiscard]] inline bool isAccountBound(const QString &userId)
{
    return userId == QLatin1String("1");
}
