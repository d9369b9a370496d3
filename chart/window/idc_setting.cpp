/*
 * Converts live indicators to a flat JSON object and applies such an object back to one indicator
 * at a time. Both directions build their keys with the same two helpers, so they must change
 * together. A bad stored parameter is logged and skipped, and the remaining ones are still tried.
 */
#include "chart/window/idc_setting.h"

#include "analysis/indicators/indicator_settings.h"
#include "chart/log.h"

#include <exception>

namespace {

QString switchKey(const Indicator &indicator)
{
    return QStringLiteral("idc.") + indicator.mName;
}

// The position is part of the key, so reordering an indicator's parameters would hand stored
// values to the wrong ones.
QString paramKey(const Indicator &indicator, int index)
{
    return switchKey(indicator) + u'.' + QString::number(index);
}

void applySwitch(Indicator &indicator, bool on)
{
    // An unchanged switch returns here, so updateData runs only when an indicator goes from off to
    // on.
    if (on == indicator.mEnabled)
        return;
    indicator.mEnabled = on;
    if (on)
        indicator.updateData();
}

} // namespace

// Indicators that are off are written with their parameters too. A parameter without a value gets
// no key, and applying the object later leaves it alone.
JsonNode getIdcSetting(const std::vector<Indicator *> &indicators)
{
    JsonNode idc = JsonNode::object();
    for (const Indicator *indicator : indicators) {
        idc.insert(switchKey(*indicator), JsonNode::fromBool(indicator->mEnabled));
        for (int i = 0; i < indicator->getParamCount(); ++i) {
            const ParamValue value = indicator->getParam(i);
            if (!std::holds_alternative<std::monostate>(value))
                idc.insert(paramKey(*indicator, i), JsonNode::fromString(paramToText(value)));
        }
    }
    return idc;
}

// The switch entry is the gate: without a boolean there, the stored parameters are ignored as
// well.
void applyIndicatorSetting(Indicator &indicator, const JsonNode &idc)
{
    const JsonNode *on = idc.find(switchKey(indicator));
    if (!on || !on->isBool())
        return;
    applySwitch(indicator, on->toBool());
    // Bounded by the live indicator's count, so surplus stored entries are never looked up.
    for (int i = 0; i < indicator.getParamCount(); ++i) {
        const JsonNode *text = idc.find(paramKey(indicator, i));
        if (!text || !text->isString())
            continue;
        const ParamValue value = paramFromText(text->toString());
        if (std::holds_alternative<std::monostate>(value)) {
            qCWarning(lcChart) << "skipping stored parameter" << paramKey(indicator, i)
                               << text->toString();
            continue;
        }
        // The indicator refuses it too; said here, a refused value is found in the log.
        if (const auto range = indicator.paramRange(i);
            range && !range->wholeOf(value) && !range->realOf(value)) {
            qCWarning(lcChart) << "stored parameter outside its range, default kept"
                               << paramKey(indicator, i) << text->toString();
            continue;
        }
        // Caught inside the loop so that one refusal does not stop the parameters after it.
        try {
            indicator.setParam(i, value);
        } catch (const std::exception &e) {
            qCWarning(lcChart) << "stored parameter refused" << paramKey(indicator, i) << e.what();
        }
    }
}
