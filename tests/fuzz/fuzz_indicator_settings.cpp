// The stored indicator settings of a window record: a parameter text reads as a value of its
// kind or as none, a value stored reads back as itself, and stored settings applied to the
// sixteen indicators leave every parameter one they report back the same way.
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/indicator_settings.h"
#include "tests/fuzz/fuzz_support.h"

#include <QVariantMap>

#include <cmath>

namespace {

bool sameValue(const ParamValue &a, const ParamValue &b)
{
    if (a.index() != b.index())
        return false;
    if (const double *x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return *x == y || (std::isnan(*x) && std::isnan(y));
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = textOf(data, size);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const ParamValue value = paramFromText(line);
        if (std::holds_alternative<std::monostate>(value))
            continue;
        require(sameValue(paramFromText(paramToText(value)), value),
                "a stored parameter reads back otherwise");
    }
    // Lines "key=value" as a stored record holds them.
    QVariantMap stored;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString value = line.mid(eq + 1);
        stored.insert(QStringLiteral("idc.") + line.left(eq),
                      value == QLatin1String("true") || value == QLatin1String("false")
                          ? QVariant(value == QLatin1String("true"))
                          : QVariant(value));
    }
    const auto indicators = makeIndicators();
    applyIndicatorSettings(indicators, stored);
    for (const auto &[key, value] : indicatorSettings(indicators)) {
        if (value.typeId() != QMetaType::QString)
            continue;
        const ParamValue read = paramFromText(value.toString());
        require(!std::holds_alternative<std::monostate>(read), "a parameter stored as no number");
        require(paramToText(read) == value.toString(), "a stored parameter text drifts");
    }
    return 0;
}
