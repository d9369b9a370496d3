// Bar records as stored in the bar files and sent in frames and history replies: only valid,
// finite bars of strictly increasing minutes come out, and their records decode to themselves.
#include "market/bar.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    std::vector<Bar> bars;
    try {
        bars = byteToBars(bytes);
    } catch (const std::out_of_range &) {
        require(bytes.size() % barRecordSize != 0, "whole records refused");
        return 0;
    }
    require(bytes.size() % barRecordSize == 0, "a partial record decoded");
    require(bars.size() <= size_t(bytes.size() / barRecordSize), "more bars than records");
    for (size_t k = 0; k < bars.size(); ++k) {
        const Bar &bar = bars[k];
        require(bar.isValid(), "an invalid bar kept");
        require(std::isfinite(bar.mOpen) && std::isfinite(bar.mHigh) && std::isfinite(bar.mLow) &&
                    std::isfinite(bar.mClose),
                "a price that is not finite kept");
        require(k == 0 || bars[k - 1].minute() < bar.minute(), "minutes not increasing");
    }
    const std::vector<Bar> again = byteToBars(serialize(bars));
    require(again.size() == bars.size(), "re-encoded bars lost");
    for (size_t k = 0; k < bars.size(); ++k)
        require(again[k].compareWith(bars[k]).isEmpty(), "re-encoded bar differs");
    return 0;
}
