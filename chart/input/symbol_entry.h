#pragma once
#include <QChar>
#include <QMap>
#include <QString>
#include <QStringList>

// The codes the symbol entry offers. The entry's state (focus, list, last text) lives in
// ChartWindowState; its list rules (ChartWindowState::buildList) are in symbol_entry.cpp.

// The last max codes of the recent-code history, newest first.
[[nodiscard]] QStringList recentSymbols(const QStringList &history, int max);

// The local codes that contain entry (any case). The walk starts at the first code with the
// entry's first letter and ends at the first code that neither contains the entry nor starts
// with that letter or one before it, so a search reads only its letter's stretch of the sorted
// list. A first letter that starts no code finds nothing.
[[nodiscard]] QStringList matchingSymbols(const QStringList &sortedCodes,
                                          const QMap<QChar, qint64> &letterIndex,
                                          const QString &entry);
