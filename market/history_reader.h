#pragma once
#include "core/zlib_inflate.h"
#include "market/bar.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// A history reply read as it arrives: the zlib stream is inflated a piece at a time and each
// piece's whole records become bars at once, so that neither the compressed body nor the
// inflated records are ever held whole. The bars are those byteToBars makes of all the records:
// a record at or before the last minute kept is dropped, whichever piece it came in.
class HistoryReader
{
public:
    // The next bytes of the body; false when the stream is damaged or inflates beyond
    // kHistoryReplyCap.
    bool add(QByteArrayView piece);
    // A body of fewer than 4 bytes carries no bars.
    [[nodiscard]] bool carriesBars() const { return mReceived >= 4; }
    // The stream ended, within its cap, in whole records.
    [[nodiscard]] bool isWhole() const { return mInflater.isDone() && mPartial.isEmpty(); }
    [[nodiscard]] std::vector<Bar> takeBars() { return std::move(mBars); }

private:
    static constexpr qsizetype kInflatedPiece = 8192 * barRecordSize;
    // The bars of a reply at its cap, and room for the bars of the list it is merged behind (a
    // list holds at most 1,200 between its cuts).
    static constexpr qsizetype kRoom = kHistoryReplyCap / barRecordSize + 1200;

    void decode();

    StreamInflater mInflater{ZlibFormat::Zlib, kHistoryReplyCap};
    QByteArray mInflated;
    QByteArray mPartial; // the start of a record whose end is still to come
    std::vector<Bar> mBars;
    qint64 mReceived = 0;
};
