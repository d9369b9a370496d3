/*
 * Creates the shared state on first use and derives answers from it. Chart queries walk the
 * windows of mMdiController and give an empty list or 0 while it is null. The colour setters store
 * each bar colour with its luminance, so the pair stays in step only if colours change through
 * them.
 */
#include "core/appdata.h"

#include "chart/chart_window.h"
#include "chart/mdi_controller.h"
#include "core/home_page.h"
#include "core/settings.h"
#include "screens/site_dashboard.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<BarDrawSize, 5> kBarDrawSizes = {{
    {4.0, 1.0, 2.0},
    {6.0, 2.0, 4.0},
    {8.0, 3.0, 6.0},
    {10.0, 4.0, 8.0},
    {12.0, 5.0, 10.0},
}};

constexpr std::array<double, 21> kPriceSteps = {
    500, 200, 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01,
    0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001};

double linearChannel(double srgb)
{
    // Undoes the sRGB gamma for a channel in 0..1: dark values are divided, the rest follow the
    // power curve, so 0.5 becomes about 0.214.
    return srgb <= 0.03928 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

} // namespace

AppData::AppData()
    : mServerHost(Settings::defaultHost()), mBARDRAWSZ(kBarDrawSizes), mPriceSteps(kPriceSteps)
{
    resetAcc();
}

// Defined here because the unique_ptr members need complete types, which the header only
// forward-declares.
AppData::~AppData() = default;

AppData &AppData::instance()
{
    // The constructor runs inside this initialisation, so nothing it calls may call appData().
    static AppData theInstance;
    return theInstance;
}

AppData &appData()
{
    return AppData::instance();
}

void AppData::resetAcc()
{
    mPsw.clear();
    mDisplayName.clear();
    mPhotoUrl.clear();
    mEmail.clear();
}

std::vector<std::shared_ptr<Symbol>> AppData::symbols() const
{
    std::vector<std::shared_ptr<Symbol>> result;
    if (!mMdiController)
        return result;
    for (const auto &window : mMdiController->windows) {
        // A window shows no instrument until its first symbol is set.
        if (window->symbol)
            result.push_back(window->symbol);
    }
    return result;
}

qint64 AppData::getLastUserActionTick() const
{
    qint64 latest = 0;
    if (!mMdiController)
        return latest;
    for (const auto &window : mMdiController->windows)
        latest = std::max(latest, window->userActionTick);
    return latest;
}

void AppData::setUpBarColor(const QColor &colour)
{
    mUpBarColor = colour;
    mUpBarLuminance = relativeLuminance(colour);
}

void AppData::setDownBarColor(const QColor &colour)
{
    mDownBarColor = colour;
    mDownBarLuminance = relativeLuminance(colour);
}

double relativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    // The weights add up to 1, so pure green gives 0.7152; alpha plays no part.
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

bool isFx(const QString &code)
{
    return appData().mFxSymsName.contains(code);
}
