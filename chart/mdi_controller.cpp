/*
 * Appends chart windows and rebuilds the two parallel lists from them.
 */
#include "chart/mdi_controller.h"

MdiController::MdiController(ChangedCallback onChanged) : mOnChanged(std::move(onChanged)) {}

MdiController::~MdiController() = default;

ChartWindow *MdiController::addWindow(const ChartWindowSetting &setting, bool userAction)
{
    windows.push_back(std::make_unique<ChartWindow>(setting));
    rebuildLists();
    // Called after the rebuild, so the callback finds all three lists at the same length, with the
    // new window last.
    if (mOnChanged)
        mOnChanged(userAction);
    return windows.back().get();
}

void MdiController::rebuildLists()
{
    settings.clear();
    idcs.clear();
    for (const auto &window : windows) {
        settings.push_back(window->setting);
        idcs.emplace_back();
    }
}
