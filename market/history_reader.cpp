#include "market/history_reader.h"

#include <algorithm>

bool HistoryReader::add(QByteArrayView piece)
{
    mReceived += piece.size();
    mInflater.feed(piece);
    for (;;) {
        const StreamInflater::Step step = mInflater.next(mInflated, kInflatedPiece);
        if (step == StreamInflater::Step::Failed)
            return false;
        decode();
        if (step != StreamInflater::Step::More)
            return true;
    }
}

void HistoryReader::decode()
{
    mPartial += mInflated;
    const qsizetype whole = mPartial.size() / barRecordSize * barRecordSize;
    const std::vector<Bar> bars = byteToBars(QByteArrayView(mPartial).first(whole));
    mPartial.remove(0, whole);
    // The room is taken once: a list grown by doubling would copy every bar held, in one
    // piece, at each doubling, and the room a reply never fills is never touched.
    if (mBars.capacity() == 0 && !bars.empty())
        mBars.reserve(std::size_t(kRoom));
    const qint64 last = mBars.empty() ? 0 : mBars.back().minute();
    const auto newer = std::find_if(bars.begin(), bars.end(),
                                    [last](const Bar &bar) { return bar.minute() > last; });
    mBars.insert(mBars.end(), newer, bars.end());
}
