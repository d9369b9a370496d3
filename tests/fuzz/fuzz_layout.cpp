// The stored window layout (the preference "chartWindows"): any text gives window records or
// none, and the records it gives are stored and read back as the same number of windows.
#include "chart/layout_store.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<ChartWindowSetting> windows = readLayoutText(textOf(data, size));
    std::vector<QString> records;
    for (const ChartWindowSetting &setting : windows)
        records.push_back(getChartSetting(setting, {}));
    require(readLayoutText(layoutText(records)).size() == windows.size(),
            "stored layout reads back another number of windows");
    return 0;
}
