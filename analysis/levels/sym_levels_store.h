#pragma once
#include <QString>

#include <map>
#include <memory>

class SymLevels;

// The support and resistance engines of the codes shown, one per code (AppData::mSymLevels).
// A code's engine is dropped when its data changes underneath it (an adjustment, an
// unsubscribe), which the instrument asks for through MarketState::dropLevels.
[[nodiscard]] std::map<QString, std::shared_ptr<SymLevels>> &allSymLevels();
