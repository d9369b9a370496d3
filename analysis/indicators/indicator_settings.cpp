/*
 * Turns the switch and parameters of indicators into key and value pairs for storage, and applies
 * stored pairs back to them. The stored text carries no type name: its form alone tells a colour,
 * a real number and a whole number apart, so paramToText() and paramFromText() must change
 * together.
 */
#include "analysis/indicators/indicator_settings.h"

#include "analysis/log.h"

#include <QLocale>

namespace {

// Makes sure a finite real number has a point, or it would be read back as a whole one: 5 becomes
// "5.0" and 1e+20 becomes "1.0e+20". Infinities and NaN stay as they are, and paramFromText() then
// gives none for them.
QString realText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('.')) || !(value == value) || qAbs(value) > kMaxDouble)
        return text;
    const qsizetype exponent = text.indexOf(QLatin1Char('e'));
    text.insert(exponent < 0 ? text.size() : exponent, QLatin1String(".0"));
    return text;
}

// Renaming an indicator changes its keys, and values stored under the old name are no longer
// found.
QString key(const Indicator &indicator)
{
    return QStringLiteral("idc.") + indicator.mName;
}

} // namespace

QString paramToText(const ParamValue &value)
{
    // Padded to eight digits: 0xFF795548 gives "0xff795548", and the argb value 255 gives
    // "0x000000ff".
    if (auto color = std::get_if<IndicatorColor>(&value))
        return QStringLiteral("0x%1").arg(color->argb, 8, 16, QLatin1Char('0'));
    if (auto whole = std::get_if<qint64>(&value))
        return QString::number(*whole);
    if (auto real = std::get_if<double>(&value))
        return realText(*real);
    return {};
}

ParamValue paramFromText(const QString &text)
{
    bool ok = false;
    if (text.startsWith(QLatin1String("0x"))) {
        const qulonglong digits = text.mid(2).toULongLong(&ok, 16);
        return ok ? ParamValue(IndicatorColor{quint32(digits & 0xFFFFFFFFu)}) : ParamValue();
    }
    // The point decides the type, not the value: "20.0" is a real number and "20" a whole one.
    if (text.contains(QLatin1Char('.'))) {
        const double real = text.toDouble(&ok);
        return ok ? ParamValue(real) : ParamValue();
    }
    const qlonglong whole = text.toLongLong(&ok);
    return ok ? ParamValue(qint64(whole)) : ParamValue();
}

std::vector<std::pair<QString, QVariant>>
indicatorSettings(const std::vector<std::unique_ptr<Indicator>> &indicators)
{
    std::vector<std::pair<QString, QVariant>> settings;
    for (const auto &indicator : indicators) {
        const QString name = key(*indicator);
        // The Momentum indicator keeps its switch under "idc.Momentum" and its first parameter
        // under "idc.Momentum.0".
        settings.emplace_back(name, indicator->mEnabled);
        for (int i = 0; i < indicator->getParamCount(); ++i)
            settings.emplace_back(name + QLatin1Char('.') + QString::number(i),
                                  paramToText(indicator->getParam(i)));
    }
    return settings;
}

void applyIndicatorSettings(const std::vector<std::unique_ptr<Indicator>> &indicators,
                            const QVariantMap &stored)
{
    for (const auto &indicator : indicators) {
        const QString name = key(*indicator);
        const auto found = stored.constFind(name);
        // Without a stored switch the indicator is left as it is, and its parameters are not
        // looked up either.
        if (found == stored.constEnd())
            continue;
        const bool on = found->toBool();
        if (on != indicator->mEnabled) {
            indicator->mEnabled = on;
            if (on)
                indicator->updateData();
        }
        for (int i = 0; i < indicator->getParamCount(); ++i) {
            const auto param = stored.constFind(name + QLatin1Char('.') + QString::number(i));
            if (param == stored.constEnd())
                continue;
            const ParamValue value = paramFromText(param->toString());
            // Text that cannot be read leaves the current value in place and is logged; kind and
            // range are left to setParam().
            if (std::holds_alternative<std::monostate>(value))
                qCWarning(lcAnalysis) << "stored parameter is no number:" << param.key();
            else
                indicator->setParam(i, value);
        }
    }
}
