/*
 * Builds the one AppData and wires it to the lower layers: the constructor hands the core and
 * market state callbacks that read this object and makes sendOnFeed the sender for feed commands,
 * while the colour setters store each bar colour together with its luminance.
 */
#include "service/appdata.h"

#include "core/settings.h"
#include "market/feed_send.h"
#include "analysis/levels/sym_levels.h"
#include "service/feed_session.h"
#include "service/site_dashboard.h"

#include <algorithm>
#include <cmath>

namespace {

double linearChannel(double srgb)
{
    // Dark values follow a straight line, others a power curve: 0.5 gives (0.555 / 1.055)^2.4,
    // about 0.214.
    return srgb <= 0.03928 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

} // namespace

AppData::AppData()
{
    resetAcc();
    // The callbacks capture this, which holds because the object is a static that lives until the
    // program ends.
    coreState().feedConnected = [this] { return isFeedConnected(); };
    marketState().extraFeedCommands = [this] { return extraFeedCommands(); };
    marketState().windows = [this] { return mMdiController.view(); };
    setFeedChannelSender(sendOnFeed);
}

AppData::~AppData() = default;

AppData &AppData::instance()
{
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
    return marketState().symbols();
}

qint64 AppData::getLastUserActionTick() const
{
    const WindowDirectory *windows = mMdiController.view();
    return windows ? windows->lastUserActionTick() : 0;
}

void AppData::setUpBarColor(const QColor &colour)
{
    mUpBarColor = colour;
    // Writing the colour field directly would leave this stored luminance stale.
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
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}
