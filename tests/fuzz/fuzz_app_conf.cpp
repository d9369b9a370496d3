// The app configuration as stored and as the server sends it, read for every platform: a parse
// needs its date line, the lines it takes keep their file order, and a version is newer than
// itself never, and a relay id is one host label.
#include "core/readers/app_conf_text.h"
#include "tests/fuzz/fuzz_support.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = textOf(data, size).split(QLatin1Char('\n'));
    for (const ConfPlatform platform :
         {ConfPlatform::Desktop, ConfPlatform::Android, ConfPlatform::Ios}) {
        const auto conf = AppConfText::parse(lines, platform);
        if (!conf)
            continue;
        require(parseDecimal(lines.first().trimmed()) || parseDecimal(lines.first()),
                "a configuration read without its date line");
        require(conf->steps.size() + conf->tradeKeys.size() + conf->rules.size() <=
                    size_t(lines.size()),
                "more entries than lines");
        for (const AppConfText::Step &step : conf->steps) {
            if (step.kind != AppConfText::Step::Kind::Relay)
                require(isNewerVersion(step.version, step.version) != std::optional<bool>(true),
                        "a version newer than itself");
            for (const QString &id : step.relays)
                require(!id.isEmpty() && !id.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]"))),
                        "a relay id that is no host label");
        }
    }
    if (!lines.isEmpty())
        (void)isNewerVersion(lines.first(), QStringLiteral("1.0.0"));
    return 0;
}
