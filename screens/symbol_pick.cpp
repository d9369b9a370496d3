/*
 * Lets a page put a symbol into the front chart window, after checking the code against mSymsName
 * or isFx(), and tells whether a window already shows one.
 */
#include "screens/symbol_pick.h"

#include "core/async.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "screens/log.h"

bool isListedCode(const QString &code)
{
    return appData().mSymsName.contains(code) || isFx(code);
}

bool pickIntoFrontWindow(const QString &code)
{
    if (!isListedCode(code)) {
        qCInfo(lcScreens) << "not in the symbol lists, not opened:" << code;
        return false;
    }
    MdiController *mdi = appData().mMdiController.get();
    ChartWindow *front = mdi ? mdi->front() : nullptr;
    if (!front)
        return false;
    // True means the change was started; a load that fails later is not reported here.
    detach(front->setSymbol(code));
    return true;
}

bool isShownInAWindow(const QString &code)
{
    const MdiController *mdi = appData().mMdiController.get();
    if (!mdi)
        return false;
    // Windows without a symbol are passed over.
    for (const auto &window : mdi->windows)
        if (window->symbol && window->symbol->mName == code)
            return true;
    return false;
}
