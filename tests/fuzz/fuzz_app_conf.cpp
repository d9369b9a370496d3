// The app configuration as stored and as the server sends it, read for every platform.
#include "core/app_conf_text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = textOf(data, size).split(QLatin1Char('\n'));
    for (const ConfPlatform platform :
         {ConfPlatform::Desktop, ConfPlatform::Android, ConfPlatform::Ios})
        (void)AppConfText::parse(lines, platform);
    if (!lines.isEmpty())
        (void)isNewerVersion(lines.first(), QStringLiteral("1.0.0"));
    return 0;
}
