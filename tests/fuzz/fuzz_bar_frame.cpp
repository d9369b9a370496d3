// Bar frames of the feed, compressed or not, and the inflating of frames and downloads: a frame
// gives only valid bars, and no stream inflates beyond the cap of its use.
#include "market/feed_message.h"
#include "core/zlib_inflate.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    if (const auto frame = readBarFrame(bytes)) {
        for (size_t k = 0; k < frame->bars.size(); ++k) {
            require(frame->bars[k].isValid(), "an invalid bar in a frame");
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
                {ZlibFormat::Gzip, kDownloadCap}};
    for (const auto &use : uses)
        if (const auto out = inflateStream(bytes, use.format, use.cap))
            require(out->size() <= use.cap, "inflated beyond the cap");
    return 0;
}
