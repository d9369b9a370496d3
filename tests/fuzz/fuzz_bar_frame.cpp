// Bar frames of the feed, compressed or not, and the inflating of frames and downloads: a frame
// gives only valid, finite bars in increasing minutes, its memory is bounded, no frame as it
// came or inflated goes beyond a frame's cap, no stream inflates beyond the cap of its use, and
// a download inflated in pieces gives what the whole stream gives.
#include "core/zlib_inflate.h"
#include "market/feed_message.h"
#include "market/sym_info.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const auto frame = readBarFrame(bytes);
    require(!frame || isZlibFrame(bytes) || bytes.size() <= kFeedFrameCap,
            "a raw frame beyond a frame's cap read");
    if (frame) {
        // Bars come only from records within the frame's cap, and invalid records cost no room.
        require(frame->bars.size() <= size_t(kFeedFrameCap / barRecordSize),
                "more bars than a frame's cap holds");
        require(frame->bars.capacity() <= std::max<size_t>(1024, 2 * frame->bars.size()),
                "room kept for records that were dropped");
        for (size_t k = 0; k < frame->bars.size(); ++k) {
            const Bar &bar = frame->bars[k];
            require(bar.isValid(), "an invalid bar in a frame");
            require(std::isfinite(bar.mOpen) && std::isfinite(bar.mClose),
                    "a frame bar with a price that is not finite");
            require(k == 0 || frame->bars[k - 1].minute() < frame->bars[k].minute(),
                    "frame minutes not increasing");
        }
    }
    const struct
    {
        ZlibFormat format;
        qsizetype cap;
    } uses[] = {{ZlibFormat::Zlib, kFeedFrameCap},
                {ZlibFormat::Zlib, kHistoryReplyCap},
                {ZlibFormat::Gzip, kSymInfoCap}};
    for (const auto &use : uses)
        if (const auto out = inflateStream(bytes, use.format, use.cap))
            require(out->size() <= use.cap, "inflated beyond the cap");
    // A download inflated a piece at a time gives what the whole stream gives, or nothing.
    StreamInflater inflater(bytes, ZlibFormat::Gzip, kSymInfoCap);
    QByteArray joined;
    QByteArray piece;
    StreamInflater::Step step = StreamInflater::Step::More;
    while (step == StreamInflater::Step::More) {
        step = inflater.next(piece, 65536);
        joined += piece;
    }
    const auto whole = inflateStream(bytes, ZlibFormat::Gzip, kSymInfoCap);
    require((step == StreamInflater::Step::Done) == whole.has_value() && (!whole || *whole == joined),
            "a stream inflated in pieces differs from the whole");
    return 0;
}
