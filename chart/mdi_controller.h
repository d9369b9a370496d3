#pragma once
#include "chart/chart_window.h"
#include "chart/chart_window_setting.h"

#include <functional>
#include <memory>
#include <vector>

class Indicator;

// The window manager: the chart windows in order (the last one is in front) with the parallel
// lists of their stored records and indicator lists.
class MdiController
{
public:
    using ChangedCallback = std::function<void(bool userAction)>;

    explicit MdiController(ChangedCallback onChanged = {});
    ~MdiController();

    ChartWindow *addWindow(const ChartWindowSetting &setting, bool userAction = false);

    std::vector<std::unique_ptr<ChartWindow>> windows;
    std::vector<ChartWindowSetting> settings;
    std::vector<std::vector<Indicator *>> idcs;

private:
    void rebuildLists();

    ChangedCallback mOnChanged;
};
