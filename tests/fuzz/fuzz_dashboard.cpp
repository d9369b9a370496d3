// The feed's dashboard text: a date is eight digits at its place or none, every code of a
// formation stands in the text, and a text kept in its file is kept whole (an undated one never).
#include "service/appdata.h"
#include "service/site_dashboard.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    appData().mDir = dir.path();
    const QString text = QStringLiteral("dashboard") + textOf(data, size);
    QFile::remove(dir.filePath(QStringLiteral("market_info")));
    const SiteDashboard dashboard(text);
    QFile stored(dir.filePath(QStringLiteral("market_info")));
    if (dashboard.mDate != 0)
        require(dashboard.mDate == text.mid(9, 8).toLongLong(), "a date read from elsewhere");
    else
        require(!stored.exists(), "an undated dashboard kept");
    if (stored.open(QIODevice::ReadOnly))
        require(QString::fromUtf8(stored.readAll()) == QString::fromUtf8(text.toUtf8()),
                "a dashboard kept otherwise than it came");
    for (auto formation = dashboard.mFormations.cbegin(); formation != dashboard.mFormations.cend();
         ++formation) {
        require(text.contains(formation.key()), "a formation the text does not name");
        for (const QString &code : formation.value())
            require(text.contains(code), "a code the text does not hold");
    }
    (void)dashboard.getSymbolFormations(QStringLiteral("VNM"));
    return 0;
}
