#pragma once

#include "market/bar.h"

#include <cstddef>
#include <optional>
#include <vector>

// Folds one base bar (one- or fifteen-minute) into the bar list of timeframe tf (minutes).
// isFx is true for a world-market code; the local market's session rules apply otherwise.
void addBar2TnBarList(const Bar &bar, int tf, std::vector<Bar> &list, bool isFx);

// Merges received one-minute bars (oldest first) into a one-minute list. Returns the index of
// the first bar appended, inserted or replaced; -1 when nothing changed; 0 for an empty list,
// which takes no bars.
int mergeBars(std::vector<Bar> &list, const std::vector<Bar> &newBars);

// Index of the bar of that minute in a list of strictly increasing minutes, searched from the
// end (received and saved bars are near it); none when the list holds no bar of that minute.
[[nodiscard]] std::optional<std::size_t> findMinute(const std::vector<Bar> &bars, qint64 minute);
