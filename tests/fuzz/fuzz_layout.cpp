// The stored window layout (the preference "chartWindows"): any text gives window records or
// none, and the records it gives are stored and read back as themselves, so a layout does not
// drift from one save to the next.
#include "chart/window/layout_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<QString> recordTexts(const std::vector<ChartWindowSetting> &windows)
{
    std::vector<QString> records;
    for (const ChartWindowSetting &setting : windows)
        records.push_back(getChartSetting(setting, {}));
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<QString> records = recordTexts(readLayoutText(textOf(data, size)));
    const std::vector<ChartWindowSetting> again = readLayoutText(layoutText(records));
    require(again.size() == records.size(), "stored layout reads back another number of windows");
    require(recordTexts(again) == records, "a stored window record reads back otherwise");
    return 0;
}
